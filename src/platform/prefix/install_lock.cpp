#include "platform/prefix/install_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tvk::platform {
namespace {

constexpr std::size_t kMaxDescription = 4096;

// The whole first byte range is the lock; the description lives in the
// same file and is read without a lock (it is informational only).
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  lock.l_pid = 0;  // required to be 0 for open file description locks
  return lock;
}

std::string ReadDescription(int fd) {
  std::string text(kMaxDescription, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  // The description is one line; a holder caught while writing it shows
  // only what it has written so far.
  if (const auto end = text.find_first_of("\r\n"); end != std::string::npos) text.resize(end);
  return text;
}

void WriteDescription(int fd, std::string_view about) {
  std::string line(about.substr(0, kMaxDescription - 1));
  line += '\n';
  // A failed write leaves the lock held and only the description short.
  if (ftruncate(fd, 0) != 0) return;
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = pwrite(fd, line.data() + done, line.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::filesystem::path InstallLockFile(const std::filesystem::path& prefixDir) {
  return prefixDir / std::string(kInstallLockFileName);
}

InstallLock::InstallLock(InstallLock&& other) noexcept
    : fd_(other.fd_), shared_(std::exchange(other.shared_, false)), abandoned_(std::move(other.abandoned_)) {
  other.fd_ = -1;
}

InstallLock& InstallLock::operator=(InstallLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    shared_ = std::exchange(other.shared_, false);
    abandoned_ = std::move(other.abandoned_);
    other.fd_ = -1;
  }
  return *this;
}

InstallLock::Outcome InstallLock::Refuse(Refusal why, int err) {
  refusal_ = why;
  refusalError_ = err;
  return Outcome::Refused;
}

InstallLock::Outcome InstallLock::Lock(int fd, short type, std::string& holder) {
  struct flock lock = WholeFile(type);
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    const bool busy = err == EAGAIN || err == EACCES;
    if (busy) holder = ReadDescription(fd);
    close(fd);
    return busy ? Outcome::Busy : Refuse(Refusal::CannotLock, err);
  }
  fd_ = fd;
  abandoned_ = ReadDescription(fd_);
  return Outcome::Taken;
}

// The start of every attempt: no holder, no refusal; true when the lock is
// held already (the attempt is then taken as it stands).
bool InstallLock::Begin(std::string& holder) {
  holder.clear();
  refusal_ = Refusal::None;
  refusalError_ = 0;
  if (held()) return true;
  abandoned_.clear();
  return false;
}

InstallLock::Outcome InstallLock::TryTake(const std::filesystem::path& prefixDir, std::string_view about,
                                          std::string& holder) {
  if (Begin(holder)) return Outcome::Taken;
  const std::filesystem::path file = InstallLockFile(prefixDir);
  // A link is never followed and the open never waits (a pipe, a device);
  // what was opened is checked to be a regular file.
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    if (lstat(file.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) return Refuse(Refusal::Link, err);
      if (S_ISDIR(st.st_mode)) return Refuse(Refusal::Folder, err);
      if (!S_ISREG(st.st_mode)) return Refuse(Refusal::NotRegular, err);
    }
    // A folder that cannot be written holds no lock for anyone, and the
    // prefix's own checks say why it cannot be used; a file that cannot be
    // opened (or made) in a folder that can be written is refused.
    if (access(prefixDir.c_str(), W_OK) != 0) return Outcome::Unavailable;
    return Refuse(Refusal::CannotOpen, err);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Refuse(S_ISDIR(st.st_mode) ? Refusal::Folder : Refusal::NotRegular, 0);
  }
  const Outcome outcome = Lock(fd, F_WRLCK, holder);
  if (outcome == Outcome::Taken) WriteDescription(fd_, about);
  return outcome;
}

InstallLock::Outcome InstallLock::TryShare(const std::filesystem::path& prefixDir, std::string& holder) {
  if (Begin(holder)) return Outcome::Taken;
  const std::filesystem::path file = InstallLockFile(prefixDir);
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0) {
    // No file: the run would make one where the prefix folder can be written.
    return access(prefixDir.c_str(), W_OK) != 0 ? Outcome::Unavailable : Outcome::Taken;
  }
  if (S_ISLNK(st.st_mode)) return Refuse(Refusal::Link, ELOOP);
  if (S_ISDIR(st.st_mode)) return Refuse(Refusal::Folder, EISDIR);
  if (!S_ISREG(st.st_mode)) return Refuse(Refusal::NotRegular, 0);
  if (access(file.c_str(), W_OK) != 0) {
    const int err = errno;
    if (access(prefixDir.c_str(), W_OK) != 0) return Outcome::Unavailable;
    return Refuse(Refusal::CannotOpen, err);
  }
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Refuse(Refusal::CannotOpen, errno);
  const Outcome outcome = Lock(fd, F_RDLCK, holder);
  shared_ = outcome == Outcome::Taken;
  return outcome;
}

void InstallLock::Release() {
  if (fd_ < 0) return;
  // The description goes first, so no one reads it after the lock is free.
  if (!std::exchange(shared_, false)) (void)ftruncate(fd_, 0);
  close(fd_);  // closing the last descriptor of the description drops the lock
  fd_ = -1;
}

std::optional<std::string> InstallLockHolder(const std::filesystem::path& prefixDir) {
  // Read-only, never following a link and never creating the file: the
  // question changes nothing on the prefix.
  const std::filesystem::path file = InstallLockFile(prefixDir);
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  std::optional<std::string> holder;
  if (fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) holder = ReadDescription(fd);
  close(fd);
  return holder;
}

}  // namespace tvk::platform
