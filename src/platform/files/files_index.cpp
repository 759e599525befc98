// An index of folder names by their case-folded form, so that finding a
// name without regard to case does not read the whole folder each time.
// A folder's index is built with one pass of readdir and trusted while the
// folder's identity and times (and link count and size) are unchanged; a
// change made by another process shows in those and forces a new pass. The
// file layer's own operations that add, remove or rename entries update the
// index at once, since a change within one tick of the file system clock
// may leave the folder's times as they were.
#include <dirent.h>
#include <sys/stat.h>

#include <unordered_map>

#include "platform/text/codepage.h"
#include "platform/files/file_overlay.h"
#include "platform/files/file_site.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace tvk::platform::detail {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxFolders = 256;

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  timespec ctime{};
  nlink_t nlink = 0;
  off_t size = 0;
};

Stamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_nlink, st.st_size};
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool SameStamp(const Stamp& a, const Stamp& b) {
  return a.dev == b.dev && a.ino == b.ino && SameTime(a.mtime, b.mtime) && SameTime(a.ctime, b.ctime) &&
         a.nlink == b.nlink && a.size == b.size;
}

// A folder holds thousands of names: each is kept in few bytes. The key is
// the folded name, each character as one to five bytes (seven bits each,
// the high bit on all but the last), so a name in plain ASCII costs its
// own length; the name itself is kept apart, only where it differs from
// its key.
struct FolderIndex {
  Stamp stamp;
  std::unordered_map<std::string, bool> names;           // key: more than one name has it
  std::unordered_map<std::string, std::string> spelled;  // key: the first name in readdir order
};

std::string KeyOf(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char32_t c : FoldNoCase(name)) {
    while (c >= 0x80) {
      key += static_cast<char>((c & 0x7F) | 0x80);
      c >>= 7;
    }
    key += static_cast<char>(c);
  }
  return key;
}

// The first name with `key`.
std::string_view FirstOf(const FolderIndex& index, const std::string& key) {
  const auto it = index.spelled.find(key);
  return it == index.spelled.end() ? std::string_view(key) : std::string_view(it->second);
}

void Keep(FolderIndex& index, const std::string& key, std::string_view name) {
  if (name != key) index.spelled.insert_or_assign(key, std::string(name));
}

struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
  std::size_t operator()(const FolderId& id) const noexcept {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.ino) * 1000003u ^
                                      static_cast<std::uint64_t>(id.dev));
  }
};

std::unordered_map<FolderId, FolderIndex, FolderIdHash> gFolders;

// Reads the folder into a fresh index; false when it cannot be read.
bool Build(const char* folder, const struct stat& st, FolderIndex& index) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return false;
  index.stamp = StampOf(st);
  index.names.clear();
  index.spelled.clear();
  const auto add = [&index](const char* name) {
    auto [it, added] = index.names.try_emplace(KeyOf(name), false);
    if (added) {
      Keep(index, it->first, name);
    } else {
      it->second = true;
    }
  };
  while (const dirent* e = readdir(dir)) add(e->d_name);
  closedir(dir);
  // A rehearsal's noted files are in its upper folders as much as the files
  // made there, though the disk does not hold them.
  if (const FileOverlay* overlay = Overlay(); overlay != nullptr && overlay->InUpper(folder)) {
    for (const std::string& name : overlay->PhantomsIn(folder)) {
      if (index.names.count(KeyOf(name)) == 0) add(name.c_str());
    }
  }
  return true;
}

// The index of the folder of `host`, updated by `change` (which returns
// false when the index can no longer be trusted), then stamped anew.
template <typename Change>
void Update(const fs::path& folder, Change change) {
  struct stat st;
  const bool known = stat(folder.c_str(), &st) == 0;
  if (gFolders.empty()) return;
  if (!known) return;  // a folder that is gone is dropped when its id is met again
  const auto it = gFolders.find({st.st_dev, st.st_ino});
  if (it == gFolders.end()) return;
  if (!S_ISDIR(st.st_mode) || !change(it->second)) {
    gFolders.erase(it);
    return;
  }
  it->second.stamp = StampOf(st);
}

void Add(FolderIndex& index, const std::string& name, bool& ok) {
  auto [it, added] = index.names.try_emplace(KeyOf(name), false);
  if (added) {
    Keep(index, it->first, name);
  } else if (FirstOf(index, it->first) != name) {
    ok = false;  // two names with one key: their order is the folder's
  }
}

void Remove(FolderIndex& index, const std::string& name, bool& ok) {
  const auto it = index.names.find(KeyOf(name));
  if (it == index.names.end()) return;
  if (it->second) {
    ok = false;
  } else if (FirstOf(index, it->first) == name) {
    index.spelled.erase(it->first);
    index.names.erase(it);
  }
}

}  // namespace

