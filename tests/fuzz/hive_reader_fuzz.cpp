// Fuzz target of the hive reader and writer. For any bytes:
// - reading either gives a hive or raises HiveParseError, nothing else;
// - reading in parts (starting at key lines) gives the same hive, or fails
//   at the same line, as reading the whole;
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

#include "platform/hive.h"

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

// Up to three key lines spread over the text, where parts start (each
// part is read by a thread of its own, so a part per key line would make
// every run slow).
std::vector<std::size_t> PartStarts(std::string_view text) {
  std::vector<std::size_t> keyLines;
  for (std::size_t i = 1; i < text.size(); ++i)
    if (text[i] == '[' && text[i - 1] == '\n') keyLines.push_back(i);
  std::vector<std::size_t> starts;
  for (std::size_t quarter = 1; quarter <= 3 && !keyLines.empty(); ++quarter) {
    const std::size_t at = keyLines[keyLines.size() * quarter / 4];
    if (starts.empty() || starts.back() != at) starts.push_back(at);
  }
  return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Outcome whole = Try([&] { return hive::ParseHive(text, kNow); });
  const Outcome parts = Try([&] { return hive::ParseHiveInParts(text, kNow, PartStarts(text)); });
  if (whole.text != parts.text || whole.errorLine != parts.errorLine) Broken("parts differ from the whole");
  if (!whole.text) return 0;
  const Outcome again = Try([&] { return hive::ParseHive(*whole.text, 0); });
  if (!again.text) Broken("the written text does not read");
  if (*again.text != *whole.text) Broken("the written text is not written again as it is");
  return 0;
}
