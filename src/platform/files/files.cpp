// Creating, removing and renaming files and folders on Windows paths.
#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/files_internal.h"

namespace tvk::platform {
namespace fs = std::filesystem;
namespace {

// Tells a missing target folder from a missing source before rename, whose ENOENT could mean
// either. stat follows links, so a link to a folder counts as a folder.
bool ParentIsFolder(const fs::path& host) {
  struct stat st;
  return stat(host.parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes everything below the open folder `dirFd` without following
// links; `windows` is the folder's Windows path for the machine's file writes.
bool ClearFolder(int dirFd, const std::string& windows) {
  // fdopendir takes over dirFd and closedir releases it, so callers must not close the descriptor
  // they pass; only when fdopendir fails is it closed by hand.
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return false;
  }
  bool ok = true;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    detail::Resolved child;
    child.windows = windows + "\\" + name;
    if (detail::ChangeForbidden(child)) {
      ok = false;
      continue;
    }
    // An entry the listing names as no folder goes at once; a folder, or an
    // entry of unknown kind, is looked at first.
    if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) {
      if (unlinkat(dirfd(dir), name.c_str(), 0) == 0 || errno == ENOENT) continue;
      if (errno != EISDIR) {  // a folder now: removed as one below
        ok = detail::Fail(detail::Win32FromErrno(errno, {}));
        continue;
      }
    }
    struct stat st;
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW makes the open fail if the folder was swapped for a link after fstatat, so the
      // recursion stays inside the tree. Each level of nesting holds one descriptor open until it
      // is cleared.
      const int sub = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (sub < 0) ok = detail::Fail(detail::Win32FromErrno(errno, {}));
      if (sub >= 0 && !ClearFolder(sub, child.windows)) ok = false;
      detail::ForgetFolder(st);
      // Tried even after a failed open or clear, since an empty folder that cannot be read may
      // still be removable. The errno is recorded only while ok holds; otherwise a "not empty"
      // here would hide the earlier failure.
      if (unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0 && ok) {
        ok = detail::Fail(detail::Win32FromErrno(errno, {}));
      }
    } else if (unlinkat(dirfd(dir), name.c_str(), 0) != 0) {
      ok = detail::Fail(detail::Win32FromErrno(errno, {}));
    }
  }
  closedir(dir);
  return ok;
}

// MoveFile under an overlay: the source is copied up (a folder with all it
// holds) and renamed there to the target's place; the machine's source is
// then noted as removed.
bool MoveInOverlay(FileOverlay& overlay, const detail::Resolved& src, const detail::Resolved& dst,
                   const fs::path& target, const struct stat& srcSt) {
  if (src.isDriveRoot || dst.isDriveRoot) return detail::Fail(kErrorAccessDenied);
  if (detail::ChangeForbidden(src) || detail::ChangeForbidden(dst)) return false;
  detail::Resolved to = dst;
  to.host = target;
  if (!detail::Redirect(to)) return false;
  const std::string from(overlay.MachineOf(src.host.native()));
  int err = S_ISDIR(srcSt.st_mode) ? overlay.CopyUpTree(from) : 0;
  // CopyUpTree returns its error, while Prepare sets err; a Prepare that fails without setting it
  // becomes EIO, so that the failure cannot pass for success.
  if (err == 0 && !S_ISDIR(srcSt.st_mode) && !overlay.Prepare(from, true, err)) err = err != 0 ? err : EIO;
  if (err != 0) return detail::Fail(detail::Win32FromErrno(err, src.host));
  const std::string upper = overlay.UpperOf(from);
  overlay.MaterializeBelow(upper);
  if (rename(upper.c_str(), to.host.c_str()) != 0) return detail::Fail(detail::Win32FromErrno(errno, to.host));
  struct stat st;
  // A source that existed only in the overlay is already gone after the rename. A removal is noted
  // only if the machine still has the entry and it is not yet marked removed.
  if (!overlay.Removed(from) && lstat(from.c_str(), &st) == 0) overlay.NoteRemoved(from);
  detail::Moved(upper, to.host);
  return true;
}

// CreateDirectoryTree under an overlay: each missing level made as
// CreateDirectory makes it, so that both sides are looked at.
bool CreateTreeInOverlay(const detail::Resolved& r) {
  // For "C:\a\b" the first pass finds the backslash at 4 and takes "C:\a"; the next finds none and
  // takes all 6 characters. Then at becomes 7, past the size, and the loop ends.
  std::size_t at = 3;  // after "X:\\"
  while (at <= r.windows.size()) {
    std::size_t end = r.windows.find('\\', at);
    if (end == std::string::npos) end = r.windows.size();
    const std::string level = r.windows.substr(0, end);
    at = end + 1;
    const std::uint32_t attributes = GetFileAttributes(level);
    if (attributes != kInvalidAttributes) {
      if (!(attributes & kAttrDirectory)) return detail::Fail(kErrorAlreadyExists);
      continue;
    }
    if (!CreateDirectory(level)) return false;
  }
  return true;
}

}  // namespace

