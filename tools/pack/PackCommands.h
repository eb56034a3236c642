#pragma once
// The commands of virelle-pack. Each returns the process exit status (0 success,
// 1 failure) and writes its errors to standard error.
#include <cstdint>
#include <string>
#include <vector>

#include "file/PackFormat.h"

namespace virelle::pack {

struct CCreateOptions {
  EPackFormat format = PACK_PF2;
  std::uint64_t splitSize = 0;  // 0: one archive
  int charset = 2;              // the game's character set for entry names
};

int Create(const std::string& out, const std::vector<std::string>& folders, const CCreateOptions& options);
int List(const std::string& archive, int charset);
int Extract(const std::string& archive, const std::string& folder, int charset);
int Append(const std::string& executable, const std::string& archive);

}  // namespace virelle::pack
