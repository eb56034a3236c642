#pragma once
// Byte-text codecs of the var tag's functions: URL escaping, Base64, SHA-1/HMAC-SHA1,
// numeric character references and CRC-32.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace virelle {

// A-Z, a-z, 0-9, "-", ".", "_", "~" copied, every other byte as "%XX" (upper case).
std::string UrlEncode(std::string_view text);
// "+" is a space, "%XX" the byte XX; a "%" without two hex digits after it is copied,
// except at the very end, where the hex digits present are decoded and the text ends.
std::string UrlDecode(std::string_view text);
// RFC 4648 alphabet with "=" padding.
std::string Base64Encode(std::string_view bytes);
std::array<std::uint8_t, 20> Sha1(std::string_view bytes);
// RFC 2104 with SHA-1.
std::array<std::uint8_t, 20> HmacSha1(std::string_view key, std::string_view message);
// "&#" plus decimal digits, or "&#x"/"&#X" plus hex digits, becomes the UTF-8 form of
// the code modulo 65536; the one character after the digits is dropped. Multibyte
// characters of `charset` are copied whole.
std::string CharacterReferencesToUtf8(std::string_view text, int charset);

// CRC-32 as in zlib (reflected 0x04C11DB7, initial and final value 0xFFFFFFFF),
// continued from `crc` (0 to start).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace virelle
