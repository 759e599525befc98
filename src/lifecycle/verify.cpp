#include "lifecycle/verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lifecycle/record_json.h"
#include "platform/files/fd.h"
#include "platform/files/files.h"
#include "platform/files/sha256.h"
#include "resources/strings/lifecycle.h"
#include "support/text_format.h"
#include "support/uninstall_log.h"

namespace tvk::lifecycle {
namespace {

using What = RecordedChange::What;

constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string RootAbbrev(platform::RegRoot root) { return root == platform::RegRoot::LocalMachine ? "HKLM" : "HKCU"; }

std::string KeyItem(const RecordedChange& c) { return RootAbbrev(c.root) + "\\" + c.key; }
std::string ValueItem(const RecordedChange& c) { return KeyItem(c) + " \"" + c.name + "\""; }

// Whether `key` is the uninstall entry `entry` or lies below it.
bool InEntry(const RecordedChange& c, const std::u16string& entry) {
  if (c.root != platform::RegRoot::LocalMachine) return false;
  const std::u16string key = FoldedName(c.key);
  return key == entry || key.starts_with(entry + u"\\");
}

// The digest of the file at `host` now; empty when it is no readable
// regular file.
std::string DigestNow(const std::string& host, std::uint64_t& size) {
  platform::Fd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  size = static_cast<std::uint64_t>(st.st_size);
  platform::Sha256 digest;
  if (!platform::HashRange(fd.get(), 0, size, digest)) return {};
  return digest.HexDigest();
}

// Whether the value holds what the record says was written.
enum class ValueState { Same, Missing, Changed };
ValueState ValueNow(platform::Machine& machine, const RecordedChange& c) {
  const platform::RegOpenResult key = machine.registry().OpenReadOnly(c.root, c.key);
  if (!key) return ValueState::Missing;
  const std::optional<platform::RegType> type = key.key->ValueType(c.name);
  if (!type) return ValueState::Missing;
  if (*type != c.type) return ValueState::Changed;
  if (c.type == platform::RegType::Dword) {
    return key.key->ReadDword(c.name) == static_cast<std::uint32_t>(c.number) ? ValueState::Same : ValueState::Changed;
  }
  if (c.type == platform::RegType::Sz || c.type == platform::RegType::ExpandSz) {
    return key.key->ReadString(c.name) == c.text ? ValueState::Same : ValueState::Changed;
  }
  return ValueState::Same;
}

bool IsShortcut(const RecordedChange& c) { return c.hostPath.ends_with(".lnk"); }

std::string Shown(const RecordedChange& c) { return c.windowsPath.empty() ? c.hostPath : c.windowsPath; }

}  // namespace

std::string UninstallEntryKey(std::string_view name) { return std::string(kUninstallKey) + "\\" + std::string(name); }

std::vector<Difference> CompareWithRecord(platform::Machine& machine, const InstallationRecord& record) {
  std::vector<Difference> out;
  const std::u16string entry = FoldedName(UninstallEntryKey(record.name));
  for (const RecordedChange& c : record.changes) {
    switch (c.what) {
      case What::FileWritten: {
        const std::string what = IsShortcut(c) ? "shortcut" : "file";
        std::uint64_t size = 0;
        const std::string now = DigestNow(c.hostPath, size);
        if (now.empty()) {
          out.push_back({what, Shown(c), "missing"});
        } else if (!c.sha256.empty() && (now != c.sha256 || size != c.size)) {
          out.push_back({what, Shown(c), "changed"});
        }
        break;
      }
      case What::FolderCreated: {
        struct stat st {};
        if (::stat(c.hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) out.push_back({"folder", Shown(c), "missing"});
        break;
      }
      case What::KeyCreated:
        if (!machine.registry().KeyExists(c.root, c.key)) {
          if (InEntry(c, entry) && FoldedName(c.key) == entry) {
            out.push_back({"uninstallEntry", record.name, "missing"});
          } else if (!InEntry(c, entry)) {
            out.push_back({"key", KeyItem(c), "missing"});
          }
        }
        break;
      case What::ValueWritten: {
        const ValueState state = ValueNow(machine, c);
        if (state == ValueState::Same) break;
        const bool inEntry = InEntry(c, entry);
        // A value of a missing uninstall entry is named by the entry alone.
        if (inEntry && !machine.registry().KeyExists(platform::RegRoot::LocalMachine, UninstallEntryKey(record.name))) {
          break;
        }
        out.push_back({inEntry ? "uninstallEntry" : "value", ValueItem(c),
                       state == ValueState::Missing ? "missing" : "changed"});
        break;
      }
      default: break;
    }
  }
  return out;
}

std::vector<Difference> CompareLegacy(platform::Machine& machine, std::string_view name) {
  std::vector<Difference> out;
  if (!machine.registry().KeyExists(platform::RegRoot::LocalMachine, UninstallEntryKey(name))) {
    out.push_back({"uninstallEntry", std::string(name), "missing"});
  }
  const std::optional<std::string> folder = LegacyProductFolder(machine, name);
  if (!folder) return out;
  const std::string logPath = *folder + std::string(kUninstallLogName);
  const std::optional<std::string> bytes = platform::ReadFileBytes(logPath);
  if (!bytes) {
    out.push_back({"file", logPath, "missing"});
    return out;
  }
  for (const UninstallRecord& r : DecodeUninstallLog(*bytes)) {
    if (r.kind == kLogShortcut && !platform::FileExists(r.path)) out.push_back({"shortcut", r.path, "missing"});
    if (r.kind >= kLogFile10 && !platform::FileExists(r.path)) out.push_back({"file", r.path, "missing"});
  }
  return out;
}

std::string DifferenceLine(const Difference& d) {
  const bool missing = d.reason == "missing";
  std::string_view pattern;
  if (d.what == "file") pattern = missing ? text::kDiffFileMissing : text::kDiffFileChanged;
  else if (d.what == "shortcut") pattern = missing ? text::kDiffShortcutMissing : text::kDiffShortcutChanged;
  else if (d.what == "folder") pattern = text::kDiffFolderMissing;
  else if (d.what == "key") pattern = text::kDiffKeyMissing;
  else if (d.what == "uninstallEntry") pattern = missing ? text::kDiffEntryMissing : text::kDiffEntryChanged;
  else pattern = missing ? text::kDiffValueMissing : text::kDiffValueChanged;
  return FormatText(pattern, {d.item});
}

}  // namespace tvk::lifecycle