bool CreateDirectory(std::string_view path) {
  std::uint32_t error = 0;
  auto r = detail::Resolve(path, error);
  if (!r) return detail::Fail(error);
  if (r->isDriveRoot) return detail::Fail(kErrorAlreadyExists);
  if (detail::ChangeForbidden(*r)) return false;
  if (detail::Overlay() != nullptr) {
    // Checked here because mkdir below runs at the redirected place, where an entry that exists
    // only on the machine's side need not show up as EEXIST.
    if (r->found) return detail::Fail(kErrorAlreadyExists);
    if (!detail::Redirect(*r)) return false;
  }
  if (mkdir(r->host.c_str(), 0777) != 0) {
    return detail::Fail(errno == ENOENT ? kErrorPathNotFound : detail::Win32FromErrno(errno, r->host));
  }
  detail::Changed(FileChange::FolderCreated, r->host);
  return true;
}

// Walks the path once from the drive's root, each level opened relative to
// the one before: the work grows with the depth, not with its square.
bool CreateDirectoryTree(std::string_view path) {
  std::uint32_t error = 0;
  const auto r = detail::Resolve(path, error);
  if (!r) return detail::Fail(error);
  struct stat st;
  if (stat(r->host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    return detail::Fail(kErrorAlreadyExists);
  }
  if (detail::Overlay() != nullptr) return CreateTreeInOverlay(*r);
  int fd = open(r->driveRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return detail::Fail(detail::Win32FromErrno(errno, r->driveRoot));
  const fs::path relative = r->host.lexically_relative(r->driveRoot);
  std::string host = r->driveRoot.string();
  detail::Resolved level;
  level.windows = r->windows.substr(0, 2);
  // host and level.windows advance together, one component per pass: for "C:\a\b", windowsAt is 3,
  // then 5, and level.windows is "C:\a", then "C:\a\b". The host form serves the change notes and
  // errors, the Windows form ChangeForbidden.
  std::size_t windowsAt = 3;  // after "X:\\"
  for (const fs::path& component : relative) {
    const std::string part = component.string();
    if (part.empty() || part == ".") continue;
    const std::size_t windowsEnd = std::min(r->windows.find('\\', windowsAt), r->windows.size());
    level.windows = r->windows.substr(0, windowsEnd);
    windowsAt = windowsEnd + 1;
    if (host.back() != '/') host += '/';
    host += part;
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      // Only missing levels are put to the machine; existing ones are just opened.
      if (detail::ChangeForbidden(level)) {
        close(fd);
        return false;
      }
      // Noted only when this call made the folder. If another process made it first, mkdirat fails
      // but the second openat succeeds and the walk goes on.
      if (mkdirat(fd, part.c_str(), 0777) == 0) {
        detail::Changed(FileChange::FolderCreated, host);
      }
      next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // Saved because close may overwrite errno. ENOTDIR means that a file stands where a folder
    // level is needed.
    const int err = errno;
    close(fd);
    if (next < 0) return detail::Fail(err == ENOTDIR ? kErrorAlreadyExists : detail::Win32FromErrno(err, host));
    fd = next;
  }
  close(fd);
  return true;
}

bool RemoveDirectory(std::string_view path) {
  std::uint32_t error = 0;
  const auto r = detail::Resolve(path, error);
  if (!r) return detail::Fail(error);
  struct stat st;
  if (lstat(r->host.c_str(), &st) != 0) return detail::Fail(detail::Win32FromErrno(errno, r->host));
  if (!S_ISDIR(st.st_mode)) return detail::Fail(kErrorDirectory);
  if (r->isDriveRoot || detail::ChangeForbidden(*r)) return detail::Fail(kErrorAccessDenied);
  if (FileOverlay* overlay = detail::Overlay()) {
    // rmdir is not reached under an overlay, so its emptiness check has to be made by hand, over
    // the merged entries.
    if (!detail::MergedEntries(*overlay, *r).empty()) return detail::Fail(kErrorDirNotEmpty);
    if (!detail::RemoveInOverlay(*overlay, *r, true)) return false;
    detail::Changed(FileChange::Removed, r->host);
    return true;
  }
  // Called while the folder still exists, with the device and inode from lstat, because the file
  // system may give the inode to a new folder once rmdir returns.
  detail::ForgetFolder(st);
  if (rmdir(r->host.c_str()) != 0) return detail::Fail(detail::Win32FromErrno(errno, r->host));
  detail::Changed(FileChange::Removed, r->host);
  return true;
}

bool DeleteFile(std::string_view path) {
  std::uint32_t error = 0;
  const auto r = detail::Resolve(path, error);
  if (!r) return detail::Fail(error);
  struct stat st;
  if (lstat(r->host.c_str(), &st) != 0) return detail::Fail(detail::Win32FromErrno(errno, r->host));
  if (S_ISDIR(st.st_mode)) return detail::Fail(kErrorAccessDenied);
  // A read-only file cannot be deleted, as on Windows (also for root).
  if (!S_ISLNK(st.st_mode) && detail::ModeReadOnly(st.st_mode)) return detail::Fail(kErrorAccessDenied);
  if (detail::ChangeForbidden(*r)) return false;
  if (FileOverlay* overlay = detail::Overlay()) {
    if (!detail::RemoveInOverlay(*overlay, *r, false)) return false;
  } else {
    // The old bytes can be read by path only before unlink, so this must come first. It is limited
    // to regular files: reading a pipe, for one, could wait forever.
    if (S_ISREG(st.st_mode)) detail::KeepPrevious(r->host, r->host);
    if (unlink(r->host.c_str()) != 0) return detail::Fail(detail::Win32FromErrno(errno, r->host));
  }
  detail::Changed(FileChange::Removed, r->host);
  return true;
}

bool MoveFile(std::string_view from, std::string_view to) {
  std::uint32_t error = 0;
  const auto src = detail::Resolve(from, error);
  if (!src) return detail::Fail(error);
  const auto dst = detail::Resolve(to, error);
  if (!dst) return detail::Fail(error);
  struct stat srcSt;
  if (lstat(src->host.c_str(), &srcSt) != 0) return detail::Fail(detail::Win32FromErrno(errno, src->host));
  fs::path target = dst->host;
  struct stat dstSt;
  if (lstat(target.c_str(), &dstSt) == 0) {
    // Only a change of letter case of the same entry may "replace" it.
    if (!SameEntry(srcSt, dstSt)) return detail::Fail(kErrorAlreadyExists);
    // Resolve finds the entry under its old spelling, so renaming to dst->host would change
    // nothing. The last component comes from the Windows path instead: moving "C:\a\readme.txt" to
    // "C:\a\README.txt" gives a target ending in README.txt.
    target = target.parent_path() / fs::path(dst->windows.substr(dst->windows.rfind('\\') + 1));
  }
  if (FileOverlay* overlay = detail::Overlay()) return MoveInOverlay(*overlay, *src, *dst, target, srcSt);
  if (!ParentIsFolder(target)) return detail::Fail(kErrorPathNotFound);
  if (src->isDriveRoot || dst->isDriveRoot) return detail::Fail(kErrorAccessDenied);
  if (detail::ChangeForbidden(*src) || detail::ChangeForbidden(*dst)) return false;
  if (rename(src->host.c_str(), target.c_str()) == 0) {
    detail::Moved(src->host, target);
    return true;
  }
  if (errno == EXDEV && !S_ISDIR(srcSt.st_mode)) {
    // Another file system: copy and delete, as MoveFile does across volumes.
    if (!CopyFile(src->windows, dst->windows, true)) return false;
    // If the source cannot be removed, the copy is taken away again so that the file does not stay
    // in two places. The code is worked out first because the second unlink may change errno.
    if (unlink(src->host.c_str()) != 0) {
      const std::uint32_t code = detail::Win32FromErrno(errno, src->host);
      if (unlink(target.c_str()) == 0) detail::NoteRemoved(target);
      return detail::Fail(code);
    }
    detail::Changed(FileChange::Removed, src->host);
    return true;
  }
  return detail::Fail(detail::Win32FromErrno(errno, target));
}

// After the checks there are three ways out: an overlay takes the removal whole, a single entry is
// unlinked, and a folder is emptied by ClearFolder and then removed.
bool DeleteTree(std::string_view path) {
  std::uint32_t error = 0;
  const auto r = detail::Resolve(path, error);
  if (!r) return detail::Fail(error);
  struct stat st;
  if (lstat(r->host.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;  // nothing remains
    return detail::Fail(detail::Win32FromErrno(errno, r->host));
  }
  if (r->isDriveRoot) return detail::Fail(kErrorAccessDenied);
  if (detail::ChangeForbidden(*r)) return false;
  if (FileOverlay* overlay = detail::Overlay()) {
    if (!detail::RemoveInOverlay(*overlay, *r, S_ISDIR(st.st_mode))) return false;
    detail::Changed(FileChange::Removed, r->host);
    return true;
  }
  if (!S_ISDIR(st.st_mode)) {  // a file or a link: only the entry itself goes
    if (S_ISREG(st.st_mode)) detail::KeepPrevious(r->host, r->host);
    if (unlink(r->host.c_str()) != 0) return detail::Fail(detail::Win32FromErrno(errno, r->host));
    detail::Changed(FileChange::Removed, r->host);
    return true;
  }
  // O_NOFOLLOW refuses a link put in the folder's place since lstat. ClearFolder takes over the
  // descriptor, so nothing is closed here.
  const int fd = open(r->host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return detail::Fail(detail::Win32FromErrno(errno, r->host));
  const bool cleared = ClearFolder(fd, r->windows);
  detail::ForgetFolder(st);
  // Tried even when clearing reported a failure: if it succeeds, nothing remains and the result is
  // true. When both fail, the last error from ClearFolder is kept, since rmdir's would most likely
  // say only that the folder is not empty.
  if (rmdir(r->host.c_str()) != 0) {
    if (cleared) return detail::Fail(detail::Win32FromErrno(errno, r->host));
    return false;
  }
  // The whole tree is noted as one removal; ClearFolder notes none of the entries it removes.
  detail::Changed(FileChange::Removed, r->host);
  return true;
}

}  // namespace tvk::platform
