#pragma once
// The backlog as the interpreter sees it: the "writebacklog" and "backlog" tags,
// the backlog queries of the var tag, and the viewer that backlog mode opens,
// scrolls and closes.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "interpreter/IScriptServices.h"

namespace virelle {

class CMainScript;
class CTextSystem;
class CMessageLayer;

class CBacklogHost : public IBacklogHost, public std::enable_shared_from_this<CBacklogHost> {
 public:
  CBacklogHost(CMainScript& script, CTextSystem& text) : script_(script), text_(text) {}

  // Installs the tags and queries, and the backlog's replay hooks.
  void Register();

  // IBacklogHost
  bool Open(const std::string& layer) override;
  bool Scroll(bool up) override;
  void Close() override;
  std::set<std::string> HiddenLayers() override { return hidden_; }
  std::string DisplayLayer() override;

  void Reset() override;

 private:
  // Runs `f` with the viewed message layer as the current one, so that the
  // message tags replayed by the backlog draw into it.
  template <typename F>
  auto OnViewedLayer(F&& f);

  CMainScript& script_;
  CTextSystem& text_;
  std::set<std::string> hidden_;
  std::map<std::string, std::string> displayLayers_;  // message layer id -> layer id
  std::string viewed_;
};

// Creates the backlog host and installs it; hand it to the interpreter's services.
std::shared_ptr<CBacklogHost> RegisterBacklogTags(CMainScript& script, CTextSystem& text);

}  // namespace virelle
