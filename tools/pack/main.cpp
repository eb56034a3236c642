// virelle-pack: makes, lists, extracts and appends the ".pfs" archives the engine reads.
#include <cstdio>
#include <string>
#include <vector>

#include "PackCommands.h"
#include "PackMessages.h"
#include "system/Charset.h"

using namespace virelle;
namespace msg = virelle::pack_messages;

namespace {

// An empty problem prints only the usage. Every use returns 2.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "virelle-pack: %s\n", problem.c_str());
  std::fputs(msg::kUsage, stderr);
  return 2;
}

bool ParseSize(const std::string& text, std::uint64_t& value) {
  // Allowing at most 12 digits keeps the value below 10^12, well inside uint64_t. Zero is refused,
  // so a splitSize of 0 can only mean no splitting.
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("");
  if (args[0] == "-h" || args[0] == "--help") {
    std::fputs(msg::kUsage, stdout);
    return 0;
  }
  const std::string command = args[0];
  pack::CCreateOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Any argument that starts with "--" and is longer than two characters is an option that takes
    // the next argument as its value; a bare "--" is positional.
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      if (i + 1 >= args.size()) return Usage(std::string(msg::kMissingValue) + ": " + arg);
      const std::string value = args[++i];
      // Options are tied to commands: --format and --split-size work only for create, and
      // --charset for every command except append. Anywhere else they count as unknown.
      if (arg == "--format" && command == "create") {
        options.format = PackFormatFromSignature(value);
        // Besides a known format, only three-character values are accepted.
        if (options.format == PACK_UNKNOWN || value.size() != 3) return Usage(msg::kBadFormat);
      } else if (arg == "--split-size" && command == "create") {
        if (!ParseSize(value, options.splitSize)) return Usage(msg::kBadSplitSize);
      } else if (arg == "--charset" && command != "append") {
        options.charset = CharsetFromName(value);
      } else {
        return Usage(std::string(msg::kUnknownOption) + ": " + arg);
      }
    } else {
      // Options and positional arguments may be mixed in any order.
      positional.push_back(arg);
    }
  }
  if (command == "create") {
    if (positional.size() < 2) return Usage(msg::kWrongArguments);
    // The first positional argument is the output, and the rest are folders in the order given.
    return pack::Create(positional[0], {positional.begin() + 1, positional.end()}, options);
  }
  if (command == "list") {
    if (positional.size() != 1) return Usage(msg::kWrongArguments);
    return pack::List(positional[0], options.charset);
  }
  if (command == "extract") {
    if (positional.size() != 2) return Usage(msg::kWrongArguments);
    return pack::Extract(positional[0], positional[1], options.charset);
  }
  if (command == "append") {
    if (positional.size() != 2) return Usage(msg::kWrongArguments);
    return pack::Append(positional[0], positional[1]);
  }
  return Usage(std::string(msg::kUnknownCommand) + ": " + command);
}
