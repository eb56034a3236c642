#pragma once
// Shared pieces of the text tests: fonts pinned to the installed IPA fonts through
// a fontconfig file of our own, and game files served from memory.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file/CFile.h"
#include "save/CSerializer.h"
#include "text/CFont.h"

namespace virelle::testing {

inline const char* kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline const char* kMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";

// Writes the pinned fontconfig file and points FONTCONFIG_FILE at it. Runs before
// the first fontconfig call of the test program. Test programs run side by side, so
// the file is written under a name of this process and then renamed into place: a
// reader never sees it half written.
inline bool PinFonts() {
  const auto dir = std::filesystem::path(VIRELLE_BINARY_DIR) / "text-fonts";
  std::filesystem::create_directories(dir / "cache");
  const auto partial = dir / ("fonts.conf." + std::to_string(getpid()));
  std::ofstream conf(partial);
  conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
       << "  <dir>/usr/share/fonts/opentype/ipafont-gothic</dir>\n"
       << "  <dir>/usr/share/fonts/opentype/ipafont-mincho</dir>\n"
       << "  <cachedir>" << (dir / "cache").string() << "</cachedir>\n";
  const char* aliases[][2] = {{"MS Gothic", "IPAGothic"}, {"ＭＳ ゴシック", "IPAGothic"},
                              {"MS Mincho", "IPAMincho"}, {"ＭＳ 明朝", "IPAMincho"}};
  for (const auto& a : aliases)
    conf << "  <alias binding=\"same\"><family>" << a[0] << "</family><prefer><family>" << a[1]
         << "</family></prefer></alias>\n";
  conf << "</fontconfig>\n";
  conf.close();
  std::filesystem::rename(partial, dir / "fonts.conf");
  setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  return true;
}
inline const bool kFontsPinned = PinFonts();

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Game files held in memory, opened by exact name.
class CMemoryFiles : public CFileFactory {
 public:
  using Store = std::map<std::string, std::vector<std::uint8_t>>;

  class CMemoryFile : public CFile {
   public:
    explicit CMemoryFile(std::shared_ptr<Store> store) : store_(std::move(store)) {}
    bool Open(const std::string& name) override {
      auto it = store_->find(name);
      if (it == store_->end()) return true;
      data_ = &it->second;
      pos_ = 0;
      open_ = true;
      return false;
    }
    std::uint32_t Read(void* buffer, std::uint32_t count) override {
      if (!open_) return 0;
      const std::size_t left = data_->size() - pos_;
      const std::size_t n = count < left ? count : left;
      std::copy_n(data_->data() + pos_, n, static_cast<std::uint8_t*>(buffer));
      pos_ += n;
      return static_cast<std::uint32_t>(n);
    }
    int Seek(std::int32_t offset, int origin) override {
      if (!open_) return -1;
      const long base = origin == 1 ? static_cast<long>(pos_) : origin == 2 ? static_cast<long>(data_->size()) : 0;
      const long target = base + offset;
      if (target < 0 || target > static_cast<long>(data_->size())) return -1;
      pos_ = static_cast<std::size_t>(target);
      return 0;
    }
    std::int32_t Tell() override { return open_ ? static_cast<std::int32_t>(pos_) : -1; }
    std::int32_t GetSize() override { return open_ ? static_cast<std::int32_t>(data_->size()) : -1; }
    int Close() override {
      const bool was = open_;
      open_ = false;
      return was ? 0 : -1;
    }

   private:
    std::shared_ptr<Store> store_;
    const std::vector<std::uint8_t>* data_ = nullptr;
    std::size_t pos_ = 0;
    bool open_ = false;
  };

  std::unique_ptr<CFile> Create() const override { return std::make_unique<CMemoryFile>(store_); }
  void Put(const std::string& name, std::vector<std::uint8_t> bytes) { (*store_)[name] = std::move(bytes); }

 private:
  std::shared_ptr<Store> store_ = std::make_shared<Store>();
};

// Square glyph cells of the requested size, without pixels; any face name works.
class CBoxFont : public CFont {
 public:
  bool SelectFont(const std::string&, int, int size, bool, bool, bool) override {
    size_ = static_cast<std::uint8_t>(size);
    return false;
  }
  bool GetGlyph(std::uint32_t, CGlyph& g) override {
    g = CGlyph{};
    g.advance = g.height = size_;
    return false;
  }
};

// Saves `from` into a record and loads the record into `to`; the number of fields written.
inline std::size_t RoundTrip(const ISerializable& from, ISerializable& to) {
  CSerializer out;
  from.Save(out);
  auto bytes = out.Finish();
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  CSerializer in;
  in.SetRecord(copy.data(), static_cast<std::uint32_t>(copy.size()));
  to.Load(in);
  return out.GetFieldCount();
}

}  // namespace virelle::testing
