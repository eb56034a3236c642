#pragma once
// The read-only file object every loader uses, so that a caller never needs to know
// whether the bytes come from a loose file or from an archive entry. Operations that
// can fail return true on failure.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace virelle {

class CFile {
 public:
  CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  // A new object of the same class; with `withState` it shares this object's open
  // stream (closed once, when its last holder closes it) and name.
  virtual std::unique_ptr<CFile> Clone(bool withState) const;
  // Opens `name` for reading; true on FAILURE, false on success.
  virtual bool Open(const std::string& name);
  // Reads up to `count` bytes; the number read; 0 when nothing is open.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count);
  // origin 0 from the start, 1 from the current position, 2 from the end; 0 on
  // success, -1 when nothing is open or the seek fails.
  virtual int Seek(std::int32_t offset, int origin);
  // The current position, or -1 when nothing is open.
  virtual std::int32_t Tell();
  // The size in bytes (call only on an open object).
  virtual std::int32_t GetSize();
  // Closes the stream and empties the name; the close result, -1 when nothing was open.
  virtual int Close();
  virtual const std::string& GetFileName() const { return name_; }
  // Where the bytes from the current position to the end lie in the open stream
  // (so they can be mapped instead of read); false when they are not in one.
  virtual bool GetPhysicalRest(std::int64_t& offset, std::int64_t& size);

  bool IsOpen() const { return stream_ != nullptr; }
  std::FILE* Stream() const { return stream_ ? stream_->file : nullptr; }

 public:
  // An open stdio stream shared by clones; closed when the last holder lets go.
  struct CStream {
    explicit CStream(std::FILE* f) : file(f) {}
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;
    ~CStream();
    std::FILE* file;
  };

 protected:
  // Copies the open stream and name into `other` (for Clone).
  void CopyStateTo(CFile& other) const;
  // The physical open of a loose file (no archive lookup); true on failure.
  bool OpenLoose(const std::string& name);

  std::shared_ptr<CStream> stream_;
  std::string name_;
};

// Reads the rest of an open file into `out`. The size a file reports (an archive
// entry's comes from the archive's index) is only an upper bound: the buffer grows
// with the bytes actually read, so a size that lies costs no more memory than the
// bytes that are there. Returns the number of bytes read.
std::size_t ReadRest(CFile& file, std::string& out);
std::size_t ReadRest(CFile& file, std::vector<std::uint8_t>& out);

// The rest of a file in memory: mapped from the disk where the bytes lie in one
// file, else read. Shared by whoever keeps them (fonts stay open for the run).
class CFileBytes {
 public:
  explicit CFileBytes(std::vector<std::uint8_t> bytes);
  ~CFileBytes();
  CFileBytes(const CFileBytes&) = delete;
  CFileBytes& operator=(const CFileBytes&) = delete;
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Null when the file holds nothing from its current position on.
  static std::shared_ptr<const CFileBytes> MapRest(CFile& file);

 private:
  CFileBytes() = default;
  std::vector<std::uint8_t> read_;
  void* mapping_ = nullptr;  // the OS mapping, when mapped
  std::size_t mappedLength_ = 0;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Hands out new, closed file objects to loaders that open game files by name.
class CFileFactory {
 public:
  virtual ~CFileFactory() = default;
  virtual std::unique_ptr<CFile> Create() const;
};

}  // namespace virelle
