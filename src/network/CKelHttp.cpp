/*
 * Runs one HTTP request for a script tag at a time. Start reads the URL, header pairs and an
 * optional download file from the tag, then queues a GET, or a POST whose body is built from the
 * tag's key pairs. Poll first flushes queued request bytes and then advances the response. When a
 * body or a failure is ready, Report stores the code and text in the variables the tag names,
 * drops the request and runs the tag as a handler.
 */
#include "network/CKelHttp.h"

#include <cstdio>

#include "file/CFile.h"
#include "interpreter/CMainScript.h"
#include "network/CMimeMultiPart.h"
#include "network/CUrl.h"
#include "network/NetworkMessages.h"
#include "variable/CKelVariables.h"

namespace virelle {

namespace {

// For example, ("key", 2) gives "key2".
std::string Indexed(const char* name, int n) { return name + std::to_string(n); }

// Replaces each "%s" of `format` by the next argument.
std::string FormatNames(std::string_view format, std::initializer_list<std::string> names) {
  std::string out;
  auto next = names.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A "%s" beyond the last argument stays in the text as it is.
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next != names.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<CHttpSocket> OpenHttpSocket(const CUrl& url) {
  bool secure = url.IsSecure();
  std::uint16_t port = url.GetPort();
  auto socket = std::make_shared<CHttpSocket>(url.GetHost(), port != 0 ? port : (secure ? 443 : 80));
  socket->SetTls(secure);
  socket->SetNonBlocking(true);
  return socket;
}

bool CKelHttp::Start(const CScriptBlock& tag) {
  if (m_request) return true;
  m_tag = tag;
  CUrl url(tag.Get("url"));
  m_request = OpenHttpSocket(url);
  CHttpSocket::HeaderMap headers;
  // Pairs are read from index 0 until the first index that is missing either its key or its value.
  for (int n = 0;; ++n) {
    std::string key = Indexed("header_key", n), value = Indexed("header_value", n);
    if (!tag.Has(key) || !tag.Has(value)) break;
    headers[tag.Get(key)] = tag.Get(value);
  }
  if (tag.Has("filename")) m_request->SetDownloadFile(tag.Get("filename"));
  // For "httppost" the headers go to StartPost, which adds Content-Type before sending.
  if (tag.name == "httppost") {
    StartPost(tag, headers, url.GetRequestPath());
    return false;
  }
  m_request->SetRequestHeaders(std::move(headers));
  // Get returns true when the request could not be queued, and that is reported at once as a bad
  // URL.
  if (m_request->Get(url.GetRequestPath())) Report(kBadUrl, messages::kHttpBadUrl);
  return false;
}

void CKelHttp::StartPost(const CScriptBlock& tag, CHttpSocket::HeaderMap& headers, const std::string& path) {
  std::string form;
  std::vector<CMimeMultiPart> parts;
  bool anyFile = false;
  // Each keyN takes valueN as a form field or, failing that, fileN as a file part read whole. A
  // key with neither is logged and skipped, as is a file that cannot be read; the first missing
  // key index ends the list.
  for (int n = 0; tag.Has(Indexed("key", n)); ++n) {
    const std::string& key = tag.Get(Indexed("key", n));
    std::string valueName = Indexed("value", n), fileName = Indexed("file", n);
    std::string disposition = "Content-Disposition: form-data; name=\"" + key + "\"";
    if (tag.Has(valueName)) {
      if (!form.empty()) form += '&';
      form += key + "=" + tag.Get(valueName);
      parts.emplace_back(disposition, tag.Get(valueName));
    } else if (tag.Has(fileName)) {
      const std::string& file = tag.Get(fileName);
      CFile reader;
      std::vector<char> content;
      bool failed = reader.Open(file);
      if (!failed) {
        std::int32_t size = reader.GetSize();
        content.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        failed = size < 0 || reader.Read(content.data(), static_cast<std::uint32_t>(content.size())) != content.size();
      }
      if (failed) {
        m_script.LogAt(0, tag.line, m_script.Local(FormatNames(messages::kPostFileMissing, {fileName})));
        continue;
      }
      // Only the part after the last backslash is sent as the file name.
      std::size_t slash = file.rfind('\\');
      std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
      parts.emplace_back(disposition + "; filename=\"" + base + "\"", std::move(content), true);
      anyFile = true;
    } else {
      m_script.LogAt(0, tag.line, m_script.Local(FormatNames(messages::kPostPairMissing,
                                                             {Indexed("key", n), valueName, fileName})));
    }
  }
  std::vector<char> body;
  // Any file part makes the whole body multipart; otherwise the pairs are joined as "a=1&b=2" with
  // no escaping.
  if (anyFile) {
    std::string boundary;
    CBinaryStream stream;
    WriteMultiPartBody(boundary, stream, parts);
    body = StreamBytes(stream);
    headers["Content-Type"] = "multipart/form-data; boundary=" + boundary;
  } else {
    body.assign(form.begin(), form.end());
    headers["Content-Type"] = "application/x-www-form-urlencoded";
  }
  m_request->SetRequestHeaders(std::move(headers));
  if (m_request->Post(path, body.data(), body.size())) Report(kBadUrl, messages::kHttpBadUrl);
}

bool CKelHttp::Poll() {
  if (!m_request) return true;
  if (m_script.Variables().GetInt("s.http.cancel") != 0) return true;
  // Queued request bytes, a redirect's request included, go out before any response is read.
  if (m_request->GetQueuedSize() > 0) {
    if (m_request->Flush()) Report(kSendFailed, messages::kHttpSendFailed);
    return false;
  }
  CHttpSocket::Body body;
  if (m_request->ReadResponse(body)) {
    Report(kReceiveFailed, messages::kHttpReceiveFailed);
    return false;
  }
  // Not finished yet, because a finished in-memory body always has data and a finished download
  // always has its size.
  if (!body.data && body.length == 0) return false;
  Report(m_request->GetStatus(), body.data ? std::string_view(body.data.get()) : std::string_view());
  return false;
}

void CKelHttp::Report(int code, std::string_view text) {
  CKelVariables& variables = m_script.Variables();
  if (m_tag.Has("varname_code")) variables.SetInt(m_tag.Get("varname_code"), code);
  // A failure leaves a localised message followed by the failure step and system error in the data
  // variable, for example "(3,0)" for step 3 and error 0.
  if (code < 0) {
    if (m_request->GetFailureStep() == kStepTls && !m_request->GetTlsError().empty()) {
      m_script.LogAt(1, m_tag.line, "[" + m_tag.name + "] " + m_request->GetTlsError());
    }
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "(%d,%d)", m_request->GetFailureStep(), m_request->GetSystemError());
    if (m_tag.Has("varname_data")) variables.SetString(m_tag.Get("varname_data"), m_script.Local(text) + numbers);
  } else if (m_tag.Has("varname_data")) {
    variables.SetString(m_tag.Get("varname_data"), text);
  }
  // The request is dropped and the tag moved out before the handler runs, so the handler can start
  // a new request through Start.
  m_request.reset();
  CScriptBlock tag = std::move(m_tag);
  m_tag = CScriptBlock();
  m_script.RunHandler(tag);
}

}  // namespace virelle
