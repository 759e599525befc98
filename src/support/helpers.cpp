// Registry, path and folder helpers. Every registry helper opens its key on
// the current machine, does one thing and lets the key go before it returns.
#include "support/helpers.h"

#include <charconv>
#include <limits>
#include <optional>

#include "platform/text/codepage.h"
#include "platform/prefix/environment.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "resources/strings/common.h"

namespace tvk {
namespace {

using platform::Machine;
using platform::RegOpen;

constexpr std::string_view kShellFoldersKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The shell's path buffer holds 260 characters and the terminating NUL.
constexpr std::size_t kMaxPath = 260;

// Fetched anew on each call rather than cached, so a helper works on whichever machine is current
// at that moment.
platform::Registry& Reg() { return Machine::Current().registry(); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

RegistryAccessError::RegistryAccessError()
    : platform::RegistryError(std::string(text::kRegistryAccessDenied)) {}

std::string RegReadString(RegRoot root, std::string_view key, std::string_view name) {
  if (!Reg().KeyExists(root, key)) return {};
  platform::RegOpenResult opened = Reg().OpenReadOnly(root, key);
  // This test must precede the general failure check, or a key that vanished after KeyExists would
  // be reported as denied access instead of reading as empty.
  if (opened.status == RegOpen::NotFound) return {};  // removed in between
  if (!opened) throw RegistryAccessError();
  return opened.key->ReadString(name).value_or(std::string());
}

bool RegWriteString(RegRoot root, std::string_view key, std::string_view name, std::string_view value) {
  platform::RegOpenResult opened = Reg().OpenOrCreate(root, key);
  if (!opened) return false;
  opened.key->WriteString(name, value);
  return true;
}

bool RegWriteInteger(RegRoot root, std::string_view key, std::string_view name, std::int32_t value) {
  platform::RegOpenResult opened = Reg().OpenOrCreate(root, key);
  if (!opened) return false;
  // The cast keeps the bit pattern, so -1 is stored as the DWORD 0xFFFFFFFF.
  opened.key->WriteDword(name, static_cast<std::uint32_t>(value));
  return true;
}

void RegFlushKey(RegRoot root) { Reg().Flush(root); }

void RegFlushAll() { Reg().Flush(); }

std::string JoinPath(std::string_view folder, std::string_view tail) {
  std::string out(folder);
  // The empty test guards back(), which is undefined on an empty string, and turns an empty folder
  // into "\". Only the folder's end is examined: a tail starting with a backslash yields two in a
  // row.
  if (out.empty() || out.back() != '\\') out += '\\';
  out += tail;
  return out;
}

std::string PlainFolder(std::string_view text) {
  if (text.empty()) return "\\";
  const bool root = text == "\\" || (text.size() == 3 && text[1] == ':');
  // "C:\Tvk\" loses its last character, while "C:\Tvk\\" and "C:\" come back unchanged. The size
  // test keeps the look at the second-last character inside the text.
  const bool oneTrailing = text.back() == '\\' && (text.size() < 2 || text[text.size() - 2] != '\\');
  if (root || !oneTrailing) return std::string(text);
  return std::string(text.substr(0, text.size() - 1));
}

std::string StoredFolder(std::string_view folder) {
  // JoinPath would turn an empty folder into "\", which reads as the root, so empty is handled
  // first.
  return folder.empty() ? std::string() : JoinPath(folder, "");
}

std::string ShellFolderPath(std::string_view name) {
  platform::RegOpenResult opened = Reg().OpenReadOnly(RegRoot::CurrentUser, kShellFoldersKey);
  if (!opened) {
    throw platform::RegistryError("Folder key \"" + std::string(kShellFoldersKey) + "\" not found");
  }
  std::optional<std::string> value = opened.key->ReadString(name);
  // An empty value counts as missing, because callers joining a tail to it would otherwise end up
  // at the root.
  if (!value || value->empty()) {
    throw platform::RegistryError("\"" + std::string(name) + "\" item not found in registry");
  }
  return *value;
}

std::string ResolveFolder(std::string_view name) {
  // A variable that is set but empty falls through to the registry as if it were unset.
  if (std::optional<std::string> value = platform::GetEnvVar(name); value && !value->empty()) {
    return *value;
  }
  return ShellFolderPath(name);
}

std::string SpecialFolderPath(int csidl) {
  try {
    const std::optional<std::string> folder = platform::SpecialFolder(csidl);
    if (!folder || folder->empty()) return {};
    // The length is measured in UTF-16 units, not UTF-8 bytes, so accented letters don't make a
    // path seem too long.
    if (platform::Utf8ToUtf16(*folder).size() >= kMaxPath) return {};
    return PlainFolder(*folder);
  } catch (const std::exception&) {
    return {};
  }
}

std::string CommonAppDataFolder() { return SpecialFolderPath(platform::kCsidlCommonAppData); }
std::string CommonProgramFilesFolder() { return SpecialFolderPath(platform::kCsidlProgramFilesCommon); }

bool ParseIntOrZero(std::string_view text, std::int32_t& value) {
  // Written before any check, so every failing return leaves 0 in the caller's variable.
  value = 0;
  if (text.empty()) return true;
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);  // from_chars takes '-' only
  // Refuses a lone "+" and also "+-5", which from_chars would accept as -5 once the plus is
  // removed.
  if (digits.empty() || (digits.front() == '-' && text.front() == '+')) return false;
  std::int32_t parsed = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  // Overflow such as "2147483648" sets ec, and trailing text such as "12a" stops the parse before
  // the end; both fail.
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  value = parsed;
  return true;
}

// The run need not start the text: "V24.1" gives "24". Without digits both indexes reach the end
// and the result is empty.
std::string LeadingDigits(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && !IsDigit(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return std::string(text.substr(start, end - start));
}

int LastPos(std::string_view sub, std::string_view text) {
  // The size test also keeps the unsigned subtraction below from wrapping around.
  if (sub.empty() || text.empty() || sub.size() > text.size()) return 0;
  // Runs from the last possible start down to 0, decrementing after the test so the unsigned index
  // never passes below zero. For "bc" in "abcabc" it starts at 4, matches there and returns 5.
  for (std::size_t pos = text.size() - sub.size() + 1; pos-- > 0;) {
    if (text.substr(pos, sub.size()) == sub) return static_cast<int>(pos) + 1;
  }
  return 0;
}

bool IsRealEntry(std::string_view name) { return name != "." && name != ".."; }

int CountFolderEntries(std::string_view folder) {
  try {
    const std::optional<std::size_t> count = platform::CountDirectoryEntries(folder);
    if (!count) return 0;
    // Clamps before narrowing, since a count beyond int's range could otherwise come out negative.
    return *count > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                : static_cast<int>(*count);
  } catch (const std::exception&) {
    // A folder that can't be read counts as empty, so 0 doesn't prove that nothing is in it.
    return 0;
  }
}

}  // namespace tvk
