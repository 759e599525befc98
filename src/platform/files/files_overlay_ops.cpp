// The file layer's operations under an overlay (file_overlay.h): where a
// change goes, how an entry is removed, how a folder is listed.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <system_error>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace tvk::platform::detail {
namespace fs = std::filesystem;
namespace {

// The names of the folder `host` (without "." and ".."); none when it
// cannot be read.
std::vector<std::string> NamesIn(const std::string& host) {
  std::vector<std::string> names;
  DIR* dir = opendir(host.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

}  // namespace

FileOverlay* Overlay() { return CurrentFileSite().overlay(); }

// Without an overlay `r` stays as it is and the change goes to the machine. With one, only
// `r.host` moves to the upper path; `r.found` and `r.windows` keep describing the entry as it was
// resolved.
bool Redirect(Resolved& r, bool needFolderWrite) {
  FileOverlay* overlay = Overlay();
  if (overlay == nullptr) return true;
  // Resolve may already have put the upper path in `r.host`, so it is mapped back to the machine's
  // path first.
  const std::string machine(overlay->MachineOf(r.host.native()));
  int err = 0;
  std::optional<std::string> upper = overlay->Prepare(machine, needFolderWrite, err);
  if (!upper) return Fail(err == ENOENT ? kErrorPathNotFound : Win32FromErrno(err, r.host));
  r.host = std::move(*upper);
  return true;
}

bool RemoveInOverlay(FileOverlay& overlay, const Resolved& r, bool folder) {
  const std::string machine(overlay.MachineOf(r.host.native()));
  const std::string upper = overlay.UpperOf(machine);
  struct stat st;
  // A file only noted has no entry on disk, so the lstat below would miss it.
  overlay.DropPhantoms(upper);
  if (lstat(upper.c_str(), &st) == 0) {
    std::error_code ec;
    if (folder) {
      fs::remove_all(upper, ec);
    } else if (unlink(upper.c_str()) != 0) {
      ec.assign(errno, std::generic_category());
    }
    // A failure returns before the machine's entry is noted as removed, so that entry does not
    // vanish from lookups.
    if (ec) return Fail(Win32FromErrno(ec.value(), r.host));
    NoteRemoved(upper);
  }
  // The machine's own entry is left on disk and only marked. lstat also counts a link whose target
  // is missing; an entry that existed only in the upper folder needs no mark.
  if (!overlay.Removed(machine) && lstat(machine.c_str(), &st) == 0) overlay.NoteRemoved(machine);
  overlay.NoteFreed(r.windows, folder);
  return true;
}

bool ListsMerged(FileOverlay& overlay, const Resolved& r) {
  const std::string& host = r.host.native();
  // An upper folder takes the merged listing even when it is whole, since reading the directory
  // would not show files that are only noted.
  return overlay.InUpper(host) || !OneSided(overlay, host) || overlay.RemovedBelow(host);
}

// The upper side wins: with "a" above and "a", "b", "c" on the machine, "b" removed, the result is
// the upper "a" and the machine's "c".
std::vector<Listed> MergedEntries(FileOverlay& overlay, const Resolved& r) {
  const std::string machine(overlay.MachineOf(r.host.native()));
  const std::string upper = overlay.UpperOf(machine);
  std::vector<Listed> out;
  std::set<std::string> seen;
  const auto join = [](const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
  };
  for (std::string& name : NamesIn(upper)) {
    seen.insert(name);
    // The path is built before `name` is moved from.
    fs::path host = join(upper, name);
    out.push_back({std::move(name), std::move(host)});
  }
  for (std::string& name : overlay.PhantomsIn(upper)) {
    // A noted name that is also on disk is listed once, as the real file.
    if (!seen.insert(name).second) continue;
    fs::path host = join(upper, name);
    out.push_back({std::move(name), std::move(host), true});
  }
  // An opaque folder hides everything the machine has under it.
  if (overlay.Opaque(machine)) return out;
  for (std::string& name : NamesIn(machine)) {
    if (seen.count(name) != 0) continue;
    std::string host = join(machine, name);
    if (overlay.Removed(host)) continue;
    out.push_back({std::move(name), fs::path(std::move(host))});
  }
  return out;
}

}  // namespace tvk::platform::detail
