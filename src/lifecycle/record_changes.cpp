// The record's changes from a recording, the merge with an earlier record
// of the same name, and the choice of an installation.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>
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

// Which entries of a recording become the changes of a record: each change
// of the journal in order, a file or value written again folded into its
// first entry (a value takes what was written last). A file or folder that
// the run made and removed again (the temporary folder of the archives, an
// archive's file moved out of it) changed nothing: its entries, and those
// of all it held, are dropped. Only the place of each entry in the journal
// is kept, with the file it names: the changes are read from the journal
// again, one at a time, when they are asked for.
class RunChanges {
 public:
  explicit RunChanges(const platform::ChangeRecording& recording) : recording_(recording) {
    recording.ForEachPlaced([&](const platform::Change& change, const platform::ChangeRecording::Place& place) {
      Add(change, place);
    });
  }

  // Each change in order; `detail` Names leaves out the digests.
  void ForEach(ChangeDetail detail, const std::function<void(RecordedChange&)>& visit) {
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (kept_[i].dropped) continue;
      RecordedChange c = Recorded(recording_.At(kept_[i].at));
      if (const auto last = lastWrites_.find(i); last != lastWrites_.end()) {
        platform::Change written = recording_.At(last->second);
        c.type = written.type;
        c.text = std::move(written.text);
        c.number = written.number;
      }
      if (detail == ChangeDetail::Whole && c.what == What::FileWritten) {
        if (const std::optional<platform::ContentDigest> content = recording_.content(kept_[i].file)) {
          c.sha256 = platform::HexOf(content->sha256);
          c.size = content->size;
        } else {
          std::tie(c.sha256, c.size) = DigestOnDisk(c.hostPath);
        }
      }
      visit(c);
    }
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  // 16 bytes an entry.
  struct Kept {
    std::size_t at = 0;           // the entry's place in the journal
    std::uint32_t file = kNone;   // the file it names; kNone: a registry entry
    std::uint8_t kind = 0;        // its What
    bool dropped = false;
    What what() const { return static_cast<What>(kind); }
  };

  static std::optional<What> WhatOf(platform::ChangeKind kind) {
    switch (kind) {
      case ChangeKind::FileWritten: return What::FileWritten;
      case ChangeKind::FolderCreated: return What::FolderCreated;
      case ChangeKind::Removed: return What::Removed;
      case ChangeKind::Moved: return What::Moved;
      case ChangeKind::KeyCreated: return What::KeyCreated;
      case ChangeKind::ValueWritten: return What::ValueWritten;
      case ChangeKind::ValueDeleted: return What::ValueDeleted;
      case ChangeKind::KeyDeleted:
      case ChangeKind::LogRecord: break;  // not written by an installation; the log is a file written
    }
    return std::nullopt;
  }

  RecordedChange Recorded(const platform::Change& change) {
    RecordedChange c;
    c.what = *WhatOf(change.kind);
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
      c.windowsPath = windows_.Of(change.path);
      c.target = change.target;
    }
    c.before = change.before;
    c.beforeType = change.beforeType;
    c.beforeData = change.beforeData;
    return c;
  }

  static std::uint32_t& At(std::vector<std::uint32_t>& byFile, std::uint32_t file) {
    if (file >= byFile.size()) byFile.resize(file + 1, kNone);
    return byFile[file];
  }

  void Add(const platform::Change& change, const platform::ChangeRecording::Place& place) {
    const std::optional<What> what = WhatOf(change.kind);
    if (!what) return;
    Kept k{place.at, change.path.empty() ? kNone : place.file, static_cast<std::uint8_t>(*what), false};
    if (k.what() == What::Removed && k.file != kNone && DropMadeAndRemoved(k.file)) return;
    const auto index = static_cast<std::uint32_t>(kept_.size());
    if (k.what() == What::FileWritten && k.file != kNone) {
      // Written again: the entry where it was first written keeps its
      // before-image.
      std::uint32_t& first = At(written_, k.file);
      if (first != kNone) return;
      first = index;
    }
    if (k.what() == What::ValueWritten) {
      const auto [it, first] = values_.try_emplace(ValueItem(change), index);
      if (!first) {
        lastWrites_.insert_or_assign(it->second, place.at);
        return;
      }
    }
    if (k.file != kNone && (k.what() == What::FolderCreated || (k.what() == What::FileWritten && change.before == Before::Absent))) {
      if (std::uint32_t& made = At(made_, k.file); made == kNone) made = index;
    }
    kept_.push_back(k);
  }

  static std::string ValueItem(const platform::Change& change) {
    RecordedChange c;
    c.what = What::ValueWritten;
    c.root = change.root;
    c.key = change.path;
    c.name = change.name;
    return ItemOf(c);
  }

  // True when `removed` was made by the run: then it and all it held are
  // dropped from the entry where it was made on.
  bool DropMadeAndRemoved(std::uint32_t removed) {
    if (removed >= made_.size() || made_[removed] == kNone) return false;
    const std::size_t from = made_[removed];
    const bool folder = kept_[from].what() == What::FolderCreated;
    const std::string inside = recording_.PathOf(removed) + "/";
    for (std::size_t i = from; i < kept_.size(); ++i) {
      const Kept& k = kept_[i];
      if (k.dropped || k.file == kNone) continue;
      if (k.file == removed || (folder && recording_.Inside(k.file, inside))) Drop(i);
      // A file's own entries are its made one alone; the rest of the list
      // is passed over.
      if (!folder) break;
    }
    return true;
  }

  void Drop(std::size_t i) {
    Kept& k = kept_[i];
    k.dropped = true;
    if (k.what() == What::FileWritten && At(written_, k.file) == i) written_[k.file] = kNone;
    if (At(made_, k.file) == i) made_[k.file] = kNone;
  }

  const platform::ChangeRecording& recording_;
  WindowsNames windows_;
  std::vector<Kept> kept_;
  // By file number: the entry where the file was first written, and where
  // the run made the file or folder (kNone: none).
  std::vector<std::uint32_t> written_;
  std::vector<std::uint32_t> made_;
  // Values: the entry where each was first written, and the place of its
  // last write when it was written again.
  std::unordered_map<std::string, std::uint32_t> values_;
  std::unordered_map<std::size_t, std::size_t> lastWrites_;
};

