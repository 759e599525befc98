// The environment of a Windows process in the prefix, built from the
// registry in the order Wine builds it (later sources win):
//   1. SystemDrive and SystemRoot, fixed;
//   2. HKLM Session Manager\Environment;
//   3. HKCU\Environment (its PATH is appended to the system PATH);
//   4. HKCU\Volatile Environment and ProfileList (ALLUSERSPROFILE,
//      ProgramData, PUBLIC);
//   5. CurrentVersion: ProgramFiles..., CommonProgramFiles...;
//   6. the computer name.
// REG_EXPAND_SZ values are expanded against what is already set. Host
// variables never enter; Machine::OverrideEnv entries are applied last.
#include "platform/prefix/environment.h"

#include <vector>

#include "platform/text/codepage.h"
#include "platform/prefix/machine.h"

namespace tvk::platform {
namespace {

// Answers questions about variables and special folders by building a fresh table of variables
// from the registry on each call that needs one. The table is filled step by step, a later step
// replacing what an earlier one set, and expansion sees only what is already there, so the order
// of the steps decides the result. Folder lookups build the same table to expand the paths they
// read. A key that cannot be opened, or a value that cannot be read as text, counts as not set.
constexpr std::string_view kSystemEnvKey = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr std::string_view kProfileListKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr std::string_view kCurrentVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr std::string_view kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr std::string_view kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Holds at most one entry for a name, compared without regard to case, as long as all additions go
// through Set.
class Block {
 public:
  // Returns a copy, so the result stays good when a later Set moves or replaces entries.
  std::optional<std::string> Get(std::string_view name) const {
    for (const auto& [n, v] : vars_) {
      if (SameTextNoCase(n, name)) return v;
    }
    return std::nullopt;
  }
  void Set(std::string_view name, std::string value) {
    for (auto& [n, v] : vars_) {
      if (SameTextNoCase(n, name)) {
        // The newer spelling of the name is kept along with the value; the entry keeps its place.
        n = name, v = std::move(value);
        return;
      }
    }
    vars_.emplace_back(std::string(name), std::move(value));
  }
  void Erase(std::string_view name) {
    std::erase_if(vars_, [&](const auto& var) { return SameTextNoCase(var.first, name); });
  }
  // Makes one pass and does not scan inserted values again: if A holds "%B%", expanding "%A%"
  // gives "%B%". With SystemRoot set to C:\windows, "%SystemRoot%\temp" gives "C:\windows\temp".
  std::string Expand(std::string_view text) const {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t open = text.find('%', pos);
      if (open == std::string_view::npos) break;
      const std::size_t close = text.find('%', open + 1);
      if (close == std::string_view::npos) break;
      out.append(text.substr(pos, open - pos));
      const std::string_view name = text.substr(open + 1, close - open - 1);
      // An empty name, from "%%", counts as unknown, so both signs stay in the text.
      std::optional<std::string> value = name.empty() ? std::nullopt : Get(name);
      if (value) {
        out += *value;
        pos = close + 1;
      } else {  // unknown: kept as written; the closing '%' may open another
        // With x unset, "%x%SystemRoot%" first yields "%x"; the second '%' then opens SystemRoot,
        // and the result is "%xC:\windows". `close` lies beyond `pos`, so the loop always
        // advances.
        out.append(text.substr(open, close - open));
        pos = close;
      }
    }
    // Also carries over the tail after an unpaired '%'.
    out.append(text.substr(pos));
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
};

// A failed open and a thrown RegistryError look the same to callers: no key.
std::optional<RegKey> OpenKey(RegRoot root, std::string_view key) {
  try {
    RegOpenResult opened = Machine::Current().registry().OpenReadOnly(root, key);
    if (opened) return opened.key;
  } catch (const RegistryError&) {
  }
  return std::nullopt;
}

// A string value, REG_EXPAND_SZ expanded against `block`.
std::optional<std::string> ReadText(const RegKey& key, std::string_view name, const Block& block) {
  try {
    const std::optional<RegType> type = key.ValueType(name);
    // A missing type matches neither constant, so an absent value leaves here along with numbers
    // and binary data.
    if (type != RegType::Sz && type != RegType::ExpandSz) return std::nullopt;
    std::optional<std::string> text = key.ReadString(name);
    if (text && type == RegType::ExpandSz) text = block.Expand(*text);
    return text;
  } catch (const RegistryError&) {
    return std::nullopt;
  }
}

// Each value is expanded against the block as it stands, including values set earlier from this
// same key, so the order of ValueNames matters when they refer to one another.
void AddKey(Block& block, RegRoot root, std::string_view keyName, bool appendPath) {
  const std::optional<RegKey> key = OpenKey(root, keyName);
  if (!key) return;
  for (const std::string& name : key->ValueNames()) {
    // The key's default value has no name and so cannot become a variable.
    if (name.empty()) continue;
    std::optional<std::string> value = ReadText(*key, name, block);
    if (!value) continue;
    if (appendPath && SameTextNoCase(name, "PATH")) {
      // An unset or empty PATH gets no leading ';'. Otherwise "C:\windows" and a user value of
      // "D:\bin" make "C:\windows;D:\bin".
      if (std::optional<std::string> system = block.Get("PATH"); system && !system->empty()) {
        value = *system + ";" + *value;
      }
    }
    block.Set(name, std::move(*value));
  }
}

// Reads one value and sets it under several names, all with the same expanded text. If the key or
// value is missing, whatever the block already holds under those names stays.
void AddFrom(Block& block, const std::optional<RegKey>& key, std::string_view value,
             std::initializer_list<std::string_view> names) {
  if (!key) return;
  const std::optional<std::string> text = ReadText(*key, value, block);
  if (!text) return;
  for (std::string_view name : names) block.Set(name, *text);
}

void AddProfile(Block& block, const std::optional<RegKey>& profiles) {
  AddKey(block, RegRoot::CurrentUser, "Volatile Environment", false);
  AddFrom(block, profiles, "ProgramData", {"ALLUSERSPROFILE", "ProgramData"});
  AddFrom(block, profiles, "Public", {"PUBLIC"});
}

Block BuildBlock() {
  // The block's many reads see one state of each hive.
  const Registry::ReadHold hold(Machine::Current().registry());
  Block block;
  // Set first so that registry text can refer to them. Nothing protects them: a registry value of
  // the same name replaces them.
  block.Set("SystemDrive", "C:");
  block.Set("SystemRoot", "C:\\windows");
  // The profile's variables are known before the environment keys are
  // read, so that %USERPROFILE% in them expands as on Windows; they are
  // applied again afterwards and so still win.
  const auto profiles = OpenKey(RegRoot::LocalMachine, kProfileListKey);
  AddProfile(block, profiles);
  AddKey(block, RegRoot::LocalMachine, kSystemEnvKey, false);
  AddKey(block, RegRoot::CurrentUser, "Environment", true);
  // This pass reads the values anew, so their expansion can now also use variables from the two
  // environment keys.
  AddProfile(block, profiles);
  const auto version = OpenKey(RegRoot::LocalMachine, kCurrentVersionKey);
  AddFrom(block, version, "ProgramFilesDir", {"ProgramFiles", "ProgramW6432"});
  AddFrom(block, version, "ProgramFilesDir (x86)", {"ProgramFiles(x86)"});
  AddFrom(block, version, "CommonFilesDir", {"CommonProgramFiles", "CommonProgramW6432"});
  AddFrom(block, version, "CommonFilesDir (x86)", {"CommonProgramFiles(x86)"});
  auto computer = OpenKey(RegRoot::LocalMachine, "System\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName");
  // The fallback is taken when the first key is absent and also when it exists without the value.
  if (!computer || !computer->ValueExists("ComputerName")) {
    computer = OpenKey(RegRoot::LocalMachine, "System\\CurrentControlSet\\Control\\ComputerName\\ComputerName");
  }
  AddFrom(block, computer, "ComputerName", {"COMPUTERNAME"});
  // Applied as given, without expansion. Texts expanded earlier keep the old value: overriding
  // SystemRoot does not alter a PATH already built from it. An entry without a value removes the
  // variable.
  for (const auto& [name, value] : Machine::Current().envOverrides()) {
    if (value) {
      block.Set(name, *value);
    } else {
      block.Erase(name);
    }
  }
  return block;
}

// Explorer shell folder: "User Shell Folders" (expanded) first, then
// "Shell Folders", as the shell looks them up.
std::optional<std::string> ShellFolder(RegRoot root, std::string_view name) {
  const Block block = BuildBlock();
  // An empty text in the first key does not end the search; the second key is still tried.
  for (std::string_view keyName : {kUserShellFolders, kShellFolders}) {
    if (const auto key = OpenKey(root, keyName)) {
      std::optional<std::string> text = ReadText(*key, name, block);
      if (text && !text->empty()) return text;
    }
  }
  return std::nullopt;
}

std::optional<std::string> CurrentVersionValue(std::string_view name) {
  const auto key = OpenKey(RegRoot::LocalMachine, kCurrentVersionKey);
  if (!key) return std::nullopt;
  // The block is built only once the key is known to exist, as building it takes many registry
  // reads.
  std::optional<std::string> text = ReadText(*key, name, BuildBlock());
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// Stops at three characters so that a drive root such as "C:\" keeps its separator, while
// "D:\data\" becomes "D:\data".
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

std::optional<std::string> GetEnvVar(std::string_view name) { return BuildBlock().Get(name); }

std::string SystemDirectory() { return "C:\\windows\\system32"; }

std::string TempPath() {
  const Block block = BuildBlock();
  std::optional<std::string> path;
  // The first variable that is set and not empty wins; an empty TMP is passed over for TEMP.
  for (std::string_view name : {"TMP", "TEMP", "USERPROFILE"}) {
    path = block.Get(name);
    if (path && !path->empty()) break;
  }
  // Tested again because the loop may end with the last name unset or empty. Either way `out` is
  // not empty, which back() below requires.
  std::string out = (path && !path->empty()) ? *path : std::string("C:\\windows");
  if (out.back() != '\\') out += '\\';
  return out;
}

// Only the Windows and system folders are fixed; the others come from the registry, so a known
// number can still give nullopt.
std::optional<std::string> SpecialFolder(int csidl) {
  std::optional<std::string> path;
  switch (csidl) {
    case kCsidlDesktop: path = ShellFolder(RegRoot::CurrentUser, "Desktop"); break;
    case kCsidlPersonal: path = ShellFolder(RegRoot::CurrentUser, "Personal"); break;
    case kCsidlAppData: path = ShellFolder(RegRoot::CurrentUser, "AppData"); break;
    case kCsidlLocalAppData: path = ShellFolder(RegRoot::CurrentUser, "Local AppData"); break;
    case kCsidlCommonDesktop: path = ShellFolder(RegRoot::LocalMachine, "Common Desktop"); break;
    case kCsidlCommonAppData: path = ShellFolder(RegRoot::LocalMachine, "Common AppData"); break;
    case kCsidlWindows: path = "C:\\windows"; break;
    case kCsidlSystem: path = SystemDirectory(); break;
    case kCsidlProgramFiles: path = CurrentVersionValue("ProgramFilesDir"); break;
    case kCsidlProgramFilesCommon: path = CurrentVersionValue("CommonFilesDir"); break;
    default: return std::nullopt;
  }
  // Catches a folder that the registry does not name; an unknown number has already returned
  // above.
  if (!path || path->empty()) return std::nullopt;
  return WithoutTrailingSeparator(*path);
}

}  // namespace tvk::platform
