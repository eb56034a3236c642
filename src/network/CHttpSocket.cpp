/*
 * Drives an HTTP/1.1 exchange over the client socket as a resumable state machine. A request is
 * built as text and handed to Send. Each ReadResponseFrom call then takes at most one receive,
 * scans for the header's blank line, parses the status and fields, may re-aim the socket at a
 * redirect, and feeds a Content-Length or chunked body to Sink. m_at and m_atCount mark the unread
 * bytes inside the newest receive buffer; every phase consumes from them and sets m_receiveNeeded
 * when they run out. The bool methods return true on failure, after FailResponse has reset the
 * state.
 */
#include "network/CHttpSocket.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "network/CUrl.h"
#include "system/Charset.h"

namespace virelle {

namespace {

// A chunk size line longer than this is not HTTP.
constexpr std::size_t kMaxChunkLine = 4096;

// Reads leading decimal digits and stops at the first other character, so "200 OK" gives 200 and
// "" gives 0; a value that would pass UINT64_MAX returns UINT64_MAX instead of wrapping.
std::uint64_t SaturatingDecimal(const std::string& text) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    unsigned digit = static_cast<unsigned>(c - '0');
    // value * 10 + digit exceeds the maximum exactly when value is above (max - digit) / 10.
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

// Reads leading hex digits of either case up to the first other character, so a chunk line
// "1a;name\r\n" gives 26; overflow saturates at UINT64_MAX.
std::uint64_t SaturatingHex(const std::string& text) {
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else break;
    // Above max >> 4 the shift would push set bits out of the top.
    if (value > (UINT64_MAX >> 4)) return UINT64_MAX;
    value = (value << 4) | digit;
  }
  return value;
}

}  // namespace

CHttpSocket::CHttpSocket(std::string host, std::uint16_t port)
    : CClientSocket(std::move(host), port == 0 ? 80 : port) {}

// Resetting here also deletes the partial file of a download still under way.
CHttpSocket::~CHttpSocket() { Reset(false); }

std::string CHttpSocket::PartialName() const { return m_downloadName + kPartialSuffix; }

// Writes the request line, Host, User-Agent and the fixed keep-alive and no-cache lines,
// Content-Length only for POST, then the caller's headers in map order, a blank line and the POST
// body; a path "index.html" or "" is sent as "/index.html" or "/".
std::string CHttpSocket::BuildRequest(const std::string& path, const char* body, std::size_t length,
                                      bool post) const {
  std::string text = post ? "POST " : "GET ";
  if (path.empty() || path[0] != '/') text += '/';
  text += path;
  text += " HTTP/1.1\r\nHost: ";
  text += GetHost();
  text += "\r\nUser-Agent: ";
  text += kUserAgent;
  text += "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n";
  if (post) {
    char line[64];
    std::snprintf(line, sizeof line, "Content-Length: %lu\r\n", static_cast<unsigned long>(length));
    text += line;
  }
  for (const auto& [name, value] : m_requestHeaders) {
    text += name;
    text += ": ";
    text += value;
    text += "\r\n";
  }
  text += "\r\n";
  if (post && length > 0) text.append(body, length);
  return text;
}

// Copies the text into an owned buffer for Send; true means Send failed. The path is kept so that
// a relative Location can be resolved against it.
bool CHttpSocket::SendRequest(const std::string& path, const char* body, std::size_t length, bool post) {
  std::string text = BuildRequest(path, body, length, post);
  auto buffer = std::make_unique<char[]>(text.size());
  std::memcpy(buffer.get(), text.data(), text.size());
  m_requestPath = path;
  if (Send(std::move(buffer), text.size())) return true;
  m_post = post;
  return false;
}

bool CHttpSocket::Get(const std::string& path) {
  m_redirects = 0;
  return SendRequest(path, nullptr, 0, false);
}

bool CHttpSocket::Post(const std::string& path, const char* bytes, std::size_t length) {
  m_redirects = 0;
  return SendRequest(path, bytes, length, true);
}

