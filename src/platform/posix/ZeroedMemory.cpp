#include "system/ZeroedMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace virelle {
namespace {

// Below this, a buffer mostly lands in pages the heap has touched already.
constexpr std::size_t kPrefaultFrom = std::size_t{64} << 10;

// Backs every page of the range now, leaving the contents as they are. A kernel
// without MADV_POPULATE_WRITE refuses it and the pages fault in as they are used.
void Prefault(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return;
  const auto page = static_cast<std::uintptr_t>(pageSize);
  const auto start = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
  // The pages around the buffer's ends belong to the same mapping: populating them
  // changes nothing there.
  madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

#if defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
#define VIRELLE_HUGE_BUFFERS 1
// Buffers from this size on get a mapping of their own, aligned and rounded up to
// the huge page size. (Sanitized builds keep them on the heap, where overruns are
// caught.)
constexpr std::size_t kHugeFrom = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A zeroed mapping of `size` rounded up to whole huge pages, at a huge page
// boundary; null when the system refuses the mapping.
ZeroedBytes MapHuge(std::size_t size) {
  const std::size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  // Trim the unaligned head and the tail beyond the rounded length.
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (base + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  if (aligned > base) munmap(raw, aligned - base);
  const std::size_t tail = base + length + kHugePage - (aligned + length);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  auto* bytes = reinterpret_cast<std::uint8_t*>(aligned);
  // Only a hint: without huge pages the mapping works with small ones.
  madvise(bytes, length, MADV_HUGEPAGE);
  Prefault(bytes, length);
  return ZeroedBytes(bytes, ZeroedMemoryDeleter{length});
}
#endif

}  // namespace

void ZeroedMemoryDeleter::operator()(std::uint8_t* bytes) const noexcept {
  if (mapped > 0) munmap(bytes, mapped);
  else std::free(bytes);
}

ZeroedBytes AllocateZeroed(std::size_t size) {
  if (size == 0) return nullptr;
#ifdef VIRELLE_HUGE_BUFFERS
  if (size >= kHugeFrom) {
    if (ZeroedBytes bytes = MapHuge(size)) return bytes;
  }
#endif
  // calloc writes zeros only over reused heap memory; fresh pages are zero already.
  ZeroedBytes bytes(static_cast<std::uint8_t*>(std::calloc(size, 1)));
  if (bytes && size >= kPrefaultFrom) Prefault(bytes.get(), size);
  return bytes;
}

}  // namespace virelle
