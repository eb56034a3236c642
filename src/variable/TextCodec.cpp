/*
 * Implements byte-level codecs over std::string data: URL escaping and unescaping, Base64, SHA-1
 * and the HMAC built from two SHA-1 passes, numeric character references turned into UTF-8, and a
 * table-driven CRC-32.
 */
#include "variable/TextCodec.h"

#include "encoding/Encoding.h"
#include "system/Charset.h"

namespace virelle {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint32_t RotateLeft(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

}  // namespace

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // At most three output bytes per input byte; the unsigned copy b splits a high byte into
  // nibbles, so 0xE3 becomes "%E3" and a space "%20".
  out.reserve(text.size() * 3);
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else if (i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else if (i + 2 >= text.size()) {
      // At the very end: decode the hex digits that are there, then stop.
      int value = 0, digits = 0;
      // "ab%4" yields "ab" plus the byte 4, and "ab%" just "ab".
      for (std::size_t k = i + 1; k < text.size() && HexDigit(text[k]) >= 0; ++k, ++digits) value = value * 16 + HexDigit(text[k]);
      if (digits > 0) out += static_cast<char>(value);
      break;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // n counts the 1 to 3 bytes of this group, zero-filled to 24 bits; n+1 characters are written
    // and the rest are "=", so "M" (group 0x4D0000) gives "TQ==".
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k)
      group = (group << 8) | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::array<std::uint8_t, 20> Sha1(std::string_view bytes) {
  std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  std::string message(bytes);
  const std::uint64_t bitLength = static_cast<std::uint64_t>(bytes.size()) * 8;
  // Padding is a 0x80 byte, zeros up to 56 mod 64, then the bit length big-endian, so empty input
  // makes one 64-byte block and 56 bytes make two.
  message += '\x80';
  while (message.size() % 64 != 56) message += '\0';
  for (int k = 7; k >= 0; --k) message += static_cast<char>((bitLength >> (8 * k)) & 0xFF);

  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
      w[t] = 0;
      for (int k = 0; k < 4; ++k) w[t] = (w[t] << 8) | static_cast<std::uint8_t>(message[block + 4 * t + k]);
    }
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
      std::uint32_t f, k;
      if (t < 20) { f = (b & c) | (~b & d); k = 0x5A827999u; }
      else if (t < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1u; }
      else if (t < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDCu; }
      else { f = b ^ c ^ d; k = 0xCA62C1D6u; }
      const std::uint32_t temp = RotateLeft(a, 5) + f + e + k + w[t];
      e = d;
      d = c;
      c = RotateLeft(b, 30);
      b = a;
      a = temp;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
  }
  std::array<std::uint8_t, 20> digest{};
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

std::array<std::uint8_t, 20> HmacSha1(std::string_view key, std::string_view message) {
  constexpr std::size_t kBlock = 64;
  std::string k(key);
  // Keys over 64 bytes are replaced by their 20-byte SHA-1, then every key is zero-padded to 64
  // bytes before the 0x36 and 0x5C masks.
  if (k.size() > kBlock) {
    const auto digest = Sha1(k);
    k.assign(digest.begin(), digest.end());
  }
  k.resize(kBlock, '\0');
  std::string inner(kBlock, '\0'), outer(kBlock, '\0');
  for (std::size_t i = 0; i < kBlock; ++i) {
    inner[i] = static_cast<char>(k[i] ^ 0x36);
    outer[i] = static_cast<char>(k[i] ^ 0x5C);
  }
  // The inner digest covers the first masked key plus the message, the outer one the second masked
  // key plus that digest.
  inner.append(message);
  const auto innerDigest = Sha1(inner);
  outer.append(innerDigest.begin(), innerDigest.end());
  return Sha1(outer);
}

std::string CharacterReferencesToUtf8(std::string_view text, int charset) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '#') {
      std::size_t p = i + 2;
      int base = 10;
      if (p < text.size() && (text[p] == 'x' || text[p] == 'X')) {
        base = 16;
        ++p;
      }
      const std::size_t digitsStart = p;
      std::uint32_t code = 0;
      for (; p < text.size(); ++p) {
        const int d = HexDigit(text[p]);
        // Decimal digits also go through HexDigit; d >= base rejects a to f there.
        if (d < 0 || d >= base) break;
        // Only the low 16 bits are kept at each step, so "&#x1F600;" yields U+F600 and "&#65;"
        // yields "A".
        code = (code * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d)) & 0xFFFF;
      }
      // With no digits, as in "&#;", nothing is decoded and the text is copied from the "&" on.
      if (p > digitsStart) {
        out += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
        // The skipped character need not be ";": "&#65 x" yields "Ax".
        if (p < text.size()) p += CharLengthAt(text, p, charset);  // the terminator, normally ";"
        i = p;
        continue;
      }
    }
    const std::size_t n = CharLengthAt(text, i, charset);
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
  // Built once on first use; each entry is the byte run through eight reflected shifts with
  // 0xEDB88320.
  static const auto kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Inverting on entry and exit lets calls chain: Crc32(Crc32(0, a), b) equals the CRC of a
  // followed by b, which file_crc uses across its chunks.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace virelle
