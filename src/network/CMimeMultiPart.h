#pragma once
// One part of a multipart/form-data body, and the writer of the whole body.
#include <string>
#include <vector>

#include "file/CBinaryStream.h"

namespace virelle {

class CMimeMultiPart {
 public:
  // A text part.
  CMimeMultiPart(std::string header, std::string text) : m_header(std::move(header)), m_text(std::move(text)) {}
  // A binary part (the bytes of a file).
  CMimeMultiPart(std::string header, std::vector<char> content, bool /*binary*/)
      : m_header(std::move(header)), m_content(std::move(content)) {}
  virtual ~CMimeMultiPart() = default;

  const std::string& Header() const { return m_header; }
  const std::string& Text() const { return m_text; }
  const std::vector<char>& Content() const { return m_content; }

 private:
  std::string m_header;  // one or more header lines without the final line end
  std::string m_text;
  std::vector<char> m_content;
};

// Writes `parts` into `stream` between boundary lines made from the current
// time ("--%d") and gives the boundary (without the leading "--").
void WriteMultiPartBody(std::string& boundary, CBinaryStream& stream, const std::vector<CMimeMultiPart>& parts);
// The same with a given boundary (the tests fix it).
void WriteMultiPartBodyWith(const std::string& boundary, CBinaryStream& stream, const std::vector<CMimeMultiPart>& parts);

// The stream's bytes as one block.
std::vector<char> StreamBytes(CBinaryStream& stream);

}  // namespace virelle
