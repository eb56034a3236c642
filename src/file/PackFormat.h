#pragma once
// Layout constants of ".pfs" pack archives, shared by the reader and the packer.
//
// Every archive starts, at its archive start, with a 3-byte signature "pf0" to "pf3".
// "pf0": entry count, then fixed 268-byte records (260-byte NUL-terminated name,
// offset relative to the archive start, size). "pf1" to "pf3": 4-byte index length L
// and L bytes of index in the record format, holding physical offsets. "pf3" is "pf2"
// with the index bytes combined by exclusive-or with kPackIndexKey.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace virelle {

enum EPackFormat : int { PACK_PF0 = 0, PACK_PF1 = 1, PACK_PF2 = 2, PACK_PF3 = 3, PACK_UNKNOWN = -1 };

inline constexpr std::size_t kPackSignatureSize = 3;
inline constexpr std::uint32_t kPf0NameSize = 260;
inline constexpr std::uint32_t kPf0RecordSize = 268;
inline constexpr std::uint32_t kPf0HeaderSize = 7;  // signature and count
inline constexpr std::uint32_t kPackIndexStart = 7;  // signature and index length

// Where an archive appended to a Windows executable keeps its start (a reserved
// field of the executable header); 0 there means "in the last 4 bytes of the file".
inline constexpr std::uint32_t kExecutableStartField = 28;

// The "pf3" index key. Archives made by virelle-pack use exactly these bytes.
inline constexpr std::array<std::uint8_t, 20> kPackIndexKey = {
    0x5A, 0xC3, 0x17, 0x9E, 0x42, 0xB8, 0x6D, 0x01, 0xF4, 0x3B,
    0x88, 0x2E, 0xD9, 0x65, 0x70, 0xA1, 0x0C, 0xE7, 0x93, 0x4F};

// "pf0" to "pf3" as a format number, PACK_UNKNOWN for anything else.
EPackFormat PackFormatFromSignature(std::string_view signature);
const char* PackSignature(EPackFormat format);

// Applies (or removes: the operation is its own inverse) the "pf3" scrambling.
void ScramblePackIndex(std::uint8_t* bytes, std::size_t count);

}  // namespace virelle
