// CServerSocket over POSIX sockets. poll() stands in for select(): descriptors
// above FD_SETSIZE would overrun an fd_set.
#include "network/CServerSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "network/posix/PosixSocket.h"

namespace virelle {

namespace {

// EINTR is grouped with EWOULDBLOCK and EAGAIN, so an interrupted call leaves the connection open
// and the work is tried again on a later Poll.
bool WouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EINTR; }

}  // namespace

CServerSocket::CServerSocket(CActorFactory* factory, std::uint16_t port, std::string bindAddress)
    : m_factory(factory), m_port(port), m_bindAddress(std::move(bindAddress)) {}

CServerSocket::~CServerSocket() { Shut(); }

// Reports 0 until Poll has created the listening socket, and again after Shut; otherwise it is the
// port read back from getsockname, which differs from m_port when m_port is 0.
std::uint16_t CServerSocket::GetPort() const { return m_listen >= 0 ? m_boundPort : 0; }

// Always returns true, so a failure path in Poll can end with "return Shut();". Each actor is
// reset before its descriptor is closed.
bool CServerSocket::Shut() {
  if (m_listen >= 0) {
    ::close(m_listen);
    m_listen = -1;
  }
  for (auto& [socket, actor] : m_actors) {
    actor.reset();
    ::close(socket);
  }
  m_actors.clear();
  return true;
}

// Sockets no longer in m_actors are ignored, so a socket listed twice is closed only once; the
// erase destroys the actor before its descriptor is closed.
void CServerSocket::CloseConnection(int socket) {
  auto it = m_actors.find(socket);
  if (it == m_actors.end()) return;
  m_actors.erase(it);
  ::close(socket);
}

// Sends from the actor's queue until it is empty or the socket would block.
// True when the connection failed.
bool CServerSocket::SendQueued(CActor& actor) {
  // SentOfFront holds how far the front entry has gone out. Example: a 100-byte entry and a send
  // of 60 leave sent at 60 and return false; the next call sends the last 40 bytes, pops the entry
  // and resets sent to 0.
  auto& queue = actor.SendQueue();
  std::size_t& sent = actor.SentOfFront();
  while (!queue.empty()) {
    CActor::Pending& front = queue.front();
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
    long n = ::send(actor.GetSocket(), front.data.get() + sent, front.length - sent, MSG_NOSIGNAL);
    if (n < 0) return !WouldBlock(errno);
    sent += static_cast<std::size_t>(n);
    if (sent < front.length) return false;
    queue.pop_front();
    sent = 0;
  }
  return false;
}

bool CServerSocket::Poll() {
  // The listener is made lazily on the first Poll, and again after Shut, so a failed bind is
  // retried on later calls.
  if (m_listen < 0) {
    SocketAddress address;
    if (ParseListenAddress(m_bindAddress, m_port, address)) return true;
    m_listen = ::socket(address.family, SOCK_STREAM, 0);
    if (m_listen < 0) return true;
    SetSocketNonBlocking(m_listen, true);
    linger off{};
    ::setsockopt(m_listen, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(m_listen, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::bind(m_listen, address.Get(), address.length) != 0 || ::listen(m_listen, kBacklog) != 0) {
      return Shut();
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&bound), &size);
    m_boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                    : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  }

  // Slot 0 is always the listener; the later loops start at 1. Connections beyond kSetSize entries
  // are not polled this round.
  std::vector<pollfd> set;
  set.push_back(pollfd{m_listen, POLLIN, 0});
  std::vector<int> finished;
  for (auto& [socket, actor] : m_actors) {
    // Finished actors are only collected here and closed after the loop, because CloseConnection
    // erases from m_actors while the loop is iterating over it.
    if (actor->IsFinished()) {
      finished.push_back(socket);
      continue;
    }
    if (set.size() >= kSetSize) continue;
    short events = POLLIN;
    if (actor->HasQueued()) events |= POLLOUT;
    set.push_back(pollfd{socket, events, 0});
  }
  for (int socket : finished) CloseConnection(socket);

  // A zero timeout makes poll return at once; Poll does one non-waiting round per call.
  int ready = ::poll(set.data(), set.size(), 0);
  if (ready < 0) return errno == EINTR ? false : Shut();
  if (ready == 0) return false;

  if (set[0].revents & POLLIN) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    int socket = ::accept(m_listen, reinterpret_cast<sockaddr*>(&peer), &size);
    if (socket < 0) {
      if (!WouldBlock(errno) && errno != ECONNABORTED) return Shut();
    } else {
      SetSocketNonBlocking(socket, true);
      int one = 1;
      ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // Without a factory, or when it returns no actor, the accepted connection is closed at once.
      std::unique_ptr<CActor> actor = m_factory ? m_factory->Create(socket, AddressText(peer)) : nullptr;
      if (actor) {
        m_actors[socket] = std::move(actor);
      } else {
        ::close(socket);
      }
    }
  }

  // Receives first, then sends, as two rounds over the connections that were ready.
  std::vector<int> dropped;
  for (std::size_t i = 1; i < set.size(); ++i) {
    // POLLHUP and POLLERR also lead to recv, so a closed or broken connection returns 0 or an
    // error and is dropped.
    if (!(set[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    auto it = m_actors.find(set[i].fd);
    if (it == m_actors.end()) continue;
    CActor& actor = *it->second;
    char* buffer = actor.ReceiveBuffer();
    long n = ::recv(set[i].fd, buffer, CActor::kReceiveSize, 0);
    if (n < 0 && WouldBlock(errno)) continue;
    if (n <= 0) {
      dropped.push_back(set[i].fd);
      // Clearing revents keeps the send round below from touching this connection.
      set[i].revents = 0;
      continue;
    }
    // This terminator is written after the n received bytes, so ReceiveBuffer must hold
    // kReceiveSize + 1 bytes.
    buffer[n] = 0;
    if (actor.OnReceive(buffer, static_cast<std::size_t>(n))) {
      dropped.push_back(set[i].fd);
      set[i].revents = 0;
    }
  }
  // Connections dropped while receiving are closed before the send round, so nothing is sent to
  // them.
  for (int socket : dropped) CloseConnection(socket);
  dropped.clear();
  for (std::size_t i = 1; i < set.size(); ++i) {
    if (!(set[i].revents & POLLOUT)) continue;
    auto it = m_actors.find(set[i].fd);
    if (it == m_actors.end()) continue;
    if (SendQueued(*it->second)) dropped.push_back(set[i].fd);
  }
  for (int socket : dropped) CloseConnection(socket);
  return false;
}

}  // namespace virelle
