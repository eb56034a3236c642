/*
 * Writes a multipart/form-data body into a binary stream and copies a stream out as bytes. Each
 * part is a "--boundary" line, its header, a blank line, its bytes or text and a CR LF, and the
 * body ends with "--boundary--".
 */
#include "network/CMimeMultiPart.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace virelle {

namespace {

void Put(CBinaryStream& stream, const std::string& text) {
  if (!text.empty()) stream.Write(text.data(), static_cast<std::uint32_t>(text.size()));
}

}  // namespace

void WriteMultiPartBodyWith(const std::string& boundary, CBinaryStream& stream,
                        const std::vector<CMimeMultiPart>& parts) {
  const std::string line = "--" + boundary;
  for (const CMimeMultiPart& part : parts) {
    Put(stream, line);
    Put(stream, "\r\n");
    Put(stream, part.Header());
    Put(stream, "\r\n\r\n");
    // A part with non-empty content writes those bytes; otherwise it writes its text.
    if (!part.Content().empty()) {
      stream.Write(part.Content().data(), static_cast<std::uint32_t>(part.Content().size()));
    } else {
      Put(stream, part.Text());
    }
    Put(stream, "\r\n");
  }
  Put(stream, line);
  Put(stream, "--\r\n");
}

void WriteMultiPartBody(std::string& boundary, CBinaryStream& stream, const std::vector<CMimeMultiPart>& parts) {
  char line[32];
  // The boundary is the current time in seconds: 12345 is formatted as "--12345", and the boundary
  // becomes "12345".
  std::snprintf(line, sizeof line, "--%d", static_cast<int>(std::time(nullptr)));
  boundary = line + 2;
  WriteMultiPartBodyWith(boundary, stream, parts);
}

std::vector<char> StreamBytes(CBinaryStream& stream) {
  const CBinaryStream::CMemoryInfo* block = stream.Flatten();
  if (!block || block->size == 0) return {};
  return std::vector<char>(reinterpret_cast<const char*>(block->data),
                           reinterpret_cast<const char*>(block->data) + block->size);
}

}  // namespace virelle
