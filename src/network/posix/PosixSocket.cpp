/*
 * Wraps getaddrinfo, fcntl and inet_ntop for the socket code. ResolveHost and ParseListenAddress
 * copy each resolver result into a SocketAddress, with its length and family ready for socket,
 * bind or connect, and return true on failure. The remaining helpers set non-blocking mode and
 * turn a peer's address into text.
 */
#include "network/posix/PosixSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

#include "network/CClientSocket.h"

namespace virelle {

bool ResolveHost(const std::string& host, std::uint16_t port, std::vector<SocketAddress>& out,
                 int& error) {
  out.clear();
  // A name with an embedded NUL is refused because c_str would silently cut it short at the
  // resolver.
  if (host.empty() || host.size() > CClientSocket::kMaxHostName ||
      host.find('\0') != std::string::npos) {
    error = EAI_NONAME;
    return true;
  }
  // "[::1]" as written in a URL.
  std::string name = host;
  // The size test keeps "[]" as it is; "[::1]" becomes "::1".
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_ADDRCONFIG leaves out address families the machine has no address for.
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* result = nullptr;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &result);
  if (rc != 0) {
    // Loopback-only machines have no configured address: ask again without the filter.
    hints.ai_flags = 0;
    rc = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &result);
  }
  if (rc != 0) {
    error = rc;
    return true;
  }
  for (addrinfo* p = result; p; p = p->ai_next) {
    // A result larger than sockaddr_storage is skipped rather than copied.
    if (p->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress a;
    std::memcpy(&a.storage, p->ai_addr, p->ai_addrlen);
    a.length = p->ai_addrlen;
    a.family = p->ai_family;
    out.push_back(a);
  }
  ::freeaddrinfo(result);
  // When every result was skipped, the call fails as if the name were unknown.
  if (out.empty()) {
    error = EAI_NONAME;
    return true;
  }
  return false;
}

bool ParseListenAddress(const std::string& address, std::uint16_t port, SocketAddress& out) {
  out = SocketAddress{};
  if (address.empty()) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    v4->sin_addr.s_addr = htonl(INADDR_ANY);
    out.length = sizeof(sockaddr_in);
    out.family = AF_INET;
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICHOST means no lookup is made, so a name such as "localhost" fails; only the first
  // result is used.
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  addrinfo* result = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &result) != 0 || !result) return true;
  bool bad = result->ai_addrlen > sizeof(sockaddr_storage);
  if (!bad) {
    std::memcpy(&out.storage, result->ai_addr, result->ai_addrlen);
    out.length = result->ai_addrlen;
    out.family = result->ai_family;
  }
  ::freeaddrinfo(result);
  return bad;
}

void SetSocketNonBlocking(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  // If the flags cannot be read, the mode is left as it was and no error is reported.
  if (flags < 0) return;
  ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

std::string AddressText(const sockaddr_storage& address) {
  // The buffer starts zeroed, so an unknown family or a failed inet_ntop yields an empty string.
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace virelle
