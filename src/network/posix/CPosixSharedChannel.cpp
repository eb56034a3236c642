// POSIX shared memory and named semaphores for the debugger channel. The block
// is mapped once for the object's life; the semaphores stand for auto-reset
// events (each raise is taken once).
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "network/ISharedChannel.h"

namespace virelle {

namespace {

// A block larger than this is not mapped: a debugger asks for megabytes, not gigabytes.
constexpr off_t kMaxBlockSize = off_t(1) << 30;

struct SObjectId {
  dev_t device = 0;
  ino_t inode = 0;
};

class CPosixSharedChannel final : public ISharedChannel {
 public:
  CPosixSharedChannel(SharedChannelNames names, bool owner) : m_names(std::move(names)), m_owner(owner) {}

  ~CPosixSharedChannel() override {
    if (m_block) munmap(m_block, m_size);
    for (sem_t* sem : m_sems)
      if (sem) sem_close(sem);
    // A creator removes its objects, unless a newer creator's objects now bear the names.
    if (m_owner && m_fd >= 0 && !IsOrphaned()) {
      shm_unlink(m_names.map.c_str());
      sem_unlink(m_names.server.c_str());
      sem_unlink(m_names.client.c_str());
    }
    if (m_fd >= 0) close(m_fd);
  }

  bool Create(std::size_t size) {
    // Whatever bears the names now was left by a creator that did not clean up.
    shm_unlink(m_names.map.c_str());
    sem_unlink(m_names.server.c_str());
    sem_unlink(m_names.client.c_str());
    m_fd = shm_open(m_names.map.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (m_fd < 0) return true;
    if (ftruncate(m_fd, off_t(size)) != 0) return Fail();
    if (Map(size)) return Fail();
    m_sems[kServer] = sem_open(m_names.server.c_str(), O_CREAT | O_EXCL, 0600, 0);
    m_sems[kClient] = sem_open(m_names.client.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (m_sems[kServer] == SEM_FAILED || m_sems[kClient] == SEM_FAILED) {
      for (sem_t*& sem : m_sems) sem = sem == SEM_FAILED ? nullptr : sem;
      return Fail();
    }
    return false;
  }

  bool Open() {
    m_fd = shm_open(m_names.map.c_str(), O_RDWR, 0);
    if (m_fd < 0) return true;
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || st.st_size < 8 || st.st_size > kMaxBlockSize) return true;
    // The names are shared by every user of the machine: the log goes only to our own debugger.
    if (st.st_uid != geteuid()) return true;
    if (Map(std::size_t(st.st_size))) return true;
    for (int i = 0; i < 2; ++i) {
      sem_t* sem = sem_open(i == kServer ? m_names.server.c_str() : m_names.client.c_str(), 0);
      if (sem == SEM_FAILED) return true;
      m_sems[i] = sem;
    }
    return false;
  }

  std::uint8_t* Block() override { return m_block; }
  std::size_t Size() const override { return m_size; }
  void Raise(Signal which) override { sem_post(m_sems[which]); }

  bool TryTake(Signal which) override {
    while (sem_trywait(m_sems[which]) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  bool Take(Signal which, int ms) override {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += long(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    return sem_timedwait(m_sems[which], &deadline) == 0;
  }

  bool IsOrphaned() override {
    SObjectId held = Id(m_fd);
    int fd = shm_open(m_names.map.c_str(), O_RDONLY, 0);
    if (fd < 0) return true;
    SObjectId now = Id(fd);
    close(fd);
    return now.device != held.device || now.inode != held.inode;
  }

 private:
  static SObjectId Id(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return {};
    return {st.st_dev, st.st_ino};
  }

  bool Map(std::size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED) return true;
    m_block = static_cast<std::uint8_t*>(p);
    m_size = size;
    return false;
  }

  // A half-made creation leaves nothing behind.
  bool Fail() {
    shm_unlink(m_names.map.c_str());
    sem_unlink(m_names.server.c_str());
    sem_unlink(m_names.client.c_str());
    m_owner = false;
    return true;
  }

  SharedChannelNames m_names;
  bool m_owner;
  int m_fd = -1;
  std::uint8_t* m_block = nullptr;
  std::size_t m_size = 0;
  sem_t* m_sems[2] = {nullptr, nullptr};
};

}  // namespace

SharedChannelNames MakeSharedChannelNames(const std::string& base) {
  return {"/" + base + "_map", "/" + base + "_server", "/" + base + "_client"};
}

std::unique_ptr<ISharedChannel> CreateSharedChannel(const std::string& base, std::size_t size) {
  if (size < 8 || size > std::size_t(kMaxBlockSize)) return nullptr;
  auto channel = std::make_unique<CPosixSharedChannel>(MakeSharedChannelNames(base), true);
  if (channel->Create(size)) return nullptr;
  return channel;
}

std::unique_ptr<ISharedChannel> OpenSharedChannel(const std::string& base) {
  auto channel = std::make_unique<CPosixSharedChannel>(MakeSharedChannelNames(base), false);
  if (channel->Open()) return nullptr;
  return channel;
}

}  // namespace virelle