namespace {

// The index of `folder`, which `st` describes now: the one kept while its
// stamp still holds, else read anew; null when the folder cannot be read.
const FolderIndex* CurrentIndex(const char* folder, const struct stat& st) {
  const FolderId id{st.st_dev, st.st_ino};
  auto it = gFolders.find(id);
  if (it == gFolders.end() || !SameStamp(it->second.stamp, StampOf(st))) {
    if (it == gFolders.end()) {
      if (gFolders.size() >= kMaxFolders) gFolders.clear();
      it = gFolders.try_emplace(id).first;
    }
    if (!Build(folder, st, it->second)) {
      gFolders.erase(it);
      return nullptr;
    }
  }
  return &it->second;
}

}  // namespace

std::optional<std::string> FindNoCase(const char* folder, std::string_view name) {
  struct stat st;
  if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  const FolderIndex* index = CurrentIndex(folder, st);
  if (index == nullptr) return std::nullopt;
  const auto found = index->names.find(KeyOf(name));
  if (found == index->names.end()) return std::nullopt;
  return std::string(FirstOf(*index, found->first));
}

bool MayHoldNoCase(int dirFd, const char* folder, std::string_view name) {
  struct stat st;
  if (fstat(dirFd, &st) != 0 || !S_ISDIR(st.st_mode)) return true;
  const FolderIndex* index = CurrentIndex(folder, st);
  return index == nullptr || index->names.count(KeyOf(name)) != 0;
}

bool MayHoldNoCaseHeld(const ResolvedFolder& folder, std::string_view name) {
  if (const auto& id = folder.indexed()) {
    const auto it = gFolders.find({id->dev, id->ino});
    if (it != gFolders.end()) return it->second.names.count(KeyOf(name)) != 0;
  }
  struct stat st;
  if (fstat(folder.descriptor(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
  const FolderIndex* index = CurrentIndex(folder.resolved()->host.c_str(), st);
  if (index == nullptr) return true;
  folder.NoteIndexed({st.st_dev, st.st_ino});
  return index->names.count(KeyOf(name)) != 0;
}

void NoteNotedAt(const ResolvedFolder& folder, const std::string& name) {
  const auto& id = folder.indexed();
  if (!id) return;
  const auto it = gFolders.find({id->dev, id->ino});
  if (it == gFolders.end()) return;
  bool ok = true;
  Add(it->second, name, ok);
  if (!ok) gFolders.erase(it);
}

void NoteCreatedAt(int dirFd, const std::string& name) {
  struct stat st;
  if (gFolders.empty() || fstat(dirFd, &st) != 0) return;
  const auto it = gFolders.find({st.st_dev, st.st_ino});
  if (it == gFolders.end()) return;
  bool ok = S_ISDIR(st.st_mode);
  if (ok) Add(it->second, name, ok);
  if (!ok) {
    gFolders.erase(it);
    return;
  }
  it->second.stamp = StampOf(st);
}

void NoteCreated(const fs::path& host) {
  const std::string name = host.filename().string();
  Update(host.parent_path(), [&](FolderIndex& index) {
    bool ok = true;
    Add(index, name, ok);
    return ok;
  });
}

void NoteRemoved(const fs::path& host) {
  const std::string name = host.filename().string();
  Update(host.parent_path(), [&](FolderIndex& index) {
    bool ok = true;
    Remove(index, name, ok);
    return ok;
  });
}

void NoteRenamed(const fs::path& from, const fs::path& to) {
  if (from.parent_path() == to.parent_path()) {
    const std::string oldName = from.filename().string();
    const std::string newName = to.filename().string();
    Update(to.parent_path(), [&](FolderIndex& index) {
      bool ok = true;
      Remove(index, oldName, ok);
      if (ok) Add(index, newName, ok);
      return ok;
    });
    return;
  }
  NoteRemoved(from);
  NoteCreated(to);
}

void Changed(FileChange change, const fs::path& host) {
  if (FileOverlay* overlay = Overlay()) {
    if (change == FileChange::FolderCreated) overlay->NoteUpperFolder(std::string(overlay->MachineOf(host.native())));
    if (change == FileChange::Removed) overlay->ForgetUpperFolders();
  }
  switch (change) {
    case FileChange::FolderCreated: NoteCreated(host); break;
    case FileChange::Removed: NoteRemoved(host); break;
    case FileChange::Created:
      // A held folder of a rehearsal trusts its index (MayHoldNoCaseHeld).
      if (Overlay() != nullptr) NoteCreated(host);
      break;
    case FileChange::Written: break;
  }
  CurrentFileSite().FileChanged(change, host);
}

void Moved(const fs::path& from, const fs::path& to) {
  if (FileOverlay* overlay = Overlay()) overlay->ForgetUpperFolders();
  NoteRenamed(from, to);
  CurrentFileSite().FileMoved(from, to);
}

void ForgetFolder(const struct stat& st) {
  gFolders.erase({st.st_dev, st.st_ino});
}

}  // namespace tvk::platform::detail
