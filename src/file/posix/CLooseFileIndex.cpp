/*
 * Emulates case-insensitive lookup on POSIX by caching folder listings keyed by the working folder
 * and the folder path. Resolve walks a path one component at a time through Find. Find answers
 * from the cached listing and re-lists only when the folder's stat stamp changed, the listing was
 * racy, or the caller forces it. Every name is stored under its exact and its folded spelling, so
 * one map serves both lookups.
 */
#include "file/posix/CLooseFileIndex.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "system/Charset.h"

namespace virelle {

namespace {

std::string CurrentFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

const char* FolderPath(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

bool SameStamp(const struct stat& info, const timespec& modified, dev_t device, ino_t inode) {
  return info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec &&
         info.st_dev == device && info.st_ino == inode;
}

}  // namespace

CLooseFileIndex& CLooseFileIndex::Get() {
  static CLooseFileIndex index;
  return index;
}

CLooseFileIndex::CLooseFileIndex() : cwd_(CurrentFolder()) {}

void CLooseFileIndex::SetCurrentFolder() { cwd_ = CurrentFolder(); }

CLooseFileIndex::CFolder& CLooseFileIndex::Listing(const std::string& folder, int charset, bool refresh) {
  // A cached listing is reused only if it was folded with the same charset, since its lower-cased
  // keys depend on it.
  CFolder& listing = folders_[cwd_ + '\n' + folder];
  if (!refresh && listing.charset == charset) return listing;

  listing.entries.clear();
  listing.charset = charset;
  struct stat info {};
  listing.exists = stat(FolderPath(folder), &info) == 0 && S_ISDIR(info.st_mode);
  if (!listing.exists) return listing;
  listing.modified = info.st_mtim;
  listing.device = info.st_dev;
  listing.inode = info.st_ino;
  // A folder changed moments before it was listed may change again without getting
  // a new time stamp (stamps come from a coarse clock; some file systems keep whole
  // seconds): such a listing is read again at its next miss.
  timespec now{};
  std::timespec_get(&now, TIME_UTC);
  // Whole-second stamps (nanoseconds 0) are trusted after 2 s, finer ones after 50 ms; a folder
  // stamped 30 ms before it is listed is marked racy and is re-listed at its next miss.
  const long long window = info.st_mtim.tv_nsec == 0 ? 2'000'000'000LL : 50'000'000LL;
  const long long age = (now.tv_sec - info.st_mtim.tv_sec) * 1'000'000'000LL + (now.tv_nsec - info.st_mtim.tv_nsec);
  listing.racy = age < window;

  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(FolderPath(folder)), closedir);
  if (!dir) return listing;
  const std::string prefix = folder.empty() ? std::string() : folder + '/';
  while (const dirent* item = readdir(dir.get())) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    CEntry entry{name, false};
    // Links and unknown types are resolved with stat, so a link to a file counts as a file;
    // sockets, devices and broken links are skipped.
    if (item->d_type == DT_DIR) {
      entry.folder = true;
    } else if (item->d_type != DT_REG) {
      struct stat target {};
      if (stat((prefix + name).c_str(), &target) != 0) continue;
      if (S_ISDIR(target.st_mode)) {
        entry.folder = true;
      } else if (!S_ISREG(target.st_mode)) {
        continue;
      }
    }
    std::string folded = LowerAscii(name, charset);
    // Exact names are assigned while folded ones are only emplaced, so "ab" keeps the key "ab"
    // even when "AB" was read first; among folded-only keys, the first file read wins.
    listing.entries[name] = entry;  // an exact name always maps to itself
    listing.entries.emplace(std::move(folded), std::move(entry));
  }
  return listing;
}

const CLooseFileIndex::CEntry* CLooseFileIndex::Lookup(const CFolder& listing, const std::string& component,
                                                       int charset) {
  // The exact spelling is tried before the folded one, so "Data" and "data" in one folder are each
  // found by their own name.
  if (auto it = listing.entries.find(component); it != listing.entries.end()) return &it->second;
  if (auto it = listing.entries.find(LowerAscii(component, charset)); it != listing.entries.end()) {
    return &it->second;
  }
  return nullptr;
}

const CLooseFileIndex::CEntry* CLooseFileIndex::Find(const std::string& folder, const std::string& component,
                                                     int charset, bool force) {
  CFolder& listing = Listing(folder, charset, force);
  const CEntry* entry = Lookup(listing, component, charset);
  // An exact hit is final; a miss, or a hit that only matches in another case (a file
  // of the exact name may have appeared since), is checked against the folder.
  if (force || (entry && entry->name == component)) return entry;
  struct stat info {};
  bool exists = stat(FolderPath(folder), &info) == 0 && S_ISDIR(info.st_mode);
  // The cached answer stands only if the folder's existence matches the listing and, when it
  // exists, the listing was not racy and its stamp is identical.
  bool unchanged = exists == listing.exists &&
                   (!exists || (!listing.racy && SameStamp(info, listing.modified, listing.device, listing.inode)));
  if (unchanged) return entry;
  return Lookup(Listing(folder, charset, true), component, charset);
}

bool CLooseFileIndex::ListFiles(std::string folder, int charset, std::vector<std::string>& names) {
  if (!folder.empty() && Resolve(folder, charset, false, true) != kFound) return false;
  CFolder& listing = Listing(folder, charset, false);
  struct stat info {};
  bool exists = stat(FolderPath(folder), &info) == 0 && S_ISDIR(info.st_mode);
  bool unchanged = exists == listing.exists &&
                   (!exists || (!listing.racy && SameStamp(info, listing.modified, listing.device, listing.inode)));
  CFolder& current = unchanged ? listing : Listing(folder, charset, true);
  if (!current.exists) return false;
  names.clear();
  for (const auto& [key, entry] : current.entries) {
    // Only keys equal to the entry's own name are taken, so each file appears once despite being
    // stored under two keys.
    if (!entry.folder && key == entry.name) names.push_back(entry.name);
  }
  return true;
}

CLooseFileIndex::EResult CLooseFileIndex::Resolve(std::string& path, int charset, bool force, bool folderWanted) {
  if (path.empty() || path[0] == '/') return kNotIndexed;
  std::string folder;
  std::size_t start = 0;
  // The loop runs while start <= size, so a trailing "/" yields an empty last component and the
  // path counts as missing.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    const bool last = end == path.size();
    start = end + 1;
    if (component == "..") return kNotIndexed;
    if (component.empty() || component == ".") {
      if (last) return kMissing;
      continue;
    }
    const CEntry* entry = Find(folder, component, charset, force);
    // Every earlier component must be a folder; the last one must be a folder exactly when
    // folderWanted is set.
    if (!entry || entry->folder != (!last || folderWanted)) return kMissing;
    folder = folder.empty() ? entry->name : folder + '/' + entry->name;
    if (last) break;
  }
  // The path is rebuilt from on-disk names, so "DATA/bg.PNG" becomes "data/bg.png" when those are
  // the names listed.
  path = folder;
  return kFound;
}

}  // namespace virelle
