#pragma once
// An in-process HTTP peer for the client tests: a CServerSocket whose actors
// answer each request with scripted pieces, one piece per round, so that every
// receive of the client sees exactly one piece.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "network/CHttpSocket.h"
#include "network/CServerSocket.h"

namespace virelle::testing {

struct ScriptedReply {
  std::vector<std::string> pieces;
  bool closeAfter = false;  // close the connection once every piece is sent
};

class CScriptedActor : public CActor {
 public:
  CScriptedActor(int socket, std::string peer, std::function<ScriptedReply(const std::string&)> answer,
                 std::vector<std::string>* requests, std::vector<CScriptedActor*>* live)
      : CActor(socket, std::move(peer)), m_answer(std::move(answer)), m_requests(requests), m_live(live) {
    m_live->push_back(this);
  }
  ~CScriptedActor() override { std::erase(*m_live, this); }

  bool OnReceive(const char* bytes, std::size_t count) override {
    m_request.append(bytes, count);
    std::size_t end = m_request.find("\r\n\r\n");
    if (end == std::string::npos || m_answered) return false;
    std::size_t length = 0;
    std::size_t cl = m_request.find("Content-Length: ");
    if (cl != std::string::npos && cl < end) length = std::stoul(m_request.substr(cl + 16));
    if (m_request.size() < end + 4 + length) return false;
    m_requests->push_back(m_request);
    m_reply = m_answer(m_request);
    m_answered = true;
    return false;
  }
  bool IsFinished() override { return m_answered && m_reply.closeAfter && m_next >= m_reply.pieces.size() && !HasQueued(); }

  // Queues the next piece; false when none is left.
  bool Release() {
    if (!m_answered || m_next >= m_reply.pieces.size()) return false;
    const std::string& piece = m_reply.pieces[m_next++];
    Queue(piece.data(), piece.size());
    return true;
  }

 private:
  std::function<ScriptedReply(const std::string&)> m_answer;
  std::vector<std::string>* m_requests;
  std::vector<CScriptedActor*>* m_live;
  std::string m_request;
  bool m_answered = false;
  ScriptedReply m_reply;
  std::size_t m_next = 0;
};

class CScriptedServer : public CActorFactory {
 public:
  explicit CScriptedServer(std::function<ScriptedReply(const std::string&)> answer)
      : m_answer(std::move(answer)), m_server(this, 0, "127.0.0.1") {
    m_server.Poll();
  }
  std::unique_ptr<CActor> Create(int socket, const std::string& peer) override {
    return std::make_unique<CScriptedActor>(socket, peer, m_answer, &requests, &m_actors);
  }
  std::uint16_t Port() const { return m_server.GetPort(); }

  struct Outcome {
    bool failed = false;
    bool complete = false;
    CHttpSocket::Body body;
  };

  // Drives the client until its response completes or fails (or rounds run out).
  Outcome Run(CHttpSocket& client, int rounds = 3000) {
    Outcome out;
    for (int i = 0; i < rounds; ++i) {
      m_server.Poll();
      if (client.GetQueuedSize() > 0) {
        if (client.Flush()) {
          out.failed = true;
          return out;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      // One piece out, all of it in the kernel, then one receive.
      bool released = false;
      for (CScriptedActor* a : Live()) released = a->Release() || released;
      for (int k = 0; k < 50; ++k) {
        m_server.Poll();
        bool pending = false;
        for (CScriptedActor* a : Live()) pending = pending || a->HasQueued();
        if (!pending) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(released ? 500 : 100));
      if (client.ReadResponse(out.body)) {
        out.failed = true;
        return out;
      }
      if (out.body.data || out.body.length > 0) {
        out.complete = true;
        return out;
      }
    }
    return out;
  }

  std::vector<std::string> requests;

 private:
  // Actors of connections the server still holds.
  const std::vector<CScriptedActor*>& Live() const { return m_actors; }

  std::function<ScriptedReply(const std::string&)> m_answer;
  std::vector<CScriptedActor*> m_actors;
  CServerSocket m_server;
};

}  // namespace virelle::testing
