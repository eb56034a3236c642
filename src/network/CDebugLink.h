#pragma once
// The engine's end of the debugger link: the channel to a debugger program in
// log mode 2 and the echo endpoint of log mode 3, served in the frame step.
// The endpoint listens on 127.0.0.1 only, at "ini.DebugPort" ("DEBUGPORT" of
// [SYSTEM]); when it cannot listen, that is reported once and it is given up.
#include <functional>
#include <memory>
#include <string>

#include "interpreter/IScriptServices.h"
#include "network/CActor.h"
#include "network/CProcessCommunication.h"
#include "network/CServerSocket.h"

namespace virelle {

class CDebugLink : public IDebugLink {
 public:
  static constexpr const char* kChannelName = "Virelle_Debug";
  // How long the closing game waits for a debugger that stopped answering.
  static constexpr int kFinishPatienceMs = 1000;

  // `report` receives the link's own failures (level, text in UTF-8), once each.
  using Report = std::function<void(int level, const std::string& text)>;
  explicit CDebugLink(Report report = {}, std::string channelName = kChannelName);
  ~CDebugLink() override;

  void Open(int mode) override;
  void ServeLog(const std::string& text) override;
  void ServeEndpoint() override;
  void Finish(const std::string& text) override;

  CProcessCommunication* Channel() { return m_channel.get(); }
  CServerSocket* Endpoint() { return m_endpoint.get(); }

 private:
  // Reports, once, that the endpoint cannot listen; it is not tried again.
  void EndpointFailed();

  Report m_report;
  std::string m_channelName;
  std::unique_ptr<CProcessCommunication> m_channel;
  std::unique_ptr<CActorFactory> m_actors;  // echoing actors
  std::unique_ptr<CServerSocket> m_endpoint;
  int m_port = 0;
  bool m_endpointGivenUp = false;
};

}  // namespace virelle
