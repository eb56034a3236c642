/*
 * Carries out one unison transfer. A mode=info request asks the server for its time for the file,
 * which is compared with the local file's update time in the save data folder. A newer server copy
 * is fetched with mode=down, and a newer local copy is posted as multipart form data. Each request
 * runs to its end through Transfer. A failure yields a fixed message, converted to the game's
 * character set by Local, or the server's own text after "NG". Run puts the current folder back
 * afterwards, because Synchronise changes it.
 */
#include "network/CUnison.h"

#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "encoding/LocalText.h"
#include "file/CFile.h"
#include "file/FileSystem.h"
#include "network/CKelHttp.h"
#include "network/CMimeMultiPart.h"
#include "network/CUrl.h"
#include "network/NetworkMessages.h"
#include "system/CDynamicVariables.h"
#include "variable/TextCodec.h"

namespace virelle {

namespace {

// Gives at least one field: "OK,123" gives {"OK","123"}, "" gives {""}, and "a,,b" gives
// {"a","","b"}. A trailing comma adds an empty last field.
std::vector<std::string> SplitAtComma(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// Drives one request to its end with 1 ms pauses. True on failure; a server
// that moves no byte for `stallLimit` fails too.
bool Transfer(CHttpSocket& socket, CHttpSocket::Body& body, std::chrono::milliseconds stallLimit) {
  using Clock = std::chrono::steady_clock;
  // Progress means a change in GetTransferred, counting both directions, and each change restarts
  // the stall clock. For example, with a limit of 30000 ms, a request fails once 30 s pass with no
  // byte moved.
  auto lastProgress = Clock::now();
  std::uint64_t moved = socket.GetTransferred();
  while (true) {
    if (socket.GetQueuedSize() > 0) {
      if (socket.Flush()) return true;
    } else {
      if (socket.ReadResponse(body)) return true;
      // The first read that yields data or a nonzero length ends the transfer successfully.
      if (body.data || body.length > 0) return false;
    }
    if (socket.GetTransferred() != moved) {
      moved = socket.GetTransferred();
      lastProgress = Clock::now();
    } else if (Clock::now() - lastProgress > stallLimit) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

std::string CUnison::Local(std::string_view utf8) const { return LocalText(utf8, m_charset); }

std::string CUnison::Run(const Request& request) {
  CDynamicVariables& vars = CDynamicVariables::GetInstance();
  // Read before Synchronise changes the current folder, so that every return path restores the
  // same folder.
  std::string game = vars.GetString("GameDataPath");
  std::string result = Synchronise(request);
  SetCurrentFolder(game);
  return result;
}

std::string CUnison::Synchronise(const Request& request) {
  // Only the part after the last backslash goes to the server: "sub\\save1.dat" is sent as
  // "save1.dat". The query starts with "&" because it follows "?mode=...".
  std::size_t slash = request.file.rfind('\\');
  std::string name = slash == std::string::npos ? request.file : request.file.substr(slash + 1);
  std::string query = "&appname=" + UrlEncode(request.appname) + "&id=" + UrlEncode(request.id) +
                      "&pass=" + UrlEncode(request.pass) + "&filename=" + UrlEncode(name);

  // info
  CHttpSocket::Body body;
  {
    // The braces end the info socket's life before the body is parsed.
    CUrl url(request.server + "?mode=info" + query);
    auto socket = OpenHttpSocket(url);
    if (socket->Get(url.GetRequestPath())) return Local(messages::kUnisonConnect);
    if (Transfer(*socket, body, m_stallLimit)) return Local(messages::kUnisonTraffic);
  }
  // A null body becomes "", which splits to {""} and leads to kUnisonBadInfo.
  std::vector<std::string> fields = SplitAtComma(body.data ? std::string(body.data.get()) : std::string());
  std::time_t serverTime = 0;
  // The server's text after "NG" is returned as it is, without conversion through Local.
  if (fields.size() >= 2 && fields[0] == "NG") return fields[1];
  if (fields.size() >= 2 && fields[0] == "OK") {
    // strtoll reads leading digits, so text that is not a number gives time 0.
    serverTime = static_cast<std::time_t>(std::strtoll(fields[1].c_str(), nullptr, 10));
  } else {
    return Local(messages::kUnisonBadInfo);
  }

  CDynamicVariables& vars = CDynamicVariables::GetInstance();
  // Makes request.file resolve against the save data folder. Run restores the folder afterwards.
  SetCurrentFolder(vars.GetString("SaveDataPath"));
  std::time_t localTime = GetFileUpdateTime(request.file);

  // The server copy is newer, so it is written straight to request.file. Once the transfer ends,
  // the result is success; the body is not checked.
  if (localTime < serverTime) {
    CUrl url(request.server + "?mode=down" + query);
    auto socket = OpenHttpSocket(url);
    socket->SetDownloadFile(request.file);
    if (socket->Get(url.GetRequestPath())) return Local(messages::kUnisonConnect);
    if (Transfer(*socket, body, m_stallLimit)) return Local(messages::kUnisonTraffic);
    return {};
  }
  // The local copy is newer. Equal times skip both branches and give an empty result.
  if (localTime > serverTime) {
    CFile reader;
    std::vector<char> content;
    bool failed = reader.Open(request.file);
    if (!failed) {
      std::int32_t size = reader.GetSize();
      // A negative size leaves the content empty and counts as a failure, as does a short read.
      content.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
      failed = size < 0 || reader.Read(content.data(), static_cast<std::uint32_t>(content.size())) != content.size();
    }
    if (failed) return Local(messages::kUnisonOpenFailed);
    char time[32];
    // The local time is sent as decimal seconds.
    std::snprintf(time, sizeof time, "%ld", static_cast<long>(localTime));
    const std::string head = "Content-Disposition: form-data; name=\"";
    std::vector<CMimeMultiPart> parts;
    parts.emplace_back(head + "mode\"", "up");
    parts.emplace_back(head + "appname\"", request.appname);
    parts.emplace_back(head + "id\"", request.id);
    parts.emplace_back(head + "pass\"", request.pass);
    parts.emplace_back(head + "filename\"", name);
    parts.emplace_back(head + "filetime\"", time);
    // The file part's filename is request.file as given, backslashes included, with an extra
    // Content-Type line.
    parts.emplace_back(head + "file\"; filename=\"" + request.file + "\"\r\nContent-Type: application/octet-stream",
                       std::move(content), true);
    std::string boundary;
    CBinaryStream stream;
    WriteMultiPartBody(boundary, stream, parts);
    std::vector<char> bytes = StreamBytes(stream);
    // Posted to the bare server URL, because mode=up travels as a form field.
    CUrl url(request.server);
    auto socket = OpenHttpSocket(url);
    socket->SetRequestHeaders({{"Content-Type", "multipart/form-data; boundary=" + boundary}});
    if (socket->Post(url.GetRequestPath(), bytes.data(), bytes.size())) return Local(messages::kUnisonConnect);
    if (Transfer(*socket, body, m_stallLimit)) return Local(messages::kUnisonTraffic);
    fields = SplitAtComma(body.data ? std::string(body.data.get()) : std::string());
    if (fields.size() >= 2 && fields[0] == "NG") return fields[1];
    // SplitAtComma always yields at least one field, so fields[0] exists. "OK" alone counts as
    // success.
    if (fields[0] != "OK") return Local(messages::kUnisonBadUpload);
  }
  return {};
}

}  // namespace virelle
