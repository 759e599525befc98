// The record's changes from a recording, the merge with an earlier record
// of the same name, and the choice of an installation.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "lifecycle/record.h"
#include "lifecycle/record_json.h"
#include "platform/files/fd.h"
#include "platform/files/files.h"
#include "platform/files/sha256.h"

namespace tvk::lifecycle {
namespace {

using platform::Before;
using platform::ChangeKind;
using What = RecordedChange::What;

constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr std::string_view kProductHead = "Tervo_K V17 ";

// The Windows form of host paths, worked out once per folder.
class WindowsNames {
 public:
  std::string Of(const std::string& host) {
    const std::size_t cut = host.rfind('/');
    if (cut == std::string::npos) return {};
    const std::string folder = host.substr(0, cut);
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
      std::optional<std::string> windows;
      try {
        windows = platform::WindowsPath(folder.empty() ? std::string("/") : folder);
      } catch (const std::exception&) {
        windows.reset();
      }
      it = folders_.emplace(folder, windows.value_or(std::string())).first;
    }
    if (it->second.empty()) return {};
    std::string out = it->second;
    if (!out.ends_with('\\')) out += '\\';
    return out + host.substr(cut + 1);
  }

 private:
  std::unordered_map<std::string, std::string> folders_;
};

// The digest of a file as it is now; none when it is not a readable
// regular file.
std::pair<std::string, std::uint64_t> DigestOnDisk(const std::string& host) {
  platform::Fd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  platform::Sha256 digest;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (!platform::HashRange(fd.get(), 0, size, digest)) return {};
  return {digest.HexDigest(), size};
}

// What an entry changes, for telling the changes of one item.
std::string ItemOf(const RecordedChange& c) {
  const auto folded = [](std::string_view text) {
    const std::u16string f = FoldedName(text);
    return std::string(reinterpret_cast<const char*>(f.data()), f.size() * sizeof(char16_t));
  };
  const std::string root = c.root == platform::RegRoot::LocalMachine ? "M" : "U";
  switch (c.what) {
    case What::ValueWritten:
    case What::ValueDeleted: return "v" + root + folded(c.key) + '\0' + folded(c.name);
    case What::KeyCreated: return "k" + root + folded(c.key);
    default: return "f" + c.hostPath;
  }
}

// A file or folder that the run made and removed again (the temporary
// folder of the archives) changed nothing: its entries, and those of all it
// held, are dropped. True when `removed` was such an entry.
bool DropMadeAndRemoved(std::vector<RecordedChange>& out, std::unordered_map<std::string, std::size_t>& written,
                        const std::string& removed) {
  const auto made = std::find_if(out.begin(), out.end(), [&](const RecordedChange& c) {
    return c.hostPath == removed && (c.what == What::FolderCreated || (c.what == What::FileWritten && c.before == Before::Absent));
  });
  if (made == out.end()) return false;
  const std::string inside = removed + "/";
  const auto within = [&](const RecordedChange& c) {
    return !c.hostPath.empty() && (c.hostPath == removed || c.hostPath.starts_with(inside));
  };
  out.erase(std::remove_if(made, out.end(), within), out.end());
  written.clear();
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].what == What::FileWritten || out[i].what == What::ValueWritten) written.emplace(ItemOf(out[i]), i);
  }
  return true;
}

}  // namespace