// Pieces point into the receive buffers, so they are dropped together with those buffers. With
// keepNewest, after a completed response, the newest buffer survives because m_at may still point
// at bytes of a following response, and the phase goes straight to kHeader.
void CHttpSocket::Reset(bool keepNewest) {
  if (keepNewest && !m_receiveBuffers.empty()) {
    Buffer newest = std::move(m_receiveBuffers.back());
    m_receiveBuffers.clear();
    m_receiveBuffers.push_back(std::move(newest));
  } else {
    m_receiveBuffers.clear();
  }
  if (m_downloadFile) {
    m_downloadFile.reset();
    RemoveFile(PartialName());
  }
  m_phase = keepNewest ? kHeader : kNotStarted;
  m_headerText.clear();
  m_matcher = 4;
  m_responseHeaders.clear();
  m_bodyLength = 0;
  m_bodyReceived = 0;
  m_chunkRemaining = 0;
  m_chunkLine.clear();
  m_chunkMatcher = 2;
  m_skip = 0;
  m_pieces.clear();
  m_piecesTotal = 0;
  // Swapping with an empty vector frees the gathered capacity, which clear would keep.
  std::vector<char>().swap(m_gathered);
  // Without a kept buffer the read position would dangle, so the next call must receive first.
  if (!keepNewest || m_receiveBuffers.empty()) {
    m_at = nullptr;
    m_atCount = 0;
    m_receiveNeeded = true;
  }
}

// Step 0 leaves the failure already recorded by Receive as it is. The result is always true, so
// callers can return it directly as their failure result.
bool CHttpSocket::FailResponse(int step) {
  if (step != 0) Fail(step, 0);
  Reset(false);
  return true;
}

// Receive returns true on failure; a socket found not connected after a receive counts as closed.
bool CHttpSocket::ReadResponse(Body& out) {
  return ReadResponseFrom(
      [this](Buffer& received) {
        if (Receive(received)) return Received::kFailed;
        return GetState() == kNotConnected ? Received::kClosed : Received::kData;
      },
      out);
}

// Returns true on failure and false otherwise; a false with out.data set, or with a download's
// nonzero length, is a finished response.
bool CHttpSocket::ReadResponseFrom(const ReceiveSource& source, Body& out) {
  out = Body{};
  if (m_phase == kNotStarted) {
    Reset(false);
    m_phase = kHeader;
  }
  if (m_receiveNeeded) {
    Buffer received;
    Received result = source(received);
    if (result == Received::kFailed) return FailResponse(0);
    if (result == Received::kClosed) {
      // The server closed the connection before the response was whole, a
      // Content-Length body cut short included.
      return FailResponse(kStepClosedEarly);
    }
    // kData without a buffer means nothing has arrived yet; the next call tries again.
    if (!received.data) return false;
    m_at = received.data.get();
    m_atCount = received.length;
    m_receiveBuffers.push_back(std::move(received));
    m_receiveNeeded = false;
  }

  if (m_phase == kHeader) {
    bool complete = false;
    if (ReadHeader(complete)) return true;
    if (!complete) return false;
    if (ParseHeader()) return true;
    bool followed = false;
    if (FollowRedirect(followed)) return true;
    // A redirect queued a new request, and its reply is read by later calls.
    if (followed) return false;
    if (ChooseBody()) return true;
    // A zero Content-Length has already set kComplete here and falls through to Complete without
    // another receive.
    if (m_atCount == 0 && m_phase != kComplete) {
      m_receiveNeeded = true;
      return false;
    }
  }
  // Every byte at hand is used before the next receive.
  while (!m_receiveNeeded && m_phase != kComplete) {
    if (m_phase == kLengthBody ? ReadLengthBody() : ReadChunkedBody()) return true;
  }
  if (m_phase == kComplete) return Complete(out);
  return false;
}

