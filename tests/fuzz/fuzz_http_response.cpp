// Fuzzes the HTTP response reader: the input is cut into receives of chosen
// sizes (a length byte before each piece; 0 means "nothing arrived", 255 the
// server closing), fed to ReadResponse until it completes or fails, and the
// same bytes are read as a redirect location. Nothing touches the network.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "network/CHttpSocket.h"
#include "network/CUrl.h"

using namespace virelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::string text(reinterpret_cast<const char*>(data), size);
    CUrl url(CUrl::ResolveLocation(text, "http://", "h", 80, "/a/b?c"));
    (void)url.GetRequestPath();
    (void)url.GetPort();
  }
  CHttpSocket http("fuzz.invalid", 80);
  http.SetFollowRedirects(false);
  std::size_t at = 0;
  bool closed = false;
  auto source = [&](CClientSocket::Buffer& out) {
    if (at >= size || closed) return CHttpSocket::Received::kClosed;
    std::size_t length = data[at++];
    if (length == 255) {
      closed = true;
      return CHttpSocket::Received::kClosed;
    }
    length = std::min(length * 17, size - at);
    if (length == 0) return CHttpSocket::Received::kData;
    out.data.reset(static_cast<char*>(std::malloc(length + 1)));
    std::memcpy(out.data.get(), data + at, length);
    out.data[length] = 0;
    out.length = length;
    at += length;
    return CHttpSocket::Received::kData;
  };
  for (int round = 0; round < 4 * 65536; ++round) {
    CHttpSocket::Body body;
    if (http.ReadResponseFrom(source, body)) break;
    if (body.data) {
      if (body.data[body.length] != 0) std::abort();
      continue;  // a next response may follow on the same connection
    }
    if (at >= size || closed) {
      // One more call sees the close and must fail or complete.
      CHttpSocket::Body last;
      if (!http.ReadResponseFrom(source, last) && !last.data && http.GetPhase() != CHttpSocket::kHeader &&
          http.GetPhase() != CHttpSocket::kNotStarted) {
        std::abort();
      }
      break;
    }
  }
  return 0;
}
