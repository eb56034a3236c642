// virelle-mja make OUT.mja (FRAME_DIR | MOVIE_FILE) [--fps N] [--quality Q] [--alpha]
// virelle-mja info FILE.mja
// Makes .mja movies from a folder of numbered PNG frames (in the order of the
// number in their names) or from any movie FFmpeg reads, and describes them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MovieFrames.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "graphics/MjaWriter.h"

using namespace virelle;
namespace fs = std::filesystem;

namespace {

// Prints both command forms to standard error and returns 2, the status that main and Make give
// for any malformed command line.
int Usage() {
  std::fprintf(stderr,
               "usage: virelle-mja make OUT.mja (FRAME_DIR | MOVIE_FILE) [--fps N] [--quality Q] [--alpha]\n"
               "       virelle-mja info FILE.mja\n");
  return 2;
}

// Reads the whole file into `bytes`. Returns true on failure (the file cannot be opened, or a read
// error sets badbit) and false on success, matching how the callers below test it.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad();
}

// The number in a frame's name ("frame_012.png" -> 12); -1 without digits.
long long FrameNumber(const std::string& name) {
  // Every digit anywhere in the name is appended, so "a1b2.png" gives 12. The loop stops once the
  // value passes 10^12, which keeps the next multiply by ten inside long long.
  long long number = -1;
  for (char c : name) {
    if (c >= '0' && c <= '9') number = (number < 0 ? 0 : number) * 10 + (c - '0');
    if (number > 1000000000000LL) break;
  }
  return number;
}

int MakeFromFolder(const fs::path& folder, CMjaWriter& writer) {
  std::vector<std::pair<long long, fs::path>> frames;
  std::error_code ec;
  // Errors go to `ec` instead of throwing; an unreadable folder yields no entries and is reported
  // after the loop.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string ext = entry.path().extension().string();
    // The extension is lower-cased so ".PNG" frames count too.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!entry.is_regular_file() || ext != ".png") continue;
    frames.emplace_back(FrameNumber(entry.path().filename().string()), entry.path());
  }
  if (ec) {
    std::fprintf(stderr, "virelle-mja: cannot read the folder %s\n", folder.c_str());
    return 1;
  }
  if (frames.empty()) {
    std::fprintf(stderr, "virelle-mja: no PNG frames in %s\n", folder.c_str());
    return 1;
  }
  // Pairs sort by frame number first and by path on ties, so names without digits (-1) come first.
  std::sort(frames.begin(), frames.end());
  CPng png;
  std::vector<std::uint8_t> bytes;
  for (const auto& [number, path] : frames) {
    CSurface surface;
    if (ReadWhole(path.string(), bytes) || png.Load(&surface, bytes.data(), bytes.size())) {
      std::fprintf(stderr, "virelle-mja: %s is not a readable PNG\n", path.c_str());
      return 1;
    }
    // A8 surfaces hold one byte per pixel. Each pixel becomes an X8R8G8B8 pixel with the grey
    // copied into the first three bytes and the fourth set to 255.
    if (surface.GetFormat() == PIXELFORMAT_A8) {
      // Grey frames become colour frames of the same grey.
      CSurface colour;
      if (colour.Create(surface.GetWidth(), surface.GetHeight(), PIXELFORMAT_X8R8G8B8, 0)) return 1;
      for (int y = 0; y < surface.GetHeight(); ++y)
        for (int x = 0; x < surface.GetWidth(); ++x) {
          const std::uint8_t v = surface.GetLine(y)[x];
          std::uint8_t* p = colour.GetLine(y) + x * 4;
          p[0] = p[1] = p[2] = v;
          p[3] = 255;
        }
      surface = std::move(colour);
    }
    // AddFrame reports failure as nonzero, and the message blames a size that differs from the
    // first frame.
    if (writer.AddFrame(surface)) {
      std::fprintf(stderr, "virelle-mja: %s: every frame must have the size of the first\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

int Make(int argc, char** argv) {
  // Needs at least "make", OUT and the input; main has already checked argv[1].
  if (argc < 4) return Usage();
  const std::string out = argv[2], input = argv[3];
  // An fps of 0 means no rate was given, so folders then use 30 and movies their own rate. Quality
  // defaults to 85.
  int fps = 0, quality = 85;
  bool alpha = false;
  for (int i = 4; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--fps") && i + 1 < argc) {
      // atoi gives 0 for non-numeric text, which the range check rejects like any value outside
      // 1..1000. An option missing its value falls to the final else and prints the usage.
      fps = std::atoi(argv[++i]);
      if (fps <= 0 || fps > 1000) return Usage();
    } else if (!std::strcmp(argv[i], "--quality") && i + 1 < argc) {
      quality = std::atoi(argv[++i]);
      if (quality < 1 || quality > 100) return Usage();
    } else if (!std::strcmp(argv[i], "--alpha")) {
      alpha = true;
    } else {
      return Usage();
    }
  }
  std::error_code ec;
  int status;
  std::unique_ptr<CMjaWriter> writer;
  if (fs::is_directory(input, ec)) {
    // For a folder the writer is made here; for a movie MakeFromMovie creates it through the
    // reference. Either way `writer` is only used after status 0.
    writer = std::make_unique<CMjaWriter>(fps > 0 ? fps : 30, alpha, quality);
    status = MakeFromFolder(input, *writer);
  } else {
    status = MakeFromMovie(input, fps, alpha, quality, writer);
  }
  if (status != 0) return status;
  // A failure to open the file is caught by the same stream check after the write.
  std::ofstream file(out, std::ios::binary);
  const auto& bytes = writer->GetBytes();
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!file) {
    std::fprintf(stderr, "virelle-mja: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int Info(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (ReadWhole(path, bytes)) {
    std::fprintf(stderr, "virelle-mja: cannot read %s\n", path.c_str());
    return 1;
  }
  // The header is 8 bytes: "MJA", a flags byte, and the rate as a little-endian 32-bit value at
  // offset 4.
  if (bytes.size() < 8 || bytes[0] != 'M' || bytes[1] != 'J' || bytes[2] != 'A') {
    std::fprintf(stderr, "virelle-mja: %s is not an .mja file\n", path.c_str());
    return 1;
  }
  auto u32 = [&bytes](std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
  };
  const int flags = bytes[3];
  // Records follow the header, each a 32-bit length and then that many bytes. With flags bit 0
  // (alpha) set, a frame takes two records; otherwise it takes one.
  const std::size_t records = (flags & 1) ? 2 : 1;
  std::size_t at = 8, count = 0, complete = 0;
  bool damaged = false;
  while (at < bytes.size()) {
    // Written as a subtraction so a huge length cannot overflow `at + 4 + length`. A record that
    // runs past the end marks the file damaged.
    if (bytes.size() - at < 4 || bytes.size() - at - 4 < u32(at)) {
      damaged = true;
      break;
    }
    at += 4 + u32(at);
    if (++count % records == 0) ++complete;
  }
  // A trailing half frame also counts as damage: with alpha, 5 records give 2 complete frames, and
  // 5 % 2 = 1.
  if (count % records != 0) damaged = true;
  std::printf("fps %u\nflags %d%s\nframes %zu\n", u32(4), flags, (flags & 1) ? " (alpha)" : "", complete);
  if (damaged) std::printf("damaged: the file ends inside a frame\n");
  return damaged ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (!std::strcmp(argv[1], "make")) return Make(argc, argv);
  // info takes exactly one file.
  if (!std::strcmp(argv[1], "info") && argc == 3) return Info(argv[2]);
  return Usage();
}