std::vector<RecordedChange> ChangesOf(const platform::ChangeRecording& recording) {
  std::vector<RecordedChange> out;
  std::unordered_map<std::string, std::size_t> written;  // files and values: their entry
  WindowsNames windows;
  recording.ForEach([&](const platform::Change& change) {
    RecordedChange c;
    switch (change.kind) {
      case ChangeKind::FileWritten: c.what = What::FileWritten; break;
      case ChangeKind::FolderCreated: c.what = What::FolderCreated; break;
      case ChangeKind::Removed: c.what = What::Removed; break;
      case ChangeKind::Moved: c.what = What::Moved; break;
      case ChangeKind::KeyCreated: c.what = What::KeyCreated; break;
      case ChangeKind::ValueWritten: c.what = What::ValueWritten; break;
      case ChangeKind::ValueDeleted: c.what = What::ValueDeleted; break;
      case ChangeKind::KeyDeleted:
      case ChangeKind::LogRecord: return;  // not written by an installation; the log is a file written
    }
    const bool registry = c.what == What::KeyCreated || c.what == What::ValueWritten || c.what == What::ValueDeleted;
    if (registry) {
      c.root = change.root;
      c.key = change.path;
      c.name = change.name;
      c.type = change.type;
      c.text = change.text;
      c.number = change.number;
    } else {
      c.hostPath = change.path;
      c.windowsPath = windows.Of(change.path);
      c.target = change.target;
    }
    c.before = change.before;
    c.beforeType = change.beforeType;
    c.beforeData = change.beforeData;
    if (c.what == What::Removed && DropMadeAndRemoved(out, written, c.hostPath)) return;
    if (c.what == What::FileWritten || c.what == What::ValueWritten) {
      const auto [it, first] = written.try_emplace(ItemOf(c), out.size());
      if (!first) {
        // Written again: the entry where it was first written keeps its
        // before-image and takes what was written last.
        RecordedChange& earlier = out[it->second];
        earlier.type = c.type;
        earlier.text = std::move(c.text);
        earlier.number = c.number;
        return;
      }
    }
    out.push_back(std::move(c));
  });
  for (RecordedChange& c : out) {
    if (c.what != What::FileWritten) continue;
    if (const std::optional<platform::ContentDigest> content = recording.content(c.hostPath)) {
      c.sha256 = content->sha256;
      c.size = content->size;
    } else {
      std::tie(c.sha256, c.size) = DigestOnDisk(c.hostPath);
    }
  }
  return out;
}

void MergeEarlier(InstallationRecord& record, const InstallationRecord& earlier) {
  std::unordered_map<std::string, const RecordedChange*> firsts;
  for (const RecordedChange& c : earlier.changes) firsts.try_emplace(ItemOf(c), &c);
  std::unordered_map<std::string, bool> touched;
  for (RecordedChange& c : record.changes) {
    const std::string item = ItemOf(c);
    touched[item] = true;
    const auto it = firsts.find(item);
    if (it == firsts.end()) continue;
    c.before = it->second->before;
    c.beforeType = it->second->beforeType;
    c.beforeData = it->second->beforeData;
  }
  std::vector<RecordedChange> merged;
  for (const RecordedChange& c : earlier.changes) {
    if (!touched.contains(ItemOf(c))) merged.push_back(c);
  }
  std::move(record.changes.begin(), record.changes.end(), std::back_inserter(merged));
  record.changes = std::move(merged);
}

std::vector<std::string> Installations(platform::Machine& machine) {
  std::vector<std::string> names = RecordedInstallations(machine);
  platform::Registry& reg = machine.registry();
  const platform::RegOpenResult uninstall = reg.OpenReadOnly(platform::RegRoot::LocalMachine, kUninstallKey);
  if (uninstall) {
    const std::u16string head = FoldedName(kProductHead);
    for (const std::string& entry : uninstall.key->SubKeyNames()) {
      if (!FoldedName(entry).starts_with(head)) continue;
      const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, entry); });
      if (!known) names.push_back(entry);
    }
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return FoldedName(a) < FoldedName(b); });
  return names;
}

Selection SelectInstallation(platform::Machine& machine, std::optional<std::string_view> given,
                             std::optional<std::string_view> planned) {
  const std::vector<std::string> names = Installations(machine);
  const std::vector<std::string> records = RecordedInstallations(machine);
  Selection selection;
  const auto found = [&](const std::string& name) {
    selection.status = Selection::Status::Found;
    selection.name = name;
    selection.legacy =
        std::none_of(records.begin(), records.end(), [&](const std::string& r) { return SameName(r, name); });
  };
  const std::optional<std::string_view> wanted = given ? given : planned;
  if (wanted) {
    for (const std::string& name : names) {
      if (SameName(name, *wanted)) {
        found(name);
        return selection;
      }
    }
    selection.name = std::string(*wanted);
    return selection;
  }
  if (names.size() == 1) {
    found(names.front());
  } else if (names.size() > 1) {
    selection.status = Selection::Status::Several;
    selection.candidates = names;
  }
  return selection;
}

std::optional<std::string> LegacyProductFolder(platform::Machine& machine, std::string_view name) {
  const platform::RegOpenResult entry = machine.registry().OpenReadOnly(
      platform::RegRoot::LocalMachine, std::string(kUninstallKey) + "\\" + std::string(name));
  if (!entry) return std::nullopt;
  const std::optional<std::string> command = entry.key->ReadString("UninstallString");
  if (!command) return std::nullopt;
  const std::size_t cut = command->rfind('\\');
  if (cut == std::string::npos) return std::nullopt;
  return command->substr(0, cut + 1);
}

}  // namespace tvk::lifecycle
