#pragma once
// A listening TCP endpoint served by polling: each pass accepts, receives and
// sends without waiting, and hands every connection to a CActor from the
// factory. The listening socket is made at the first poll and again after a
// failure closed it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "network/CActor.h"

namespace virelle {

class CServerSocket {
 public:
  // At most this many connections take part in one pass.
  static constexpr std::size_t kSetSize = 64;
  static constexpr int kBacklog = 128;

  // `bindAddress` is a numeric address ("127.0.0.1", "::1"); empty listens on
  // every IPv4 address. Port 0 takes a free port (see GetPort after a poll).
  CServerSocket(CActorFactory* factory, std::uint16_t port, std::string bindAddress = {});
  virtual ~CServerSocket();
  CServerSocket(const CServerSocket&) = delete;
  CServerSocket& operator=(const CServerSocket&) = delete;

  // One pass; true when the endpoint could not listen or failed in this pass.
  bool Poll();

  // The port listened on (the system's choice when 0 was asked); 0 while not listening.
  std::uint16_t GetPort() const;
  bool IsListening() const { return m_listen >= 0; }
  std::size_t GetConnectionCount() const { return m_actors.size(); }

 private:
  bool Shut();
  void CloseConnection(int socket);
  bool SendQueued(CActor& actor);

  CActorFactory* m_factory;
  std::uint16_t m_port;
  std::uint16_t m_boundPort = 0;
  std::string m_bindAddress;
  int m_listen = -1;
  std::map<int, std::unique_ptr<CActor>> m_actors;
};

}  // namespace virelle