// m_matcher counts down the bytes of the CR LF CR LF terminator: 4 idle, 3 after CR, 2 after CR
// LF, 1 after CR LF CR, 0 done. A CR out of order restarts the count at 3, and any other byte
// restarts it at 4. Bytes are copied into m_headerText only up to the terminator, so body bytes
// stay at m_at.
bool CHttpSocket::ReadHeader(bool& complete) {
  complete = false;
  // A new header starts idle, while a header split across receives keeps its partial match.
  if (m_headerText.empty()) m_matcher = 4;
  std::size_t i = 0;
  while (i < m_atCount && m_matcher != 0) {
    char c = m_at[i++];
    if (c == '\r') m_matcher = (m_matcher == 4 || m_matcher == 2) ? m_matcher - 1 : 3;
    else if (c == '\n') m_matcher = (m_matcher == 3 || m_matcher == 1) ? m_matcher - 1 : 4;
    else m_matcher = 4;
  }
  // The limit is checked before appending, so an oversized header fails without growing further.
  if (m_headerText.size() + i > kMaxHeader) return FailResponse(kStepHeaderTooLarge);
  m_headerText.append(m_at, i);
  m_at += i;
  m_atCount -= i;
  if (m_matcher != 0) {
    m_receiveNeeded = true;
    return false;
  }
  complete = true;
  // Bytes past the blank line are the start of the body.
  m_receiveNeeded = m_atCount == 0;
  return false;
}

// The status is the number after the first space of the first line ("HTTP/1.1 404 Not Found" gives
// 404), capped at 999999, and that line must end in CR LF. Each later line up to the blank one is
// split at its first colon: the name is lower-cased, leading blanks of the value are dropped, and
// values of a repeated name are appended to each other.
bool CHttpSocket::ParseHeader() {
  const std::string& h = m_headerText;
  std::size_t lineEnd = h.find('\n');
  std::size_t space = h.find(' ');
  m_status = 0;
  if (space != std::string::npos && space < lineEnd) {
    m_status = static_cast<int>(std::min<std::uint64_t>(SaturatingDecimal(h.substr(space + 1)), 999999));
  }
  if (lineEnd == std::string::npos || lineEnd == 0 || h[lineEnd - 1] != '\r') return FailResponse(kStepStatusLine);
  std::size_t pos = lineEnd + 1;
  std::string lastName;
  while (pos < h.size()) {
    std::size_t end = h.find('\r', pos);
    if (h[pos] == ' ' || h[pos] == '\t') {
      // A folded line continues the previous header.
      std::size_t text = h.find_first_not_of(" \t", pos);
      if (end == std::string::npos || end + 1 >= h.size() || h[end + 1] != '\n') {
        return FailResponse(kStepHeaderLine);
      }
      // Leading blanks of a continuation are dropped; a continuation that comes before any header
      // is ignored.
      if (!lastName.empty() && text < end) m_responseHeaders[lastName].append(h, text, end - text);
      pos = end + 2;
      continue;
    }
    std::size_t colon = h.find(':', pos);
    if (colon == std::string::npos || (end != std::string::npos && colon > end)) break;  // the empty line
    if (colon == pos) return FailResponse(kStepHeaderName);
    std::string name = LowerAscii(std::string_view(h).substr(pos, colon - pos), CHARSET_SJIS);
    std::size_t value = h.find_first_not_of(" \t", colon + 1);
    if (value == std::string::npos) value = h.size();
    // Every header line must end in CR LF; a bare LF fails.
    if (end == std::string::npos || end + 1 >= h.size() || h[end + 1] != '\n') {
      return FailResponse(kStepHeaderLine);
    }
    if (value > end) value = end;
    m_responseHeaders[name].append(h, value, end - value);
    lastName = std::move(name);
    pos = end + 2;
  }
  return false;
}

// Follows 301, 302, 303 and 307 when following is on and a location header exists. The location is
// made absolute against the current scheme, host, port and path, the state is reset, the
// connection is closed, and a GET for the new URL is queued. Get and Post clear m_redirects, so
// after 20 followed redirects the next redirect response fails.
bool CHttpSocket::FollowRedirect(bool& followed) {
  followed = false;
  auto location = m_responseHeaders.find("location");
  bool redirect = m_status == 301 || m_status == 302 || m_status == 303 || m_status == 307;
  if (!m_post && m_followRedirects && redirect && location != m_responseHeaders.end()) {
    if (m_redirects >= kMaxRedirects) return FailResponse(kStepTooManyRedirects);
    std::string absolute = CUrl::ResolveLocation(location->second, IsTls() ? "https://" : "http://",
                                                 GetHost(), GetPort(), m_requestPath);
    CUrl url(absolute);
    Reset(false);
    Close();
    // Redirects may move between http and https.
    bool secure = url.IsSecure();
    std::uint16_t port = url.GetPort();
    SetTarget(url.GetHost(), port != 0 ? port : (secure ? 443 : 80));
    SetTls(secure);
    ++m_redirects;
    followed = true;
    // The request goes out through later flushes like any other.
    if (SendRequest(url.GetRequestPath(), nullptr, 0, false)) return true;
    return false;
  }
  return false;
}

