#pragma once
// An outgoing TCP connection driven by polling from the frame loop: a queue of
// outgoing buffers, one receive per call, no thread of its own. The operating
// system's sockets (and TLS) stay in posix/; this header names none of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

namespace virelle {

// Where a connection failed; shown to scripts beside the system error.
enum NetFailureStep : int {
  kStepResolve = 111,          // the host name does not resolve
  kStepSocket = 149,           // socket() fails
  kStepClosedEarly = 160,      // the server closed the connection during a response
  kStepConnect = 200,          // connect() fails other than with would-block
  kStepStatusLine = 231,       // the status line does not end in CR LF
  kStepHeaderName = 251,       // a header line has an empty name
  kStepHeaderLine = 265,       // a header line does not end in CR LF
  kStepSelect = 268,           // select() fails
  kStepPending = 289,          // SO_ERROR shows a pending error while connecting
  kStepSend = 317,             // send() fails other than with would-block
  kStepEncoding = 319,         // "transfer-encoding" is not "chunked"
  kStepNoLength = 328,         // neither "content-length" nor "transfer-encoding"
  kStepSinkLast = 349,         // the body sink fails on the bytes that complete a body
  kStepNotConnected = 358,     // Receive while not connected
  kStepSinkBody = 364,         // the body sink fails on Content-Length body bytes
  kStepWouldBlock = 412,       // recv would block (recorded although the call succeeds)
  kStepRecv = 423,             // recv() fails other than with would-block
  kStepSinkChunk = 442,        // the body sink fails on chunk data
  kStepSinkChunkRest = 456,    // the body sink fails on the rest of a chunk
  kStepNoFile = 500,           // a download completes but no file was opened
  kStepTooManyRedirects = 610, // more than kMaxRedirects redirects
  kStepBodyTooLarge = 620,     // an in-memory body passes kMaxMemoryBody
  kStepHeaderTooLarge = 630,   // a response header passes kMaxHeader
  kStepTls = 640,              // the TLS handshake or the certificate check failed
};

class CClientSocket {
 public:
  // The receive capacity doubles up to this size and no further.
  static constexpr std::size_t kMaxReceiveCapacity = 1 << 20;
  static constexpr std::size_t kInitialReceiveCapacity = 4095;
  // Longest host name the resolver is asked about.
  static constexpr std::size_t kMaxHostName = 253;

  enum State { kNotConnected = 0, kConnecting = 1, kConnected = 2 };

  struct FreeBytes {
    void operator()(char* p) const { std::free(p); }
  };
  // A received buffer, trimmed to what arrived when that is far below the capacity.
  struct Buffer {
    std::unique_ptr<char[], FreeBytes> data;
    std::size_t length = 0;
  };

  CClientSocket(std::string host, std::uint16_t port);
  virtual ~CClientSocket();
  CClientSocket(const CClientSocket&) = delete;
  CClientSocket& operator=(const CClientSocket&) = delete;

  void SetNonBlocking(bool on);
  // TLS for the next connection: the certificate chain is checked against the
  // default trust store (SSL_CERT_FILE selects another) and the host name.
  void SetTls(bool on) { m_tls = on; }
  bool IsTls() const { return m_tls; }

  // Queues the buffer (the queue owns it) and flushes. True on failure.
  bool Send(std::unique_ptr<char[]> buffer, std::size_t length);
  // Connects when needed and sends queued bytes. False when everything is sent
  // or, non-blocking, when it must wait for the network; true on failure.
  bool Flush();
  // One receive. Success with an empty `out` means nothing arrived (or, with
  // the state back at 0, that the peer closed). The byte after the data is 0.
  bool Receive(Buffer& out);
  std::size_t GetQueuedSize() const;
  void Close();

  int GetFailureStep() const { return m_failureStep; }
  int GetSystemError() const { return m_systemError; }
  // OpenSSL's reason for the last TLS failure; empty otherwise.
  const std::string& GetTlsError() const { return m_tlsError; }
  State GetState() const { return m_state; }
  // Bytes sent and received so far (a measure of progress for blocking users).
  std::uint64_t GetTransferred() const { return m_transferred; }
  std::size_t GetReceiveCapacity() const { return m_receiveCapacity; }

 protected:
  // The next connection goes elsewhere (a redirect); the socket must be closed.
  void SetTarget(std::string host, std::uint16_t port) {
    m_host = std::move(host);
    m_port = port;
  }
  const std::string& GetHost() const { return m_host; }
  std::uint16_t GetPort() const { return m_port; }
  bool Fail(int step, int systemError);

 private:
  struct Impl;  // the system socket, resolved addresses and TLS session

  bool Connect();
  bool SendFront();

  std::string m_host;
  std::uint16_t m_port;
  std::unique_ptr<Impl> m_impl;
  State m_state = kNotConnected;
  bool m_nonBlocking = false;
  bool m_tls = false;
  struct Queued {
    std::unique_ptr<char[]> data;
    std::size_t length = 0;
  };
  std::deque<Queued> m_queue;
  std::size_t m_sentOfFront = 0;
  std::size_t m_receiveCapacity = kInitialReceiveCapacity;
  std::uint64_t m_transferred = 0;
  int m_failureStep = 0;
  int m_systemError = 0;
  std::string m_tlsError;
};

}  // namespace virelle
