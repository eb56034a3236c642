/*
 * Runs TLS client sessions over already connected sockets with OpenSSL. Create builds an SSL
 * object from one process-wide context, sets the name or address the certificate must match and
 * binds the descriptor. Handshake, Read and Write then each clear the error queue, make one
 * OpenSSL call and, through Failed, turn a failure into kWait when the socket must wait, or
 * kFailed with m_error and m_reason filled.
 */
#include "network/posix/PosixTls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cerrno>

namespace virelle {

namespace {

struct CtxDeleter {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

// One context for the process; the trust store is read once, so SSL_CERT_FILE
// must be set before the first https request.
SSL_CTX* ClientContext() {
  // A function-local static is initialised once, even with concurrent callers; if SSL_CTX_new
  // fails, null is stored and every later Create fails.
  static std::unique_ptr<SSL_CTX, CtxDeleter> ctx = [] {
    // Writes to a socket the peer closed must fail, not end the process.
    struct sigaction current {};
    // SIGPIPE is only ignored while it still has its default action, so a handler installed by the
    // application is kept.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      std::signal(SIGPIPE, SIG_IGN);
    }
    SSL_CTX* c = SSL_CTX_new(TLS_client_method());
    if (c) {
      SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
      // With SSL_VERIFY_PEER and no callback, a chain that fails verification aborts the
      // handshake.
      SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
      SSL_CTX_set_default_verify_paths(c);
      // Partial writes let SSL_write_ex report fewer bytes than asked; a moving buffer lets a
      // write that had to wait be retried from a different address.
      SSL_CTX_set_mode(c, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
      // A server that closes without close_notify ends the body like plain TCP.
      SSL_CTX_set_options(c, SSL_OP_IGNORE_UNEXPECTED_EOF);
    }
    return std::unique_ptr<SSL_CTX, CtxDeleter>(c);
  }();
  return ctx.get();
}

std::string TakeErrorText(unsigned long code) {
  char text[256] = {};
  // A zero code gives empty text; the queue is cleared either way so the next call starts clean.
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

bool IsNumericAddress(const std::string& host) {
  // Sixteen bytes hold an IPv6 address, the larger of the two forms.
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

std::unique_ptr<CTlsSession> CTlsSession::Create(int fd, const std::string& host, std::string& reason) {
  ERR_clear_error();
  SSL_CTX* ctx = ClientContext();
  SSL* ssl = ctx ? SSL_new(ctx) : nullptr;
  if (!ssl) {
    reason = TakeErrorText(ERR_get_error());
    return nullptr;
  }
  std::unique_ptr<CTlsSession> session(new CTlsSession(ssl));
  std::string name = host;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  bool bad;
  // A numeric address is matched against the certificate's IP entries, and no server name
  // indication is sent for it.
  if (IsNumericAddress(name)) {
    bad = X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1;
  } else {
    // Wildcards that cover only part of a label are not accepted in the certificate name.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    bad = SSL_set1_host(ssl, name.c_str()) != 1 || SSL_set_tlsext_host_name(ssl, name.c_str()) != 1;
  }
  if (bad || SSL_set_fd(ssl, fd) != 1) {
    reason = TakeErrorText(ERR_get_error());
    // Returning drops the unique_ptr, whose destructor frees the SSL object.
    return nullptr;
  }
  SSL_set_connect_state(ssl);
  return session;
}

CTlsSession::~CTlsSession() { SSL_free(static_cast<SSL*>(m_ssl)); }

TlsResult CTlsSession::Failed(int result) {
  SSL* ssl = static_cast<SSL*>(m_ssl);
  int kind = SSL_get_error(ssl, result);
  // WANT_READ and WANT_WRITE mean the socket is not ready yet, not that the session failed.
  if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return TlsResult::kWait;
  unsigned long code = ERR_peek_error();
  long verify = SSL_get_verify_result(ssl);
  // Before the handshake ends, a chain verification result is reported in preference to the
  // generic error queue text.
  if (!m_established && verify != X509_V_OK) {
    m_error = static_cast<int>(verify);
    m_reason = std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
    ERR_clear_error();
  } else if (code != 0) {
    m_error = static_cast<int>(code);
    m_reason = TakeErrorText(code);
  } else {
    // For SSL_ERROR_SYSCALL with nothing queued, errno carries the socket's error.
    m_error = kind == SSL_ERROR_SYSCALL ? errno : kind;
    m_reason = kind == SSL_ERROR_SYSCALL ? "connection lost during TLS" : "TLS failure";
  }
  return TlsResult::kFailed;
}

TlsResult CTlsSession::Handshake() {
  ERR_clear_error();
  int result = SSL_do_handshake(static_cast<SSL*>(m_ssl));
  if (result == 1) {
    m_established = true;
    return TlsResult::kOk;
  }
  return Failed(result);
}

TlsResult CTlsSession::Read(char* data, std::size_t size, long& done, int& error) {
  ERR_clear_error();
  SSL* ssl = static_cast<SSL*>(m_ssl);
  std::size_t got = 0;
  done = 0;
  if (SSL_read_ex(ssl, data, size, &got) == 1) {
    done = static_cast<long>(got);
    return TlsResult::kOk;
  }
  // A clean close by the peer returns kOk with done at 0, and error is left untouched.
  if (SSL_get_error(ssl, 0) == SSL_ERROR_ZERO_RETURN) return TlsResult::kOk;
  TlsResult r = Failed(0);
  error = m_error;
  return r;
}

TlsResult CTlsSession::Write(const char* data, std::size_t size, long& done, int& error) {
  ERR_clear_error();
  SSL* ssl = static_cast<SSL*>(m_ssl);
  std::size_t put = 0;
  done = 0;
  if (SSL_write_ex(ssl, data, size, &put) == 1) {
    done = static_cast<long>(put);
    return TlsResult::kOk;
  }
  TlsResult r = Failed(0);
  error = m_error;
  return r;
}

}  // namespace virelle
