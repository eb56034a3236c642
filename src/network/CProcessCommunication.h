#pragma once
// The inter-process channel of the debugger link: a shared block carrying one
// message at a time (a 32-bit little-endian byte count, then the payload) and
// its reply. The creating side (capacity not 0, the debugger program) makes the
// objects and answers; the opening side (capacity 0, the engine) sends and
// queues what it cannot send yet. Nothing here ever waits on the other side,
// except Wait(), which the debugger program's loop uses.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "network/ISharedChannel.h"

namespace virelle {

class CProcessCommunication {
 public:
  // A reply awaited longer than this is given up (the debugger died or hangs);
  // the queued messages stay and go to the block in turn.
  static constexpr std::uint64_t kReplyTimeoutMs = 5000;
  // An opening side without usable objects looks for them again this often.
  static constexpr std::uint64_t kReopenIntervalMs = 1000;
  // Queued messages beyond this many bytes push out the oldest ones.
  static constexpr std::size_t kMaxQueuedBytes = std::size_t(64) << 20;

  CProcessCommunication(const std::string& base, std::size_t capacity);
  virtual ~CProcessCommunication();
  CProcessCommunication(const CProcessCommunication&) = delete;
  CProcessCommunication& operator=(const CProcessCommunication&) = delete;

  // Opening side: sends `count` bytes, or queues a copy while a reply is awaited.
  // A message longer than the block's payload is sent as several messages, in
  // order, each holding whole lines where it can and ending in a zero byte.
  // True on failure (not valid, or the creating side).
  bool Send(const void* bytes, std::size_t count);
  // Opening side: reads an arrived reply, then sends the oldest queued message.
  // Creating side: answers a message waiting in the block. True when not valid.
  bool Poll();
  // Creating side: waits up to `ms` for a message and answers it. True when not valid.
  bool Wait(int ms);

  bool IsValid() const { return m_channel != nullptr; }
  bool IsCreator() const { return m_capacity != 0; }
  bool IsAwaitingReply() const { return m_awaiting; }
  std::size_t QueuedMessages() const { return m_queue.size(); }
  // The largest payload one message can carry (the block less its count).
  std::size_t MaxPayload() const { return m_channel ? m_channel->Size() - 4 : 0; }

  // Milliseconds of a monotonic clock (tests drive time themselves).
  void SetClock(std::function<std::uint64_t()> nowMs) { m_now = std::move(nowMs); }

 protected:
  // Creating side: a message arrived; `length` may be changed to the reply's
  // length (written into `data`, at most MaxPayload() bytes).
  virtual void OnRequest(std::uint8_t* data, std::uint32_t& length);
  // Opening side: the reply to the last message.
  virtual void OnReply(const std::uint8_t* data, std::uint32_t length);

 private:
  void Reopen();
  bool Write(const std::uint8_t* bytes, std::size_t count);
  void Enqueue(std::vector<std::uint8_t> message);
  // Creating side, the server signal taken: hands the message to OnRequest and signals the reply.
  void Answer();

  std::string m_base;
  std::size_t m_capacity;
  std::unique_ptr<ISharedChannel> m_channel;
  bool m_awaiting = false;
  std::uint64_t m_sentAt = 0;
  std::uint64_t m_lastOpenAttempt = 0;
  std::deque<std::vector<std::uint8_t>> m_queue;
  std::size_t m_queuedBytes = 0;
  std::function<std::uint64_t()> m_now;
};

// Cuts a log text (without its terminating zero) into pieces of at most `limit`
// bytes, at line ends where a line fits, at `limit` bytes otherwise.
std::vector<std::string_view> SplitLogText(std::string_view text, std::size_t limit);

}  // namespace virelle
