/*
 * Runs both ends of the debugger channel over one ISharedChannel. The creating side answers
 * through Wait or Poll: it takes the server signal, hands the block to OnRequest and raises the
 * client signal. The opening side writes one message with Write, marks itself awaiting, and holds
 * later messages in m_queue. Poll reads the reply, or gives it up after kReplyTimeoutMs, and then
 * sends the next queued message. Poll also reopens a missing channel at most once per
 * kReopenIntervalMs. All timing uses m_now, which is SteadyMs unless SetClock replaced it.
 */
#include "network/CProcessCommunication.h"

#include <chrono>
#include <cstring>

namespace virelle {

namespace {

std::uint64_t SteadyMs() {
  return std::uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Little-endian: the bytes 0x10, 0x00, 0x00, 0x00 read as 16.
std::uint32_t ReadCount(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The inverse of ReadCount: 300 is written as 0x2C, 0x01, 0x00, 0x00.
void WriteCount(std::uint8_t* p, std::uint32_t n) {
  p[0] = std::uint8_t(n);
  p[1] = std::uint8_t(n >> 8);
  p[2] = std::uint8_t(n >> 16);
  p[3] = std::uint8_t(n >> 24);
}

}  // namespace

// Example: "ab\ncdef" with limit 4 gives "ab\n", then "cdef", which fits whole. A limit of 0
// yields no pieces, because a take of 0 would never shorten the text.
std::vector<std::string_view> SplitLogText(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> pieces;
  if (limit == 0) return pieces;
  while (!text.empty()) {
    std::size_t take = text.size();
    if (take > limit) {
      // The search starts at index limit-1, so a piece that ends with its newline is still at most
      // `limit` bytes long.
      std::size_t lineEnd = text.rfind('\n', limit - 1);
      take = lineEnd == std::string_view::npos ? limit : lineEnd + 1;
    }
    pieces.push_back(text.substr(0, take));
    text.remove_prefix(take);
  }
  return pieces;
}

CProcessCommunication::CProcessCommunication(const std::string& base, std::size_t capacity)
    : m_base(base), m_capacity(capacity), m_now(&SteadyMs) {
  m_channel = capacity != 0 ? CreateSharedChannel(base, capacity) : OpenSharedChannel(base);
  // Only the opening side drains leftover client signals, taking each raised one until none is
  // left.
  if (m_channel && capacity == 0) {
    // A reply left over from an earlier game answers nothing of ours.
    while (m_channel->TryTake(ISharedChannel::kClient)) {
    }
  }
  // Set even when the open succeeded, so that a later reopen waits a full kReopenIntervalMs.
  m_lastOpenAttempt = m_now();
}

CProcessCommunication::~CProcessCommunication() = default;

void CProcessCommunication::OnRequest(std::uint8_t*, std::uint32_t&) {}
void CProcessCommunication::OnReply(const std::uint8_t*, std::uint32_t) {}

bool CProcessCommunication::Send(const void* bytes, std::size_t count) {
  if (!m_channel || IsCreator()) return true;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  const std::size_t max = MaxPayload();
  // The limit is max-1 so that the zero appended to each piece still fits the payload. A trailing
  // zero is removed first so that it is not sent twice. Poll then sends the first piece if no
  // reply is awaited, and its result is the result here.
  if (count > max) {
    // Each piece is a message of its own: text, then the zero byte that ends it.
    std::string_view text(reinterpret_cast<const char*>(p), count);
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    for (std::string_view piece : SplitLogText(text, max - 1)) {
      std::vector<std::uint8_t> message(piece.begin(), piece.end());
      message.push_back(0);
      Enqueue(std::move(message));
    }
    return Poll();
  }
  // Queuing behind an awaited reply or earlier messages keeps them in order; queuing counts as
  // success.
  if (m_awaiting || !m_queue.empty()) {
    Enqueue(std::vector<std::uint8_t>(p, p + count));
    return false;
  }
  return Write(p, count);
}

// The oldest messages are dropped while the total exceeds kMaxQueuedBytes. The newest always
// stays, even when it alone is over the limit.
void CProcessCommunication::Enqueue(std::vector<std::uint8_t> message) {
  m_queuedBytes += message.size();
  m_queue.push_back(std::move(message));
  while (m_queuedBytes > kMaxQueuedBytes && m_queue.size() > 1) {
    m_queuedBytes -= m_queue.front().size();
    m_queue.pop_front();
  }
}

// With no channel, MaxPayload is 0, so any nonzero count is refused. The memcpy is skipped for an
// empty message. m_sentAt starts the reply timeout.
bool CProcessCommunication::Write(const std::uint8_t* bytes, std::size_t count) {
  if (!m_channel || count > MaxPayload()) return true;
  std::uint8_t* block = m_channel->Block();
  WriteCount(block, std::uint32_t(count));
  if (count) std::memcpy(block + 4, bytes, count);
  m_channel->Raise(ISharedChannel::kServer);
  m_awaiting = true;
  m_sentAt = m_now();
  return false;
}

void CProcessCommunication::Reopen() {
  m_lastOpenAttempt = m_now();
  m_channel = OpenSharedChannel(m_base);
  // A reply to a message written to the old objects can no longer be awaited on the new ones.
  m_awaiting = false;
}

bool CProcessCommunication::Poll() {
  // The creating side answers at most one message per call and never waits.
  if (IsCreator()) {
    if (!m_channel) return true;
    if (m_channel->TryTake(ISharedChannel::kServer)) Answer();
    return false;
  }
  const std::uint64_t now = m_now();
  if (!m_channel) {
    // The debugger may start after the game, or come back after dying.
    if (now - m_lastOpenAttempt < kReopenIntervalMs) return true;
    Reopen();
    if (!m_channel) return true;
  }
  if (m_awaiting) {
    if (m_channel->TryTake(ISharedChannel::kClient)) {
      const std::uint8_t* block = m_channel->Block();
      std::uint32_t length = ReadCount(block);
      // The count comes from the other process and is clamped so that OnReply never reads past the
      // block.
      if (length > MaxPayload()) length = std::uint32_t(MaxPayload());
      OnReply(block + 4, length);
      m_awaiting = false;
    } else if (now - m_sentAt > kReplyTimeoutMs) {
      // Never hang on a debugger that died holding the block; when it was
      // replaced by a new one, talk to that one from now on.
      m_awaiting = false;
      if (m_channel->IsOrphaned()) {
        Reopen();
        if (!m_channel) return true;
      }
    }
  }
  // After a reply or a timeout, one queued message goes out. It has already left the queue, so one
  // that Write refuses is lost, and the call returns true.
  if (!m_awaiting && !m_queue.empty()) {
    std::vector<std::uint8_t> message = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedBytes -= message.size();
    if (Write(message.data(), message.size())) return true;
  }
  return false;
}

void CProcessCommunication::Answer() {
  std::uint8_t* block = m_channel->Block();
  std::uint32_t length = ReadCount(block);
  // The count comes from another process: never read or write past the block.
  if (length > MaxPayload()) length = std::uint32_t(MaxPayload());
  OnRequest(block + 4, length);
  // Clamped again because OnRequest may set any reply length.
  if (length > MaxPayload()) length = std::uint32_t(MaxPayload());
  WriteCount(block, length);
  m_channel->Raise(ISharedChannel::kClient);
}

// Only a valid creating side waits, blocking up to `ms` for one message.
bool CProcessCommunication::Wait(int ms) {
  if (!m_channel || !IsCreator()) return true;
  if (m_channel->Take(ISharedChannel::kServer, ms)) Answer();
  return false;
}

}  // namespace virelle
