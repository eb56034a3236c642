#pragma once
// A growable write buffer made of chunks, and a sequential reader over one
// contiguous block. Values pass through as raw little-endian machine words; the
// stream adds no framing of its own.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

namespace virelle {

class CBinaryStream {
 public:
  // One block of bytes; frees them on destruction only when it owns them.
  class CMemoryInfo {
   public:
    explicit CMemoryInfo(std::uint32_t size);                // owned, uninitialised
    CMemoryInfo(const std::uint8_t* data, std::uint32_t size);  // over foreign memory
    CMemoryInfo(const CMemoryInfo& other);                   // non-owning copy of pointer and size
    CMemoryInfo& operator=(const CMemoryInfo&) = delete;
    virtual ~CMemoryInfo();

    std::uint32_t size;
    std::uint8_t* data;
    bool owned;
  };

  CBinaryStream() = default;
  CBinaryStream(const CBinaryStream&) = delete;
  CBinaryStream& operator=(const CBinaryStream&) = delete;
  virtual ~CBinaryStream() = default;

  // Appends `count` bytes at the end; the position grows by `count`.
  void Write(const void* data, std::uint32_t count);
  // Moves every chunk of `other` behind this stream's chunks (or before them when
  // `front`); `other` is left empty. Nothing happens when either side holds no chunks.
  void Append(CBinaryStream& other, bool front);
  // Copies all chunks into one owned block that becomes the read block; none when empty.
  const CMemoryInfo* Flatten();
  // Reads from the caller's memory from now on (not copied; keep it alive).
  void SetData(const void* data, std::uint32_t count);
  // Copies `count` bytes and advances; copies nothing when fewer remain.
  void Read(void* destination, std::uint32_t count);

  std::uint32_t GetPosition() const { return position_; }
  void SetPosition(std::uint32_t offset) { position_ = offset; }
  // Bytes of the read block behind the position (0 without a read block).
  std::uint32_t GetRemaining() const;
  // Bytes written so far, over all chunks.
  std::uint32_t GetLength() const { return length_; }
  void Clear();

 private:
  void CutLastChunk();

  std::list<std::shared_ptr<CMemoryInfo>> chunks_;
  std::unique_ptr<CMemoryInfo> readBlock_;
  std::uint32_t position_ = 0;
  std::uint32_t used_ = 0;
  std::uint32_t free_ = 0;
  std::uint32_t length_ = 0;
};

}  // namespace virelle
