#pragma once
// An HTTP/1.1 client over CClientSocket: builds GET and POST requests, reads
// the response one receive per call, follows redirects of GET requests, and
// delivers the body in memory (pieces pointing into the receive buffers,
// copied once at completion) or written to a file.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file/FileSystem.h"
#include "network/CClientSocket.h"

namespace virelle {

class CHttpSocket : public CClientSocket {
 public:
  static constexpr const char* kUserAgent = "CHttpSocket/1.0 (Windows) Virelle Framework";
  static constexpr int kMaxRedirects = 20;
  static constexpr std::uint64_t kMaxMemoryBody = std::uint64_t{256} << 20;
  static constexpr std::size_t kMaxHeader = 64 << 10;
  // A download is written beside its file under this suffix and replaces the
  // file only when the body is whole, so a failed transfer never destroys it.
  static constexpr const char* kPartialSuffix = ".download";

  enum Phase { kNotStarted = 0, kHeader = 1, kLengthBody = 2, kChunkedBody = 3, kComplete = 4 };

  using HeaderMap = std::map<std::string, std::string>;  // byte-wise name order

  // A completed response: the body followed by one zero byte, or (for a
  // download) no data and the size of the written file.
  struct Body {
    std::unique_ptr<char[]> data;
    std::size_t length = 0;
  };

  // Port 0 means 80.
  CHttpSocket(std::string host, std::uint16_t port);
  ~CHttpSocket() override;

  void SetRequestHeaders(HeaderMap headers) { m_requestHeaders = std::move(headers); }
  // The next body goes to this file (relative to the current folder); empty keeps it in memory.
  void SetDownloadFile(std::string name) { m_downloadName = std::move(name); }

  bool Get(const std::string& path);
  bool Post(const std::string& path, const char* bytes, std::size_t length);

  // Advances the response by at most one receive. False with no body delivered
  // (`out.data` null and, for a download, length 0) means not complete yet.
  bool ReadResponse(Body& out);

  // The same over another source of received bytes (the fuzz target feeds it):
  // kData with a buffer, kData without one (nothing arrived), kClosed, kFailed.
  enum class Received { kData, kClosed, kFailed };
  using ReceiveSource = std::function<Received(Buffer&)>;
  bool ReadResponseFrom(const ReceiveSource& source, Body& out);
  // Redirects are followed unless switched off (POST requests never follow them).
  void SetFollowRedirects(bool on) { m_followRedirects = on; }
  int GetStatus() const { return m_status; }
  Phase GetPhase() const { return m_phase; }
  // Lower-cased names; repeated names joined without separator.
  const HeaderMap& GetResponseHeaders() const { return m_responseHeaders; }
  int GetRedirectCount() const { return m_redirects; }

  // The request text as sent (exposed for the tests and the fuzz target).
  std::string BuildRequest(const std::string& path, const char* body, std::size_t length,
                           bool post) const;

 private:
  bool SendRequest(const std::string& path, const char* body, std::size_t length, bool post);
  bool FailResponse(int step);
  void Reset(bool keepNewest);
  // Header phase; true on failure. `complete` tells whether the empty line was found.
  bool ReadHeader(bool& complete);
  bool ParseHeader();
  bool FollowRedirect(bool& followed);
  // Content-Length or chunked; true on failure.
  bool ChooseBody();
  bool ReadLengthBody();
  bool ReadChunkedBody();
  bool Sink(const char* bytes, std::size_t count, int step);
  bool Complete(Body& out);
  std::string PartialName() const;

  HeaderMap m_requestHeaders;
  bool m_post = false;
  std::string m_requestPath;  // for a relative "location"
  int m_redirects = 0;
  bool m_followRedirects = true;

  Phase m_phase = kNotStarted;
  bool m_receiveNeeded = true;
  const char* m_at = nullptr;
  std::size_t m_atCount = 0;
  std::vector<Buffer> m_receiveBuffers;
  std::string m_headerText;
  int m_matcher = 4;
  int m_status = 0;
  HeaderMap m_responseHeaders;
  std::uint64_t m_bodyLength = 0;
  std::uint64_t m_bodyReceived = 0;
  std::uint64_t m_chunkRemaining = 0;
  std::string m_chunkLine;
  int m_chunkMatcher = 2;
  int m_skip = 0;  // bytes of a chunk's closing CR LF still to skip

  std::string m_downloadName;
  UniqueFile m_downloadFile;
  struct Piece {
    const char* data;
    std::size_t length;
  };
  std::vector<Piece> m_pieces;
  std::uint64_t m_piecesTotal = 0;
  // A body that arrives in very many small pieces (tiny chunks, trickled
  // receives) is gathered here now and then, so that the piece list and the
  // receive buffers stay small.
  static constexpr std::size_t kMaxPieces = 4096;
  std::vector<char> m_gathered;
};

}  // namespace virelle
