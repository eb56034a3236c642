// Tokenizer fuzz target. The first byte picks the character set (Shift_JIS or
// UTF-8) and whether a tag settings document is present; the rest is the script.
// No input may crash, hang, or leave a CR in any block.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "script/CKelParser.h"
#include "system/CIni.h"

namespace {

bool HasCr(const std::string& text) { return text.find('\r') != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace virelle;
  if (size == 0) return 0;
  static const std::shared_ptr<const CIni> settings = [] {
    auto ini = std::make_shared<CIni>();
    ini->Parse("[chara]\n0=name\n1=face\n[a]\n0=x\n");
    return ini;
  }();
  const int charset = (data[0] & 1) != 0 ? CHARSET_UTF8 : CHARSET_SJIS;
  CKelParser parser((data[0] & 2) != 0 ? settings : nullptr);
  parser.SetCharset(charset);
  parser.Parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  if (parser.GetLine() != 0) std::abort();
  for (const ScriptBlockPtr& block : parser.GetBlocks()) {
    if (block->type < CScriptBlock::TYPE_TEXT || block->type > CScriptBlock::TYPE_ERROR) std::abort();
    if (HasCr(block->name)) std::abort();
    for (const auto& [name, value] : block->attributes) {
      if (HasCr(name) || HasCr(value)) std::abort();
    }
  }
  return 0;
}
