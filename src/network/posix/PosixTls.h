#pragma once
// One TLS client session over a connected socket (OpenSSL), non-blocking
// friendly: every call says whether it must wait for the network.
#include <memory>
#include <string>

namespace virelle {

enum class TlsResult { kOk, kWait, kFailed };

class CTlsSession {
 public:
  // A session for `fd` that checks the chain against the default trust store
  // and the certificate against `host` (a name or a numeric address). Null on
  // failure with OpenSSL's reason in `reason`.
  static std::unique_ptr<CTlsSession> Create(int fd, const std::string& host, std::string& reason);
  ~CTlsSession();
  CTlsSession(const CTlsSession&) = delete;
  CTlsSession& operator=(const CTlsSession&) = delete;

  bool IsEstablished() const { return m_established; }
  TlsResult Handshake();
  // kOk with `done` 0 from Read means the peer closed the connection.
  TlsResult Read(char* data, std::size_t size, long& done, int& error);
  TlsResult Write(const char* data, std::size_t size, long& done, int& error);

  // OpenSSL's error code and reason text of the last failure.
  int Error() const { return m_error; }
  const std::string& Reason() const { return m_reason; }

 private:
  explicit CTlsSession(void* ssl) : m_ssl(ssl) {}
  TlsResult Failed(int result);

  void* m_ssl;  // SSL*, kept opaque to the header
  bool m_established = false;
  int m_error = 0;
  std::string m_reason;
};

}  // namespace virelle
