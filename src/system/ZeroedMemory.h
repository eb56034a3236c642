#pragma once
// Zero-filled byte buffers for pixel stores. Memory fresh from the OS is already
// zero and is not written again; the pages of a large buffer are backed in one go
// instead of being faulted in one at a time as drawing first reaches them, and a
// buffer of a megabyte or more is mapped in huge pages where the system has them
// (first touches of small pages are very dear on virtual machines).
#include <cstddef>
#include <cstdint>
#include <memory>

namespace virelle {

struct ZeroedMemoryDeleter {
  std::size_t mapped = 0;  // bytes mapped for the buffer on its own; 0: from the heap
  void operator()(std::uint8_t* bytes) const noexcept;
};
using ZeroedBytes = std::unique_ptr<std::uint8_t[], ZeroedMemoryDeleter>;

// `size` zero bytes; null when `size` is 0 or memory runs out.
ZeroedBytes AllocateZeroed(std::size_t size);

}  // namespace virelle
