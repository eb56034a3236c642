/*
 * Registers the network tags on the script's tag table. "httpget" and "httppost" share one
 * handler, which starts a request on the CKelHttp host. "unison" runs a CUnison transfer to its
 * end, and "file" deletes its target when command is "delete". Every handler returns false.
 */
#include "network/NetworkTags.h"

#include "file/FileSystem.h"
#include "interpreter/CMainScript.h"
#include "network/CUnison.h"
#include "variable/CKelVariables.h"

namespace virelle {

std::shared_ptr<CKelHttp> RegisterNetworkTags(CMainScript& script) {
  auto http = std::make_shared<CKelHttp>(script);
  // Handlers hold only a weak pointer, so the table does not keep the host alive. Once the
  // returned pointer is released, the HTTP tags do nothing.
  std::weak_ptr<CKelHttp> weak = http;
  CTagTable& tags = script.Tags();
  auto request = [weak](CMainScript& s, const CScriptBlock& tag, bool) {
    auto http = weak.lock();
    if (!http) return false;
    s.SetState(CMainScript::kHttp);
    s.Variables().SetInt("s.http.cancel", 0);
    // A request still in place (its wait was cancelled) resumes instead.
    http->Start(tag);
    return false;
  };
  tags.Register("httpget", request);
  tags.Register("httppost", request);
  tags.Register("unison", [](CMainScript& s, const CScriptBlock& tag, bool) {
    CUnison::Request r{tag.Get("file"), tag.Get("server"), tag.Get("appname"), tag.Get("id"), tag.Get("pass")};
    // Uses the default stall limit and blocks the interpreter until the transfer ends.
    std::string result = CUnison(s.Charset()).Run(r);
    // s.result is written only when there is a message; success leaves it unchanged.
    if (!result.empty()) {
      s.LogAt(1, tag.line, "[" + tag.name + "] " + result);
      s.Variables().SetString("s.result", result);
    }
    return false;
  });
  tags.Register("file", [](CMainScript&, const CScriptBlock& tag, bool) {
    if (tag.Get("command") == "delete") RemoveFile(tag.Get("target"));
    return false;
  });
  return http;
}

}  // namespace virelle
