// Fuzz target of the hive reader and writer. For any bytes:
// - reading either gives a hive or raises HiveParseError, nothing else;
// - the text written for a hive reads back and is written again to the
//   very same bytes, so a hive that went through this program once keeps
//   every name, value and key through every later save.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/hive.h"

namespace hive = tvk::platform::hive;

namespace {

constexpr std::uint64_t kNow = 0x1da1747c66d0000ULL;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

struct Outcome {
  std::optional<std::string> text;  // the hive written again, when it read
  int errorLine = 0;
};

template <typename Read>
Outcome Try(Read read) {
  Outcome out;
  try {
    out.text = hive::WriteHive(read());
  } catch (const hive::HiveParseError& e) {
    out.errorLine = e.line();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Outcome whole = Try([&] { return hive::ParseHive(text, kNow); });
  if (!whole.text) return 0;
  const Outcome again = Try([&] { return hive::ParseHive(*whole.text, 0); });
  if (!again.text) Broken("the written text does not read");
  if (*again.text != *whole.text) Broken("the written text is not written again as it is");
  return 0;
}
