#include "network/CDebugLink.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "network/DebugLinkMessages.h"
#include "system/CDynamicVariables.h"

namespace virelle {

CDebugLink::CDebugLink(Report report, std::string channelName)
    : m_report(std::move(report)), m_channelName(std::move(channelName)) {}

CDebugLink::~CDebugLink() = default;

void CDebugLink::Open(int mode) {
  if (mode == 2 && !m_channel) m_channel = std::make_unique<CProcessCommunication>(m_channelName, 0);
  if (mode == 3) {
    if (!m_actors) m_actors = std::make_unique<CActorFactory>();
    if (!m_endpoint) {
      // Never on every interface: what connects gets its bytes echoed, nothing more, but only locally.
      m_port = CDynamicVariables::GetInstance().GetInt("ini.DebugPort");
      if (m_port < 0 || m_port > 65535) {
        EndpointFailed();
        return;
      }
      m_endpoint = std::make_unique<CServerSocket>(m_actors.get(), std::uint16_t(m_port), "127.0.0.1");
    }
  }
}

void CDebugLink::EndpointFailed() {
  if (m_endpointGivenUp) return;
  m_endpointGivenUp = true;
  if (!m_report) return;
  char text[256];
  std::snprintf(text, sizeof text, messages::kDebugPortUnavailable, unsigned(m_port));
  m_report(1, text);
}

void CDebugLink::ServeLog(const std::string& text) {
  if (!m_channel) return;
  if (!text.empty()) {
    // The message is the text and one zero byte; without a debugger it is dropped.
    m_channel->Send(text.c_str(), text.size() + 1);
  }
  m_channel->Poll();
}

void CDebugLink::ServeEndpoint() {
  if (!m_endpoint || m_endpointGivenUp) return;
  // A pass that began and ended without a listening socket could not bind or listen.
  const bool wasListening = m_endpoint->IsListening();
  if (m_endpoint->Poll() && !wasListening && !m_endpoint->IsListening()) EndpointFailed();
}

void CDebugLink::Finish(const std::string& text) {
  if (!m_channel || !m_channel->IsValid()) return;
  if (!text.empty()) m_channel->Send(text.c_str(), text.size() + 1);
  // The game is closing: give a debugger that answers the time to take what is
  // still queued, and stop at once when it has not answered for a while.
  auto lastProgress = std::chrono::steady_clock::now();
  std::size_t left = m_channel->QueuedMessages() + (m_channel->IsAwaitingReply() ? 1 : 0);
  while (left != 0 && m_channel->IsValid()) {
    m_channel->Poll();
    std::size_t now = m_channel->QueuedMessages() + (m_channel->IsAwaitingReply() ? 1 : 0);
    if (now < left) lastProgress = std::chrono::steady_clock::now();
    left = now;
    if (std::chrono::steady_clock::now() - lastProgress > std::chrono::milliseconds(kFinishPatienceMs)) break;
    if (left != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace virelle
