#pragma once
// One accepted connection of a CServerSocket. The engine's own actor echoes
// every byte it receives back to its peer; derived actors answer otherwise.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

namespace virelle {

class CActor {
 public:
  // At most this many bytes are received at once; a zero byte follows them.
  static constexpr std::size_t kReceiveSize = 4095;

  CActor(int socket, std::string peerAddress) : m_socket(socket), m_peer(std::move(peerAddress)) {}
  virtual ~CActor() = default;
  CActor(const CActor&) = delete;
  CActor& operator=(const CActor&) = delete;

  // Received bytes (zero-terminated at bytes[count]). True closes the connection.
  virtual bool OnReceive(const char* bytes, std::size_t count);
  // True closes the connection before the next receive.
  virtual bool IsFinished() { return false; }

  const std::string& GetPeerAddress() const { return m_peer; }
  int GetSocket() const { return m_socket; }

  // Queues bytes to send to the peer; the server's poll sends them.
  void Queue(const char* bytes, std::size_t count);
  bool HasQueued() const { return !m_queue.empty(); }

  // The server's side of the queue.
  struct Pending {
    std::unique_ptr<char[]> data;
    std::size_t length = 0;
  };
  std::deque<Pending>& SendQueue() { return m_queue; }
  std::size_t& SentOfFront() { return m_sentOfFront; }
  char* ReceiveBuffer() { return m_receive; }

 private:
  int m_socket;
  std::string m_peer;
  char m_receive[kReceiveSize + 1] = {};
  std::deque<Pending> m_queue;
  std::size_t m_sentOfFront = 0;
};

class CActorFactory {
 public:
  virtual ~CActorFactory() = default;
  // A new actor for an accepted connection; the server socket owns it.
  virtual std::unique_ptr<CActor> Create(int socket, const std::string& peerAddress) {
    return std::make_unique<CActor>(socket, peerAddress);
  }
};

}  // namespace virelle
