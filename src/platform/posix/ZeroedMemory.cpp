#include "system/ZeroedMemory.h"

#include <sys/mman.h>
#include <unistd.h>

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

}  // namespace

void ZeroedMemoryDeleter::operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }

ZeroedBytes AllocateZeroed(std::size_t size) {
  if (size == 0) return nullptr;
  // calloc writes zeros only over reused heap memory; fresh pages are zero already.
  ZeroedBytes bytes(static_cast<std::uint8_t*>(std::calloc(size, 1)));
  if (bytes && size >= kPrefaultFrom) Prefault(bytes.get(), size);
  return bytes;
}

}  // namespace virelle