// Content-Length wins over Transfer-Encoding. A length of "0", or text without leading digits,
// completes with an empty body, and only in-memory bodies are limited to kMaxMemoryBody. Otherwise
// the encoding must be exactly "chunked", and a response with neither header fails.
bool CHttpSocket::ChooseBody() {
  auto length = m_responseHeaders.find("content-length");
  if (length != m_responseHeaders.end()) {
    m_bodyLength = SaturatingDecimal(length->second);
    if (m_downloadName.empty() && m_bodyLength > kMaxMemoryBody) return FailResponse(kStepBodyTooLarge);
    m_phase = m_bodyLength == 0 ? kComplete : kLengthBody;
    return false;
  }
  auto encoding = m_responseHeaders.find("transfer-encoding");
  if (encoding == m_responseHeaders.end()) return FailResponse(kStepNoLength);
  if (encoding->second != "chunked") return FailResponse(kStepEncoding);
  m_phase = kChunkedBody;
  return false;
}

// When more bytes are at hand than are missing, only the missing count is taken and the rest stays
// at m_at. For example, with length 10, 4 received and 9 at hand, 6 go to Sink and 3 remain.
bool CHttpSocket::ReadLengthBody() {
  std::uint64_t missing = m_bodyLength - m_bodyReceived;
  if (m_atCount > missing) {
    std::size_t take = static_cast<std::size_t>(missing);
    if (Sink(m_at, take, kStepSinkLast)) return true;
    m_at += take;
    m_atCount -= take;
    m_bodyReceived = m_bodyLength;
  } else {
    if (Sink(m_at, m_atCount, kStepSinkBody)) return true;
    m_bodyReceived += m_atCount;
    m_at += m_atCount;
    m_atCount = 0;
    m_receiveNeeded = true;
  }
  if (m_bodyReceived == m_bodyLength) m_phase = kComplete;
  return false;
}

// Alternates between a size line and its data. Leftover CR LF after the data is skipped first,
// then data up to m_chunkRemaining goes to Sink, then the next size line is collected byte by
// byte. Each step stops when the bytes at hand run out and resumes after the next receive.
bool CHttpSocket::ReadChunkedBody() {
  if (m_skip > 0) {
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(m_skip), m_atCount);
    m_skip -= static_cast<int>(n);
    m_at += n;
    m_atCount -= n;
  }
  if (m_chunkRemaining > 0) {
    // The test is strictly less: if the chunk ends exactly where the bytes at hand end, the else
    // branch finishes it and its CR LF is skipped after the next receive.
    if (m_chunkRemaining < m_atCount) {
      std::size_t take = static_cast<std::size_t>(m_chunkRemaining);
      if (Sink(m_at, take, kStepSinkChunkRest)) return true;
      m_at += take;
      m_atCount -= take;
      m_chunkRemaining = 0;
      m_skip = 2;
    } else {
      if (Sink(m_at, m_atCount, kStepSinkChunk)) return true;
      m_chunkRemaining -= m_atCount;
      if (m_chunkRemaining == 0) m_skip = 2;
      m_at += m_atCount;
      m_atCount = 0;
    }
    if (m_atCount == 0) m_receiveNeeded = true;
    return false;
  }
  if (m_skip > 0) {
    m_receiveNeeded = true;
    return false;
  }
  if (m_chunkLine.empty()) m_chunkMatcher = 2;
  std::size_t i = 0;
  // m_chunkMatcher is 2 when idle, 1 after CR, and 0 once CR LF ends the size line.
  while (i < m_atCount && m_chunkMatcher != 0) {
    char c = m_at[i++];
    if (c == '\r') m_chunkMatcher = 1;
    else if (c == '\n' && m_chunkMatcher == 1) m_chunkMatcher = 0;
    else m_chunkMatcher = 2;
  }
  if (m_chunkLine.size() + i > kMaxChunkLine) return FailResponse(kStepHeaderTooLarge);
  m_chunkLine.append(m_at, i);
  m_at += i;
  m_atCount -= i;
  if (m_chunkMatcher == 0) {
    // SaturatingHex ignores any chunk extension that follows the hex digits.
    std::uint64_t size = SaturatingHex(m_chunkLine);
    m_chunkLine.clear();
    if (size > 0) {
      m_chunkRemaining = size;
    } else {
      // The last chunk: the line end after it is skipped when present (no trailers).
      std::size_t n = std::min<std::size_t>(2, m_atCount);
      m_at += n;
      m_atCount -= n;
      m_phase = kComplete;
      return false;
    }
  }
  if (m_atCount == 0) m_receiveNeeded = true;
  return false;
}