// The earlier record's first before-image of each item, and which of its
// items the later run changed again.
class EarlierImages {
 public:
  explicit EarlierImages(const InstallationRecord& earlier) : earlier_(earlier) {
    items_.reserve(earlier.changes.size());
    for (const RecordedChange& c : earlier.changes) {
      items_.push_back(&firsts_.try_emplace(ItemOf(c), First{&c, false}).first->second);
    }
  }

  // `c`, a change of the later run, takes the first before-image of its
  // item; the item is changed again.
  void Apply(RecordedChange& c) {
    const auto it = firsts_.find(ItemOf(c));
    if (it == firsts_.end()) return;
    it->second.touched = true;
    c.before = it->second.change->before;
    c.beforeType = it->second.change->beforeType;
    c.beforeData = it->second.change->beforeData;
  }

  // The earlier changes of items the later run did not change, in order.
  void ForEachUntouched(const ChangeVisit& visit) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i]->touched) visit(earlier_.changes[i]);
    }
  }

 private:
  struct First {
    const RecordedChange* change;
    bool touched;
  };
  const InstallationRecord& earlier_;
  std::unordered_map<std::string, First> firsts_;
  std::vector<First*> items_;  // of each earlier change
};

}  // namespace

std::vector<RecordedChange> ChangesOf(const platform::ChangeRecording& recording) {
  std::vector<RecordedChange> out;
  RunChanges(recording).ForEach(ChangeDetail::Whole, [&](RecordedChange& c) { out.push_back(std::move(c)); });
  return out;
}

void MergeEarlier(InstallationRecord& record, const InstallationRecord& earlier) {
  EarlierImages images(earlier);
  for (RecordedChange& c : record.changes) images.Apply(c);
  std::vector<RecordedChange> merged;
  images.ForEachUntouched([&](const RecordedChange& c) { merged.push_back(c); });
  std::move(record.changes.begin(), record.changes.end(), std::back_inserter(merged));
  record.changes = std::move(merged);
}

void WriteRunRecord(platform::Machine& machine, const InstallationRecord& head,
                    const platform::ChangeRecording& recording, const InstallationRecord* earlier) {
  RunChanges run(recording);
  std::optional<EarlierImages> images;
  if (earlier) {
    // Which earlier items the run changed again is known before the first
    // change is written.
    images.emplace(*earlier);
    run.ForEach(ChangeDetail::Names, [&](RecordedChange& c) { images->Apply(c); });
  }
  WriteRecord(machine, head, [&](ChangeDetail detail, const ChangeVisit& visit) {
    if (images) images->ForEachUntouched(visit);
    run.ForEach(detail, [&](RecordedChange& c) {
      if (images) images->Apply(c);
      visit(c);
    });
  });
}

namespace {

// Installations, given the installations the records name.
std::vector<std::string> InstallationsWith(platform::Machine& machine, std::vector<std::string> names) {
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

}  // namespace

std::vector<std::string> Installations(platform::Machine& machine) {
  return InstallationsWith(machine, RecordedInstallations(machine));
}

Selection SelectInstallation(platform::Machine& machine, std::optional<std::string_view> given,
                             std::optional<std::string_view> planned) {
  const std::vector<std::string> records = RecordedInstallations(machine);
  const std::vector<std::string> names = InstallationsWith(machine, records);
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
