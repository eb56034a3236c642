#pragma once
// A CFile over bytes held in memory (archives inside other data, fuzzing, tests).
#include <string>

#include "file/CFile.h"

namespace virelle {

class CMemoryFile : public CFile {
 public:
  explicit CMemoryFile(std::string bytes, std::string name = "<memory>");

  std::unique_ptr<CFile> Clone(bool withState) const override;
  bool Open(const std::string& name) override;  // always fails: there is nothing to open
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  int Seek(std::int32_t offset, int origin) override;
  std::int32_t Tell() override;
  std::int32_t GetSize() override;
  int Close() override;

 private:
  std::string bytes_;
  std::int64_t position_ = 0;
  bool open_ = true;
};

}  // namespace virelle