// In memory, the bytes are not copied but recorded as a piece pointing into the current receive
// buffer, after the total is checked against kMaxMemoryBody. For a download, the partial file is
// created on the first bytes, and each piece is written at once. `step` names the failure when the
// create or a write fails.
bool CHttpSocket::Sink(const char* bytes, std::size_t count, int step) {
  if (count == 0) return false;
  if (m_downloadName.empty()) {
    if (m_piecesTotal + count > kMaxMemoryBody) return FailResponse(kStepBodyTooLarge);
    m_piecesTotal += count;
    // Gathering copies every piece, in order, into m_gathered, after which all buffers but the
    // newest can go; the new piece points into the newest one.
    if (m_pieces.size() >= kMaxPieces) {
      for (const Piece& p : m_pieces) m_gathered.insert(m_gathered.end(), p.data, p.data + p.length);
      m_pieces.clear();
      // Only the newest buffer still holds bytes at hand.
      m_receiveBuffers.erase(m_receiveBuffers.begin(), m_receiveBuffers.end() - 1);
    }
    m_pieces.push_back(Piece{bytes, count});
    return false;
  }
  if (!m_downloadFile && CreateFileForWrite(PartialName(), &m_downloadFile)) {
    m_downloadFile.reset();
    return FailResponse(step);
  }
  if (std::fwrite(bytes, 1, count, m_downloadFile.get()) != count) return FailResponse(step);
  // A download keeps only the newest receive buffer alive.
  if (m_receiveBuffers.size() > 1) m_receiveBuffers.erase(m_receiveBuffers.begin(), m_receiveBuffers.end() - 1);
  return false;
}

// In memory, the gathered bytes and then the pieces are copied into one allocation with a trailing
// zero, so an empty body still yields non-null data. For a download, the file's size must be
// positive, and a body of length 0 never created the file, so it fails with kStepNoFile. The
// partial file is renamed over the target and deleted if that rename fails.
bool CHttpSocket::Complete(Body& out) {
  if (m_downloadName.empty()) {
    std::size_t total = static_cast<std::size_t>(m_piecesTotal);
    out.data = std::make_unique<char[]>(total + 1);
    char* write = out.data.get();
    if (!m_gathered.empty()) {
      std::memcpy(write, m_gathered.data(), m_gathered.size());
      write += m_gathered.size();
    }
    for (const Piece& p : m_pieces) {
      std::memcpy(write, p.data, p.length);
      write += p.length;
    }
    *write = 0;
    out.length = total;
  } else {
    if (!m_downloadFile) {
      out = Body{};
      return FailResponse(kStepNoFile);
    }
    long size = std::ftell(m_downloadFile.get());
    bool failed = std::fflush(m_downloadFile.get()) != 0 || size <= 0;
    if (failed) {
      out = Body{};
      return FailResponse(kStepSinkLast);
    }
    m_downloadFile.reset();
    // Only a whole body replaces the file.
    if (RenameFile(PartialName(), m_downloadName)) {
      RemoveFile(PartialName());
      return FailResponse(kStepSinkLast);
    }
    // Clearing the name sends the next response to memory unless a new download file is set.
    m_downloadName.clear();
    out.length = static_cast<std::size_t>(size);
  }
  // Keeps the newest buffer, because bytes after this body start the next response.
  Reset(true);
  return false;
}

}  // namespace virelle
