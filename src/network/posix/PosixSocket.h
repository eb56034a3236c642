#pragma once
// Small helpers shared by the POSIX client and server sockets.
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

namespace virelle {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = 0;
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// getaddrinfo for a TCP peer (IPv4 and IPv6, in the resolver's order). A name
// that no resolver could accept (empty, or longer than 253 bytes) is refused
// before any query. True on failure with the resolver's code in `error`.
bool ResolveHost(const std::string& host, std::uint16_t port, std::vector<SocketAddress>& out,
                 int& error);

// A numeric address to listen on; empty means every IPv4 address. True on failure.
bool ParseListenAddress(const std::string& address, std::uint16_t port, SocketAddress& out);

void SetSocketNonBlocking(int fd, bool on);

// The peer's address as text (dotted for IPv4).
std::string AddressText(const sockaddr_storage& address);

}  // namespace virelle
