#pragma once
// WAVE images built in memory for the sound tests.
#include <cstdint>
#include <string>
#include <vector>

namespace virelle::testing {

struct WaveSpec {
  int tag = 1;
  int channels = 2;
  int rate = 44100;
  int bits = 16;
  int perSecondDelta = 0;  // added to the correct bytes per second
  int alignDelta = 0;      // added to the correct block align
  std::vector<std::pair<std::string, std::string>> before;  // chunks between "fmt " and "data"
  std::vector<std::pair<std::string, std::string>> first;   // chunks before "fmt "
  std::string data;
  long dataSizeDelta = 0;  // added to the data chunk's declared size
};

inline void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}
inline void Put16(std::string& s, std::uint32_t v) {
  s += char(v);
  s += char(v >> 8);
}

inline std::string Chunk(const std::string& id, const std::string& payload) {
  std::string s = id;
  Put32(s, std::uint32_t(payload.size()));
  s += payload;
  if (payload.size() % 2) s += '\0';  // RIFF pads odd chunks
  return s;
}

inline std::string MakeWave(const WaveSpec& w) {
  std::string fmt;
  Put16(fmt, std::uint32_t(w.tag));
  Put16(fmt, std::uint32_t(w.channels));
  Put32(fmt, std::uint32_t(w.rate));
  Put32(fmt, std::uint32_t(w.channels * w.rate * w.bits / 8 + w.perSecondDelta));
  Put16(fmt, std::uint32_t(w.channels * w.bits / 8 + w.alignDelta));
  Put16(fmt, std::uint32_t(w.bits));
  std::string body = "WAVE";
  for (const auto& [id, payload] : w.first) body += Chunk(id, payload);
  body += Chunk("fmt ", fmt);
  for (const auto& [id, payload] : w.before) body += Chunk(id, payload);
  body += "data";
  Put32(body, std::uint32_t(long(w.data.size()) + w.dataSizeDelta));
  body += w.data;
  std::string file = "RIFF";
  Put32(file, std::uint32_t(body.size()));
  return file + body;
}

// 16-bit little-endian samples.
inline std::string Samples(const std::vector<std::int16_t>& values) {
  std::string s;
  for (std::int16_t v : values) Put16(s, std::uint16_t(v));
  return s;
}

}  // namespace virelle::testing
