// CClientSocket over POSIX sockets, with TLS through OpenSSL (PosixTls).
#include "network/CClientSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "network/posix/PosixSocket.h"
#include "network/posix/PosixTls.h"

namespace virelle {

// An fd of -1 means there is no socket. addressIndex is the resolved address now being tried. tls
// exists only on a connection that uses TLS.
struct CClientSocket::Impl {
  int fd = -1;
  std::vector<SocketAddress> addresses;  // resolved when a connection starts
  std::size_t addressIndex = 0;
  std::unique_ptr<CTlsSession> tls;
};

namespace {

// Used by the blocking mode's retry loops to wait between tries instead of spinning.
void SleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

bool WouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

}  // namespace

// No connection is made here. Flush resolves and connects once data is queued.
CClientSocket::CClientSocket(std::string host, std::uint16_t port)
    : m_host(std::move(host)), m_port(port), m_impl(std::make_unique<Impl>()) {}

CClientSocket::~CClientSocket() { Close(); }

void CClientSocket::SetNonBlocking(bool on) {
  m_nonBlocking = on;
  if (m_impl->fd >= 0) SetSocketNonBlocking(m_impl->fd, on);
}

// Records the step and system error, closes, and returns true, so callers can write `return
// Fail(...)`.
bool CClientSocket::Fail(int step, int systemError) {
  m_failureStep = step;
  m_systemError = systemError;
  Close();
  return true;
}

// Takes ownership of the buffer. In non-blocking mode the buffer may still be queued, partly or
// wholly, when this returns false.
bool CClientSocket::Send(std::unique_ptr<char[]> buffer, std::size_t length) {
  m_queue.push_back(Queued{std::move(buffer), length});
  return Flush();
}

// Bytes already sent from the front buffer are subtracted: buffers of 100 and 50 bytes with 30
// sent give 120.
std::size_t CClientSocket::GetQueuedSize() const {
  std::size_t total = 0;
  for (const Queued& b : m_queue) total += b.length;
  return total - m_sentOfFront;
}

void CClientSocket::Close() {
  // The TLS session, made on this descriptor, is destroyed before the descriptor closes. Queued
  // buffers are kept.
  m_impl->tls.reset();
  if (m_impl->fd >= 0) {
    ::shutdown(m_impl->fd, SHUT_RDWR);
    ::close(m_impl->fd);
    m_impl->fd = -1;
  }
  m_state = kNotConnected;
}

// Opens a socket and starts connecting to the current address. A refusal that
// is known at once moves on to the next address; the last one fails.
bool CClientSocket::Connect() {
  Impl& impl = *m_impl;
  while (true) {
    // Reached only after every address was tried.
    if (impl.addressIndex >= impl.addresses.size()) return true;  // failure already recorded
    const SocketAddress& address = impl.addresses[impl.addressIndex];
    impl.fd = ::socket(address.family, SOCK_STREAM, 0);
    if (impl.fd < 0) return Fail(kStepSocket, errno);
    SetSocketNonBlocking(impl.fd, m_nonBlocking);
    // A zero-filled linger keeps the default close behaviour.
    linger off{};
    ::setsockopt(impl.fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    int one = 1;
    ::setsockopt(impl.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(impl.fd, address.Get(), address.length) == 0) {
      // An immediate connect still goes through Flush's first writable test, which marks it
      // connected.
      m_state = kConnecting;  // connected; the first writable test says so
      return false;
    }
    int error = errno;
    // An in-progress connect is accepted only in non-blocking mode; otherwise the next address is
    // tried.
    if (error == EINPROGRESS && m_nonBlocking) {
      m_state = kConnecting;
      return false;
    }
    // The last address's error becomes the failure; any earlier one only closes its socket.
    if (++impl.addressIndex >= impl.addresses.size()) return Fail(kStepConnect, error);
    ::close(impl.fd);
    impl.fd = -1;
  }
}

bool CClientSocket::Flush() {
  Impl& impl = *m_impl;
  if (impl.fd < 0) {
    // Nothing is queued, so no connection is started.
    if (m_queue.empty()) return false;
    int error = 0;
    if (ResolveHost(m_host, m_port, impl.addresses, error)) return Fail(kStepResolve, error);
    impl.addressIndex = 0;
    if (Connect()) return true;
  }
  while (true) {
    if (m_queue.empty()) return false;
    fd_set writeSet;
    FD_ZERO(&writeSet);
    FD_SET(impl.fd, &writeSet);
    timeval zero{};
    // The zero timeout makes select a check that never waits.
    int ready = ::select(impl.fd + 1, nullptr, &writeSet, nullptr, &zero);
    if (ready < 0) return Fail(kStepSelect, errno);
    if (m_state == kConnecting) {
      // A refused connection also shows as writable here; SO_ERROR tells them apart.
      int pending = 0;
      socklen_t size = sizeof pending;
      ::getsockopt(impl.fd, SOL_SOCKET, SO_ERROR, &pending, &size);
      // A refused attempt closes its socket and moves to the next address. When none is left, it
      // fails with the pending error.
      if (pending != 0 && !WouldBlock(pending) && pending != EINPROGRESS) {
        ::close(impl.fd);
        impl.fd = -1;
        if (++impl.addressIndex < impl.addresses.size()) {
          if (Connect()) return true;
          // Re-checks from the top with the new socket.
          continue;
        }
        return Fail(kStepPending, pending);
      }
    }
    if (ready == 0) {
      if (m_nonBlocking) return false;
      SleepOneMillisecond();
      continue;
    }
    // On the first writable test the state becomes connected, and a TLS session is made once for
    // that connection.
    if (m_state != kConnected) {
      m_state = kConnected;
      if (m_tls) {
        impl.tls = CTlsSession::Create(impl.fd, m_host, m_tlsError);
        if (!impl.tls) return Fail(kStepTls, 0);
      }
    }
    // The handshake may take several calls. In non-blocking mode each kWait ends the call.
    if (impl.tls && !impl.tls->IsEstablished()) {
      TlsResult result = impl.tls->Handshake();
      if (result == TlsResult::kFailed) {
        m_tlsError = impl.tls->Reason();
        return Fail(kStepTls, impl.tls->Error());
      }
      if (result == TlsResult::kWait) {
        if (m_nonBlocking) return false;
        SleepOneMillisecond();
        continue;
      }
    }
    if (SendFront()) return true;
    if (!m_queue.empty()) {  // the socket would block
      if (m_nonBlocking) return false;
      SleepOneMillisecond();
    }
  }
}

// Sends the rest of the front buffer once; a fully sent buffer leaves the queue.
bool CClientSocket::SendFront() {
  // A zero-length buffer is removed without calling send.
  Queued& front = m_queue.front();
  const char* data = front.data.get() + m_sentOfFront;
  std::size_t rest = front.length - m_sentOfFront;
  long sent = 0;
  if (rest > 0) {
    if (m_impl->tls) {
      int error = 0;
      TlsResult result = m_impl->tls->Write(data, rest, sent, error);
      if (result == TlsResult::kFailed) {
        m_tlsError = m_impl->tls->Reason();
        return Fail(kStepSend, error);
      }
    } else {
      // MSG_NOSIGNAL turns a write to a closed peer into an error result instead of SIGPIPE.
      sent = ::send(m_impl->fd, data, rest, MSG_NOSIGNAL);
      if (sent < 0) {
        int error = errno;
        if (!WouldBlock(error)) return Fail(kStepSend, error);
        // Would-block counts as 0 bytes sent, so the buffer stays at the front.
        sent = 0;
      }
    }
  }
  m_sentOfFront += static_cast<std::size_t>(sent);
  m_transferred += static_cast<std::uint64_t>(sent);
  if (m_sentOfFront == front.length) {
    m_queue.pop_front();
    m_sentOfFront = 0;
  }
  return false;
}

bool CClientSocket::Receive(Buffer& out) {
  // Reset first, so that every path that yields no data leaves `out` empty.
  out = Buffer{};
  if (m_state != kConnected) {
    m_failureStep = kStepNotConnected;
    m_systemError = 0;
    // Reports the step without closing anything.
    return true;
  }
  Impl& impl = *m_impl;
  if (impl.tls && !impl.tls->IsEstablished()) {
    // The request went out before the handshake could finish: go on with it.
    TlsResult result = impl.tls->Handshake();
    if (result == TlsResult::kFailed) {
      m_tlsError = impl.tls->Reason();
      return Fail(kStepTls, impl.tls->Error());
    }
    // An unfinished handshake returns no data and no failure, even in blocking mode.
    if (result == TlsResult::kWait) return false;
  }
  while (true) {
    // One byte more than the capacity, so that the data can be zero-terminated after any full
    // read.
    std::unique_ptr<char[], FreeBytes> buffer(static_cast<char*>(std::malloc(m_receiveCapacity + 1)));
    if (!buffer) return Fail(kStepRecv, ENOMEM);
    long n = 0;
    int error = 0;
    if (impl.tls) {
      TlsResult result = impl.tls->Read(buffer.get(), m_receiveCapacity, n, error);
      if (result == TlsResult::kFailed) {
        m_tlsError = impl.tls->Reason();
        Fail(kStepRecv, error);
        return true;
      }
      if (result == TlsResult::kWait) {
        // A TLS wait is mapped to would-block, so both transports share the code below.
        n = -1;
        error = EWOULDBLOCK;
      }
    } else {
      n = ::recv(impl.fd, buffer.get(), m_receiveCapacity, 0);
      if (n < 0) error = errno;
    }
    if (n > 0) {
      out.length = static_cast<std::size_t>(n);
      m_transferred += out.length;
      buffer[out.length] = 0;
      // A short receive gives back the rest, so that buffers kept for a body
      // hold about what they carry (glibc shrinks in place).
      if (out.length < m_receiveCapacity / 2) {
        if (char* smaller = static_cast<char*>(std::realloc(buffer.get(), out.length + 1))) {
          (void)buffer.release();
          buffer.reset(smaller);
        }
      }
      out.data = std::move(buffer);
      // A read that fills the buffer doubles the capacity up to kMaxReceiveCapacity: a full read
      // at 4096 makes the next buffer 8192 bytes.
      if (out.length == m_receiveCapacity && m_receiveCapacity < kMaxReceiveCapacity) {
        m_receiveCapacity = std::min(m_receiveCapacity * 2, kMaxReceiveCapacity);
      }
      return false;
    }
    if (n == 0) {
      // The peer closed: the socket is closed and empty data is returned without a failure.
      Close();
      return false;
    }
    if (WouldBlock(error)) {
      if (m_nonBlocking) {
        // Would-block in non-blocking mode is recorded but returned as false, not as a failure.
        m_failureStep = kStepWouldBlock;
        m_systemError = error;
        return false;
      }
      SleepOneMillisecond();
      continue;
    }
    // An interrupted call is retried at once.
    if (error == EINTR) continue;
    return Fail(kStepRecv, error);
  }
}

}  // namespace virelle
