// The prefix's registry lock file, locked with flock: the lock belongs to
// the open file, so two Registry objects of one process exclude each other
// as two processes do.
#include "platform/registry/registry_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/files.h"
#include "platform/registry/wineserver.h"
#include "platform/registry/registry.h"
#include "resources/strings/registry.h"

namespace tvk::platform {

std::string RegistryLockFileProblem(const std::string& prefixDir) {
  const std::string path = prefixDir + "/" + std::string(kRegistryLockName);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode)) return std::string(text::kRegistryLockIsLink) + path;
  if (S_ISDIR(st.st_mode)) return std::string(text::kRegistryLockIsFolder) + path;
  return std::string(text::kRegistryLockNotRegular) + path;
}

RegistryLock::RegistryLock(const std::string& prefixDir, Mode mode) {
  const std::string path = prefixDir + "/" + std::string(kRegistryLockName);
  // The open never follows a link and never waits (a pipe, a device).
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
  // A lock file made by another user may be read-only for us; flock works
  // on a descriptor opened for reading as well.
  if (fd_ < 0 && errno == EACCES) fd_ = ::open(path.c_str(), O_RDONLY | kFlags);
  if (fd_ < 0) {
    const int err = errno;
    if (mode == Mode::Shared) return;
    if (std::string problem = RegistryLockFileProblem(prefixDir); !problem.empty()) throw RegistryError(problem);
    throw RegistryError(std::string(text::kRegistryLockFailed) + path + ": " + ErrnoMessage(err, path));
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    if (mode == Mode::Shared) return;
    throw RegistryError(std::string(S_ISDIR(st.st_mode) ? text::kRegistryLockIsFolder : text::kRegistryLockNotRegular) +
                        path);
  }
  const int operation = mode == Mode::Exclusive ? LOCK_EX : LOCK_SH;
  while (::flock(fd_, operation) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (mode == Mode::Shared) return;
    throw RegistryError(std::string(text::kRegistryLockFailed) + path + ": " + ErrnoMessage(err, path));
  }
}

RegistryLock::~RegistryLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

bool WineserverRunsOn(const std::string& prefixDir) {
  RegistryLock lock(prefixDir, RegistryLock::Mode::Shared);
  return RunningWineserver(prefixDir).has_value();
}

}  // namespace tvk::platform
