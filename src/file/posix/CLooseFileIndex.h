#pragma once
// Case-insensitive lookup of loose files, as on Windows. Each folder of the current
// folder's tree is listed once, on first use, into a hash map from the names folded
// to lower case (ASCII letters, multibyte characters kept whole) to the names on
// disk. A lookup that misses rescans a folder only when the folder changed since it
// was listed (its modification time differs, or was too recent to be trusted).
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

namespace virelle {

class CLooseFileIndex {
 public:
  enum EResult {
    kFound,       // the path was rewritten to the name on disk of a regular file
    kMissing,     // no regular file of that name, in any case
    kNotIndexed,  // absolute or with "..": the caller asks the system directly
  };

  static CLooseFileIndex& Get();

  // Resolves a relative "/"-separated path in place.
  // With `force`, every folder on the way is listed afresh (after a stale hit). With
  // `folderWanted` the path must name a folder instead of a regular file.
  EResult Resolve(std::string& path, int charset, bool force = false, bool folderWanted = false);
  // Names on disk of the regular files in `folder` ("/"-separated, relative, "" for the
  // current folder; found in any case), read afresh when the folder changed. False
  // when the folder cannot be indexed or does not exist.
  bool ListFiles(std::string folder, int charset, std::vector<std::string>& names);
  // The current folder changed: later lookups use the listings of the new one.
  void SetCurrentFolder();
  // Forgets every listing.
  void Clear() { folders_.clear(); }

 private:
  struct CEntry {
    std::string name;  // on disk
    bool folder = false;
  };
  struct CFolder {
    std::unordered_map<std::string, CEntry> entries;  // exact and lower-cased names
    timespec modified{};
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool racy = true;
    bool exists = false;
    int charset = -1;
  };

  CLooseFileIndex();
  const CEntry* Find(const std::string& folder, const std::string& component, int charset, bool force);
  CFolder& Listing(const std::string& folder, int charset, bool refresh);
  static const CEntry* Lookup(const CFolder& listing, const std::string& component, int charset);

  std::string cwd_;
  std::unordered_map<std::string, CFolder> folders_;  // key: cwd_ + '\n' + folder
};

}  // namespace virelle
