#pragma once
// The operating-system objects behind the debugger channel: one named block of
// shared memory and two named signals ("server": a message waits in the block;
// "client": its reply does). Back end: posix/ (shm_open, mmap, sem_open).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace virelle {

class ISharedChannel {
 public:
  enum Signal { kServer = 0, kClient = 1 };

  virtual ~ISharedChannel() = default;
  // The mapped block and its size in bytes (chosen by the creating process).
  virtual std::uint8_t* Block() = 0;
  virtual std::size_t Size() const = 0;
  virtual void Raise(Signal which) = 0;
  // Takes the signal when it is raised, without waiting; true when taken.
  virtual bool TryTake(Signal which) = 0;
  // Waits up to `ms` milliseconds for the signal; true when taken (false also
  // when a POSIX signal such as SIGINT interrupts the wait).
  virtual bool Take(Signal which, int ms) = 0;
  // True when the names no longer lead to the objects held here: their creator
  // removed them, or a newer creator replaced them.
  virtual bool IsOrphaned() = 0;
};

// The names of the three objects made from a base name: B + "_map", "_server", "_client".
struct SharedChannelNames {
  std::string map, server, client;
};
SharedChannelNames MakeSharedChannelNames(const std::string& base);

// Creates the objects with a block of `size` bytes (at least 8), first removing
// objects left under the same names by a creator that died; null on failure.
// The objects are removed again when the result is destroyed (unless a newer
// creator has replaced them by then).
std::unique_ptr<ISharedChannel> CreateSharedChannel(const std::string& base, std::size_t size);
// Opens objects another process created; null when any of them is missing or unusable.
std::unique_ptr<ISharedChannel> OpenSharedChannel(const std::string& base);

}  // namespace virelle
