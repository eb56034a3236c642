// Fuzzes what virelle-debugger does with a message another process put into the
// shared block: the first four bytes are the count as written (not trusted), the
// rest the payload. The count must be bounded by the block, and every line
// (cut over messages, in any encoding) shown, filtered and classified safely.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "../../tools/debugger/CLogView.h"
#include "network/CProcessCommunication.h"

using namespace virelle;

namespace {

class CViewer : public CProcessCommunication {
 public:
  CViewer(const std::string& base, CLogView& view) : CProcessCommunication(base, 256), m_view(view) {}

 protected:
  void OnRequest(std::uint8_t* data, std::uint32_t& length) override {
    m_view.Feed(data, length);
    length = 0;
  }

 private:
  CLogView& m_view;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  static const std::string name = "VirelleFuzz_" + std::to_string(reinterpret_cast<std::uintptr_t>(&size) & 0xffffff);
  CLogView::SOptions options;
  options.level = 2;
  options.grep.emplace("debugprint|\\[");
  options.colour = true;
  CLogView view(std::move(options), sink, sink);
  CViewer debugger(name, view);
  std::unique_ptr<ISharedChannel> game = OpenSharedChannel(name);
  if (!debugger.IsValid() || !game) return 0;
  // Up to three messages: each a 4-byte count and as much payload as fits.
  for (int i = 0; i < 3 && size >= 4; ++i) {
    std::memcpy(game->Block(), data, 4);
    data += 4;
    size -= 4;
    const std::size_t n = std::min(size, game->Size() - 4);
    std::memcpy(game->Block() + 4, data, n);
    data += n;
    size -= n;
    game->Raise(ISharedChannel::kServer);
    debugger.Poll();
  }
  view.Flush();
  GuessLogLevel(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
