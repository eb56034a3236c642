/*
 * Maps between format numbers and their three-byte signatures, and applies the "pf3" index
 * scrambling.
 */
#include "file/PackFormat.h"

namespace virelle {

EPackFormat PackFormatFromSignature(std::string_view signature) {
  // Only the first three bytes are examined; anything after them is ignored.
  if (signature.size() < kPackSignatureSize || signature[0] != 'p' || signature[1] != 'f') return PACK_UNKNOWN;
  switch (signature[2]) {
    case '0': return PACK_PF0;
    case '1': return PACK_PF1;
    case '2': return PACK_PF2;
    case '3': return PACK_PF3;
    default: return PACK_UNKNOWN;
  }
}

const char* PackSignature(EPackFormat format) {
  switch (format) {
    case PACK_PF0: return "pf0";
    case PACK_PF1: return "pf1";
    case PACK_PF2: return "pf2";
    case PACK_PF3: return "pf3";
    default: return "";
  }
}

void ScramblePackIndex(std::uint8_t* bytes, std::size_t count) {
  // The key restarts every kPackIndexKey.size() bytes from index byte 0, so the whole index must
  // be passed in one call.
  for (std::size_t i = 0; i < count; ++i) bytes[i] ^= kPackIndexKey[i % kPackIndexKey.size()];
}

}  // namespace virelle
