// virelle-rft FONT.ttf SIZE OUT.rft [--version rft0|rft1|rft2|rft3] [--utf8] [--chars TEXT]
// Renders every code of the version's ranges with FreeType and writes a
// pre-rendered font file. --chars (UTF-8 text) limits the glyphs written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>

#include "system/Charset.h"
#include "encoding/LocalText.h"
#include "text/CharCode.h"
#include "text/RftWriter.h"

using namespace virelle;

namespace {

// Prints the usage and returns 2, the status for any malformed command line.
int Usage() {
  std::fprintf(stderr,
               "usage: virelle-rft FONT.ttf SIZE OUT.rft [--version rft0|rft1|rft2|rft3] [--utf8] [--chars TEXT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  RftWriteOptions options;
  // atoi gives 0 for text that is not a number; the size is passed to WriteRft as given.
  options.size = std::atoi(argv[2]);
  std::string chars;
  for (int i = 4; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--version") && i + 1 < argc) {
      options.version = RftVersionFromTag(argv[++i]);
      if (options.version == RFT_UNKNOWN) return Usage();
    } else if (!std::strcmp(argv[i], "--utf8")) {
      options.utf8 = true;
    } else if (!std::strcmp(argv[i], "--chars") && i + 1 < argc) {
      chars = argv[++i];
    } else {
      return Usage();
    }
  }
  // --utf8 is accepted only together with --version rft3; any other version, or none, ends with
  // status 2.
  if (options.utf8 && options.version != RFT3) {
    std::fprintf(stderr, "virelle-rft: --utf8 needs --version rft3\n");
    return 2;
  }
  const int kind = options.utf8 ? CHARSET_UTF8 : CHARSET_SJIS;
  // --chars is UTF-8 on the command line. Without --utf8 it is turned into Shift_JIS so that its
  // codes are compared in that charset.
  const std::string local = options.utf8 ? chars : LocalText(chars, CHARSET_SJIS);
  // Walks one character at a time in the chosen charset, so a two-byte Shift_JIS character becomes
  // a single decoded code in `only`.
  for (std::size_t i = 0; i < local.size();) {
    const std::size_t n = CharLengthAt(local, i, kind);
    options.only.insert(DecodeCharCode(std::string_view(local).substr(i, n), kind));
    i += n;
  }

  virelle::CFile fontFile;
  std::shared_ptr<const virelle::CFileBytes> bytes;
  // Open reports failure as nonzero, and a null MapRest result means the bytes could not be
  // mapped.
  if (fontFile.Open(argv[1]) || !(bytes = virelle::CFileBytes::MapRest(fontFile))) {
    std::fprintf(stderr, "virelle-rft: cannot read %s\n", argv[1]);
    return 1;
  }
  CFreeTypeFace face;
  if (face.Open(bytes, 0)) {
    std::fprintf(stderr, "virelle-rft: %s is not a font FreeType can open\n", argv[1]);
    return 1;
  }
  std::vector<std::uint8_t> out;
  std::string error;
  // WriteRft reports failure as nonzero and explains it in `error`.
  if (WriteRft(face, options, out, error)) {
    std::fprintf(stderr, "virelle-rft: %s\n", error.c_str());
    return 1;
  }
  // A file that cannot be opened is caught by the stream check after the write.
  std::ofstream file(argv[3], std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) {
    std::fprintf(stderr, "virelle-rft: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
