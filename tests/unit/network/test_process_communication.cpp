#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChannelNames.h"
#include "network/CProcessCommunication.h"

using namespace virelle;

namespace {

// The debugger's side: keeps every message and answers with an empty reply.
class CCollector : public CProcessCommunication {
 public:
  CCollector(const std::string& base, std::size_t size) : CProcessCommunication(base, size) {}
  std::vector<std::string> messages;

 protected:
  void OnRequest(std::uint8_t* data, std::uint32_t& length) override {
    messages.emplace_back(reinterpret_cast<const char*>(data), length);
    length = 0;
  }
};

class CEngineSide : public CProcessCommunication {
 public:
  explicit CEngineSide(const std::string& base) : CProcessCommunication(base, 0) {
    SetClock([this] { return now; });
  }
  std::uint64_t now = 0;
  int replies = 0;

 protected:
  void OnReply(const std::uint8_t*, std::uint32_t) override { ++replies; }
};

bool SendText(CProcessCommunication& c, const std::string& text) { return c.Send(text.c_str(), text.size() + 1); }

std::string Z(const std::string& s) { return s + '\0'; }

}  // namespace

TEST(ProcessCommunication, NoDebuggerMeansNotValidAndSendsFail) {
  CEngineSide engine(test::UniqueChannelName());
  EXPECT_FALSE(engine.IsValid());
  EXPECT_TRUE(SendText(engine, "a\n"));
  EXPECT_TRUE(engine.Poll());
}

TEST(ProcessCommunication, MessagesWaitInOrderUntilTheReplyArrives) {
  const std::string name = test::UniqueChannelName();
  CCollector debugger(name, 4096);
  ASSERT_TRUE(debugger.IsValid());
  CEngineSide engine(name);
  ASSERT_TRUE(engine.IsValid());
  EXPECT_TRUE(debugger.Send("x", 1));  // only the opening side sends

  EXPECT_FALSE(SendText(engine, "frame 1\n"));
  EXPECT_TRUE(engine.IsAwaitingReply());
  EXPECT_FALSE(SendText(engine, "frame 2\n"));
  EXPECT_FALSE(SendText(engine, "frame 3\n"));
  EXPECT_EQ(engine.QueuedMessages(), 2u);
  EXPECT_FALSE(engine.Poll());  // no reply yet: nothing moves
  EXPECT_EQ(engine.QueuedMessages(), 2u);

  // Each poll after a reply puts the next message into the block.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(debugger.Poll());
    EXPECT_EQ(debugger.messages.size(), std::size_t(i + 1));
    EXPECT_FALSE(engine.Poll());
    EXPECT_EQ(engine.replies, i + 1);
  }
  const std::vector<std::string> expected = {Z("frame 1\n"), Z("frame 2\n"), Z("frame 3\n")};
  EXPECT_EQ(debugger.messages, expected);
  EXPECT_FALSE(engine.IsAwaitingReply());
  EXPECT_EQ(engine.QueuedMessages(), 0u);
}

// The block holds 64 bytes: a count and 60 bytes of payload.
TEST(ProcessCommunication, LongTextGoesAsSeveralMessagesWithinTheBlock) {
  const std::string name = test::UniqueChannelName();
  CCollector debugger(name, 64);
  CEngineSide engine(name);
  ASSERT_EQ(engine.MaxPayload(), 60u);
  std::string text;
  for (int i = 0; i < 6; ++i) text += "line " + std::to_string(i) + " of a frame's log\n";
  text += std::string(150, 'L') + "\n";  // one line longer than the block
  text += "last\n";
  EXPECT_FALSE(SendText(engine, text));
  for (int i = 0; i < 50 && (engine.IsAwaitingReply() || engine.QueuedMessages()); ++i) {
    debugger.Poll();
    engine.Poll();
  }
  ASSERT_GT(debugger.messages.size(), 3u);
  std::string joined;
  for (const std::string& m : debugger.messages) {
    EXPECT_LE(m.size(), 60u);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), '\0');
    joined += m.substr(0, m.size() - 1);
  }
  EXPECT_EQ(joined, text);
  // Lines that fit are never cut: every message but the long line's ends at a line end.
  EXPECT_EQ(debugger.messages[0].substr(debugger.messages[0].size() - 2), Z("\n"));
}

