// Atomic replacement of a file: flush, rename, flush of the folder.
#include "platform/files/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tvk::platform {
namespace {

// The part before the last slash: "a/b.ini" gives "a" and "b.ini" gives ".". A slash at position 0
// is kept, so "/b.ini" gives "/" and not an empty name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// The errno of the first step that fails, in order; 0 when all succeed.
int Steps(Fd& temp, const std::string& tempPath, const std::string& target, Durability durability,
          struct stat* written) {
  if (durability == Durability::Now && ::fsync(temp.get()) != 0) return errno;
  if (written && ::fstat(temp.get(), written) != 0) return errno;
  // Closed before the rename, so that an error reported only at the close still leaves the target
  // untouched.
  if (const int err = temp.Close()) return err;
  if (std::rename(tempPath.c_str(), target.c_str()) != 0) return errno;
  return 0;
}

}  // namespace

int ReplaceWithTemp(Fd& temp, const std::string& tempPath, const std::string& target, Durability durability,
                    struct stat* written) {
  if (const int err = Steps(temp, tempPath, target, durability, written)) {
    // Steps may have failed before its own close, so the descriptor is let go here. The errno is
    // already held in `err`, where the unlink cannot overwrite it.
    temp.Reset();
    ::unlink(tempPath.c_str());
    return err;
  }
  if (durability == Durability::Now) FlushFolder(FolderOf(target));
  return 0;
}

bool LockNewTemp(int fd, const std::string& path) {
  if (::flock(fd, LOCK_EX) != 0) return true;
  struct stat mine{};
  struct stat named{};
  // An inode number is unique only within one file system, hence the device as well.
  return ::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &named) == 0 && mine.st_ino == named.st_ino &&
         mine.st_dev == named.st_dev;
}

bool RemoveIfLeftover(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that bears the name.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  if (fd.get() < 0) return false;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A writer still at work holds the lock, and LOCK_NB makes that an immediate false instead of a
  // wait.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  return ::unlink(path.c_str()) == 0;
}

int FlushFolder(const std::string& dir) {
  Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return errno;
  return ::fsync(folder.get()) == 0 ? 0 : errno;
}

}  // namespace tvk::platform
