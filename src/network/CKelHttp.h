#pragma once
// The request behind the "httpget" and "httppost" tags: started by the tag,
// polled once per frame while the caret waits (state 8), reported into the
// tag's variables, after which the tag runs as a handler block.
#include <memory>
#include <string>
#include <string_view>

#include "interpreter/IScriptServices.h"
#include "network/CHttpSocket.h"
#include "script/CScriptBlock.h"

namespace virelle {

class CMainScript;

class CKelHttp : public IHttpHost {
 public:
  // Error codes of a request.
  static constexpr int kBadUrl = -1;
  static constexpr int kSendFailed = -2;
  static constexpr int kReceiveFailed = -3;

  explicit CKelHttp(CMainScript& script) : m_script(script) {}
  ~CKelHttp() override = default;

  // Refused (true, nothing done) while a request exists.
  bool Start(const CScriptBlock& tag);
  bool Poll() override;
  void Report(int code, std::string_view text);

  bool HasRequest() const { return m_request != nullptr; }

 private:
  void StartPost(const CScriptBlock& tag, CHttpSocket::HeaderMap& headers, const std::string& path);

  CMainScript& m_script;
  std::shared_ptr<CHttpSocket> m_request;
  CScriptBlock m_tag;
};

// Opens a socket for `url`: its host, its port or the scheme's (80, or 443
// with TLS for "https://"), non-blocking.
std::shared_ptr<CHttpSocket> OpenHttpSocket(const class CUrl& url);

}  // namespace virelle
