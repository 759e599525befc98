// Fuzz target of the INI editor. The input is a section, a key and a value
// followed by the file's bytes. For any input the reader and the editor
// return without fault, and the editor refuses exactly the names and
// values that hold a line break. For plain names and values (printable
// ASCII that the profile-string grammar takes as it is) the value reads
// back as written, and writing it again changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/formats/ini.h"

namespace ini = tvk::platform;

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Printable ASCII without the characters that give a name or a value
// another meaning on reading (brackets, '=', ';', quotes) and without the
// blanks that reading trims from either end.
bool Plain(std::string_view s, bool name) {
  if (s.empty()) return !name;
  if (s.front() == ' ' || s.back() == ' ') return false;
  for (char c : s) {
    if (c < 0x20 || c > 0x7e || c == '\t') return false;
    if (c == '"' || c == '\'') return false;
    if (name && (c == '[' || c == ']' || c == '=' || c == ';')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int codePage = in.PickValueInArray({1250, 1252, 437});
  const std::string section = in.ConsumeRandomLengthString(64);
  const std::string key = in.ConsumeRandomLengthString(64);
  const std::string value = in.ConsumeRandomLengthString(128);
  const std::string file = in.ConsumeRemainingBytesAsString();

  (void)ini::IniReadText(file, section, key, "default", codePage);
  const std::optional<std::string> edited = ini::IniEditText(file, section, key, value, codePage);
  const bool refused = HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value);
  if (edited.has_value() == refused) Broken("refused other than for a line break");
  if (!edited || !Plain(section, true) || !Plain(key, true) || !Plain(value, false)) return 0;
  if (ini::IniReadText(*edited, section, key, "\x01", codePage) != value) Broken("the value does not read back");
  const std::optional<std::string> again = ini::IniEditText(*edited, section, key, value, codePage);
  if (!again || *again != *edited) Broken("writing the same value again changes the file");
  return 0;
}