TEST(ProcessCommunication, AReplyNotComingIsGivenUpAfterFiveSecondsKeepingTheQueue) {
  const std::string name = test::UniqueChannelName();
  CCollector debugger(name, 4096);
  CEngineSide engine(name);
  SendText(engine, "one\n");
  SendText(engine, "two\n");
  engine.now += CProcessCommunication::kReplyTimeoutMs;
  EXPECT_FALSE(engine.Poll());
  EXPECT_EQ(engine.QueuedMessages(), 1u);  // still waiting: exactly five seconds
  engine.now += 1;
  EXPECT_FALSE(engine.Poll());
  EXPECT_EQ(engine.QueuedMessages(), 0u);  // given up: "two" went into the block
  EXPECT_TRUE(engine.IsAwaitingReply());
  debugger.Poll();
  ASSERT_FALSE(debugger.messages.empty());
  EXPECT_EQ(debugger.messages.back(), Z("two\n"));
}

TEST(ProcessCommunication, ANewDebuggerReplacesStaleObjectsAndTheGameFollowsIt) {
  const std::string name = test::UniqueChannelName();
  auto first = std::make_unique<CCollector>(name, 4096);
  CEngineSide engine(name);
  SendText(engine, "to the first\n");
  // The first debugger hangs; a second one starts under the same names.
  CCollector second(name, 4096);
  ASSERT_TRUE(second.IsValid());
  first.reset();  // its exit must not remove the second one's objects
  engine.now += CProcessCommunication::kReplyTimeoutMs + 1;
  EXPECT_FALSE(engine.Poll());
  EXPECT_TRUE(engine.IsValid());
  EXPECT_FALSE(SendText(engine, "to the second\n"));
  second.Poll();
  ASSERT_EQ(second.messages.size(), 1u);
  EXPECT_EQ(second.messages[0], Z("to the second\n"));

  // A game started later finds the objects of the running debugger.
  CEngineSide late(name);
  EXPECT_TRUE(late.IsValid());
}

TEST(ProcessCommunication, AGameStartedBeforeItsDebuggerAttachesLater) {
  const std::string name = test::UniqueChannelName();
  CEngineSide engine(name);
  EXPECT_TRUE(engine.Poll());
  CCollector debugger(name, 4096);
  engine.now += CProcessCommunication::kReopenIntervalMs;
  EXPECT_FALSE(engine.Poll());
  EXPECT_FALSE(SendText(engine, "hello\n"));
  debugger.Poll();
  ASSERT_EQ(debugger.messages.size(), 1u);
}

TEST(ProcessCommunication, ACountFromTheOtherSideIsBoundedByTheBlock) {
  // A hostile or broken peer claims more bytes than the block has.
  const std::string name = test::UniqueChannelName();
  CCollector debugger(name, 64);
  CEngineSide engine(name);
  SendText(engine, "x\n");
  auto peer = OpenSharedChannel(name);
  ASSERT_TRUE(peer);
  std::uint8_t* block = peer->Block();
  block[0] = block[1] = block[2] = block[3] = 0xff;
  debugger.Poll();
  ASSERT_EQ(debugger.messages.size(), 1u);
  EXPECT_EQ(debugger.messages[0].size(), 60u);
}

TEST(ProcessCommunication, SplitLogTextCutsAtLineEndsWhereLinesFit) {
  struct SCase {
    std::string text;
    std::size_t limit;
    std::vector<std::string> pieces;
  };
  const std::vector<SCase> cases = {
      {"", 4, {}},
      {"ab\ncd\n", 6, {"ab\ncd\n"}},
      {"ab\ncd\n", 5, {"ab\n", "cd\n"}},
      {"abcdefg\n", 3, {"abc", "def", "g\n"}},
      {"a\nbcdefg", 4, {"a\n", "bcde", "fg"}},
  };
  for (const SCase& c : cases) {
    std::vector<std::string> got;
    for (std::string_view p : SplitLogText(c.text, c.limit)) got.emplace_back(p);
    EXPECT_EQ(got, c.pieces) << c.text << " / " << c.limit;
  }
}
