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

// The entries of a record as they are built: each change of the journal
// in order, a file or value written again folded into its first entry.
// A file or folder that the run made and removed again (the temporary
// folder of the archives, an archive's file moved out of it) changed
// nothing: its entries, and those of all it held, are dropped. Dropped
// entries are marked and taken out once at the end, so that a run that
// removes thousands of files it made pays for each one, not for the whole
// list each time.
class Entries {
 public:
  void Add(RecordedChange c) {
    if (c.what == What::Removed && DropMadeAndRemoved(c.hostPath)) return;
    if (c.what == What::FileWritten || c.what == What::ValueWritten) {
      const auto [it, first] = written_.try_emplace(ItemOf(c), out_.size());
      if (!first) {
        // Written again: the entry where it was first written keeps its
        // before-image and takes what was written last.
        RecordedChange& earlier = out_[it->second];
        earlier.type = c.type;
        earlier.text = std::move(c.text);
        earlier.number = c.number;
        return;
      }
    }
    if (c.what == What::FolderCreated || (c.what == What::FileWritten && c.before == Before::Absent)) {
      made_.try_emplace(c.hostPath, out_.size());
    }
    out_.push_back(std::move(c));
    dropped_.push_back(false);
  }

  std::vector<RecordedChange> Take() {
    std::vector<RecordedChange> kept;
    kept.reserve(out_.size());
    for (std::size_t i = 0; i < out_.size(); ++i) {
      if (!dropped_[i]) kept.push_back(std::move(out_[i]));
    }
    return kept;
  }

 private:
  // True when `removed` was made by the run: then it and all it held are
  // dropped from the entry where it was made on.
  bool DropMadeAndRemoved(const std::string& removed) {
    const auto made = made_.find(removed);
    if (made == made_.end()) return false;
    const std::size_t from = made->second;
    const bool folder = out_[from].what == What::FolderCreated;
    const std::string inside = removed + "/";
    for (std::size_t i = from; i < out_.size(); ++i) {
      const RecordedChange& c = out_[i];
      if (dropped_[i] || c.hostPath.empty()) continue;
      if (c.hostPath == removed || (folder && c.hostPath.starts_with(inside))) Drop(i);
      // A file's own entries are its made one alone; the rest of the list
      // is passed over.
      if (!folder) break;
    }
    return true;
  }

  void Drop(std::size_t i) {
    dropped_[i] = true;
    const RecordedChange& c = out_[i];
    if (c.what == What::FileWritten || c.what == What::ValueWritten) {
      if (const auto it = written_.find(ItemOf(c)); it != written_.end() && it->second == i) written_.erase(it);
    }
    if (const auto it = made_.find(c.hostPath); it != made_.end() && it->second == i) made_.erase(it);
  }

  std::vector<RecordedChange> out_;
  std::vector<bool> dropped_;
  std::unordered_map<std::string, std::size_t> written_;  // files and values: their entry
  std::unordered_map<std::string, std::size_t> made_;     // files and folders the run made: their entry
};

}  // namespace

std::vector<RecordedChange> ChangesOf(const platform::ChangeRecording& recording) {
  Entries entries;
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
    entries.Add(std::move(c));
  });
  std::vector<RecordedChange> out = entries.Take();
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
