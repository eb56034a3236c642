// Client and server sockets against each other on the loopback address.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "network/CClientSocket.h"
#include "network/CServerSocket.h"

namespace virelle {
namespace {

// Hands Send a freshly allocated copy of the text with no terminating zero, so the length argument
// alone says how many bytes go out; for example, "echo" gives 4 bytes.
std::unique_ptr<char[]> Bytes(const std::string& text) {
  auto buffer = std::make_unique<char[]>(text.size());
  std::memcpy(buffer.get(), text.data(), text.size());
  return buffer;
}

// Polls both ends until `done` or about two seconds passed.
template <typename Done>
bool PollUntil(CServerSocket& server, CClientSocket& client, Done done) {
  // Runs 2000 rounds with a 1 ms sleep each, which is about two seconds plus the polling time. The
  // server is polled first in each round, so it accepts, reads and echoes before the client
  // flushes or checks `done`.
  for (int i = 0; i < 2000; ++i) {
    server.Poll();
    // Flush is only attempted while bytes are queued. A true result means failure, so the helper
    // stops at once and returns false instead of waiting out the two seconds.
    if (client.GetQueuedSize() > 0 && client.Flush()) return false;
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Collects echoed bytes until at least `want` have arrived or the client has dropped to
// kNotConnected. With want 100 and a reply of "bye", only the disconnect can end the loop.
std::string ReceiveSome(CClientSocket& client, CServerSocket& server, std::size_t want) {
  std::string got;
  PollUntil(server, client, [&] {
    CClientSocket::Buffer buffer;
    // Receive returns false on success. A null `data` means nothing arrived in this round, so
    // nothing is appended. Reading is only tried while the client is connected.
    if (client.GetState() == CClientSocket::kConnected && !client.Receive(buffer) && buffer.data) {
      // Each received buffer must carry a zero byte just past `length`, so its data can also be
      // used as a C string.
      EXPECT_EQ(buffer.data[buffer.length], 0);
      got.append(buffer.data.get(), buffer.length);
    }
    return got.size() >= want || client.GetState() == CClientSocket::kNotConnected;
  });
  return got;
}

TEST(ServerSocket, EchoesWhatItReceivesOnLoopbackOnly) {
  CActorFactory factory;
  // Port 0 lets the system pick a free port. The listener only opens in the first Poll, so
  // IsListening and GetPort are checked after it.
  CServerSocket server(&factory, 0, "127.0.0.1");
  EXPECT_FALSE(server.Poll());
  ASSERT_TRUE(server.IsListening());
  ASSERT_NE(server.GetPort(), 0);

  CClientSocket client("127.0.0.1", server.GetPort());
  client.SetNonBlocking(true);
  // Both sends are queued while the non-blocking connect may still be pending. The echo must
  // return them joined and in order, giving "hello, echo" (7 + 4 = 11 bytes).
  EXPECT_FALSE(client.Send(Bytes("hello, "), 7));
  EXPECT_FALSE(client.Send(Bytes("echo"), 4));
  EXPECT_EQ(ReceiveSome(client, server, 11), "hello, echo");
  EXPECT_EQ(server.GetConnectionCount(), 1u);

  // Closing the client ends the connection on the server's side.
  client.Close();
  // The server only notices the close when it next polls, so the count is waited for rather than
  // checked at once.
  EXPECT_TRUE(PollUntil(server, client, [&] { return server.GetConnectionCount() == 0; }));
}

// Replies "bye" to every read and marks itself finished once a '!' arrives. IsFinished also waits
// for HasQueued to be false, so "bye" is fully written before the server closes the connection.
class CQuitActor : public CActor {
 public:
  using CActor::CActor;
  bool OnReceive(const char* bytes, std::size_t count) override {
    Queue("bye", 3);
    m_finished = std::string(bytes, count).find('!') != std::string::npos;
    return false;
  }
  bool IsFinished() override { return m_finished && !HasQueued(); }

 private:
  bool m_finished = false;
};

class CQuitFactory : public CActorFactory {
 public:
  // Records each peer address the server passes in, so the test can check that the accepted
  // connection came from 127.0.0.1.
  std::unique_ptr<CActor> Create(int socket, const std::string& peer) override {
    peers.push_back(peer);
    return std::make_unique<CQuitActor>(socket, peer);
  }
  std::vector<std::string> peers;
};

TEST(ServerSocket, FinishedActorClosesItsConnection) {
  CQuitFactory factory;
  CServerSocket server(&factory, 0, "127.0.0.1");
  server.Poll();
  CClientSocket client("127.0.0.1", server.GetPort());
  client.SetNonBlocking(true);
  client.Send(Bytes("go!"), 3);
  // Asking for 100 bytes cannot be met by "bye". ReceiveSome therefore ends only through the
  // disconnect, which shows that the finished actor's connection was closed after its reply was
  // sent.
  EXPECT_EQ(ReceiveSome(client, server, 100), "bye");
  EXPECT_EQ(client.GetState(), CClientSocket::kNotConnected);
  ASSERT_EQ(factory.peers.size(), 1u);
  EXPECT_EQ(factory.peers[0], "127.0.0.1");
}

TEST(ServerSocket, RefusesAnAddressItCannotBindAndTriesAgainLater) {
  CActorFactory factory;
  CServerSocket taken(&factory, 0, "127.0.0.1");
  taken.Poll();
  // Reuses the port that `taken` is already listening on. Poll returns true here because the bind
  // fails, and the server stays not listening.
  CServerSocket second(&factory, taken.GetPort(), "127.0.0.1");
  // SO_REUSEADDR does not let two listeners share a port on Linux.
  EXPECT_TRUE(second.Poll());
  EXPECT_FALSE(second.IsListening());
  // An address that cannot be parsed also makes Poll report failure.
  CServerSocket bad(&factory, 0, "not-an-address");
  EXPECT_TRUE(bad.Poll());
}

TEST(ClientSocket, FailureStepsAndSystemErrors) {
  {
    // Longer than any host name may be: refused before any query leaves.
    CClientSocket client(std::string(254, 'a'), 80);
    client.SetNonBlocking(true);
    EXPECT_TRUE(client.Send(Bytes("x"), 1));
    EXPECT_EQ(client.GetFailureStep(), kStepResolve);
    // Even though no query was sent, a nonzero system error is still recorded for the resolve
    // step.
    EXPECT_NE(client.GetSystemError(), 0);
  }
  {
    // An empty host fails at the same resolve step.
    CClientSocket client("", 80);
    EXPECT_TRUE(client.Send(Bytes("x"), 1));
    EXPECT_EQ(client.GetFailureStep(), kStepResolve);
  }
  {
    CClientSocket client("127.0.0.1", 80);
    CClientSocket::Buffer buffer;
    // Receiving on a client that never connected fails with its own step and leaves the system
    // error at 0.
    EXPECT_TRUE(client.Receive(buffer));
    EXPECT_EQ(client.GetFailureStep(), kStepNotConnected);
    EXPECT_EQ(client.GetSystemError(), 0);
  }
  {
    // A port nobody listens on any more: the connection is refused.
    std::uint16_t port;
    {
      CActorFactory factory;
      CServerSocket gone(&factory, 0, "127.0.0.1");
      gone.Poll();
      // The server is destroyed when this scope ends, which frees the port before the client tries
      // it.
      port = gone.GetPort();
    }
    CClientSocket client("127.0.0.1", port);
    client.SetNonBlocking(true);
    // The refusal can be reported by the first Send or only by a later Flush once the connect
    // completes. The loop gives it about one second.
    bool failed = client.Send(Bytes("x"), 1);
    for (int i = 0; i < 1000 && !failed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      failed = client.Flush();
    }
    EXPECT_TRUE(failed);
    // Either step is accepted, because the refusal may be seen while the non-blocking connect is
    // still pending or during the connect call itself.
    EXPECT_TRUE(client.GetFailureStep() == kStepPending || client.GetFailureStep() == kStepConnect);
    EXPECT_EQ(client.GetSystemError(), ECONNREFUSED);
    EXPECT_EQ(client.GetState(), CClientSocket::kNotConnected);
  }
}

}  // namespace
}  // namespace virelle
