// Hive files on disk: whole-file reads and atomic replacement.
#include "platform/hive_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/faults.h"
#include "platform/registry.h"
#include "resources/strings/registry.h"

namespace tvk::platform::hive {
namespace {

[[noreturn]] void Raise(std::string_view prefix, const std::string& path, int err) {
  throw RegistryError(std::string(prefix) + path + ": " + std::strerror(err));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { if (fd_ >= 0) ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int Release() { int fd = fd_; fd_ = -1; return fd; }

 private:
  int fd_;
};

// Writes everything or fails with errno set; the fault model may cut the
// write short as a full disk would.
bool WriteAll(int fd, std::string_view bytes, FaultModel& faults) {
  std::uint64_t allowed = faults.TakeWriteBudget(bytes.size());
  std::size_t done = 0;
  while (done < allowed) {
    ssize_t n = ::write(fd, bytes.data() + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (allowed < bytes.size()) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

std::string ResolveTarget(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf)) return buf;
  }
  return path;
}

// Removes temporary files that a process killed while saving left behind
// (their process no longer exists).
void RemoveLeftovers(const std::string& dir, const std::string& target) {
  const std::string base = target.substr(target.rfind('/') + 1) + ".tmp-";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, base.size(), base) != 0) continue;
    const long pid = std::strtol(name.c_str() + base.size(), nullptr, 10);
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      std::filesystem::remove(entry.path(), ec);
  }
}

FileStamp StampFromStat(const struct stat& st) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.mtimeSec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  stamp.mtimeNsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return stamp;
}

std::string FolderOf(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
}

// fsync of the folder, so that a rename in it is durable; errno on failure.
int FlushFolder(const std::string& dir) {
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() < 0) return errno;
  return ::fsync(dirFd.get()) == 0 ? 0 : errno;
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return {};
  return StampFromStat(st);
}

std::optional<FileText> ReadHiveFile(const std::string& path, FileStamp* stamp) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    Raise(text::kHiveUnreadable, path, errno);
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) Raise(text::kHiveUnreadable, path, errno);
  if (stamp) *stamp = StampFromStat(st);
  // A regular file is mapped. Hives are replaced by renaming a new file
  // over them (by Wine as by this program), never cut short in place, so
  // the mapping keeps the whole text for as long as it is read.
  if (S_ISREG(st.st_mode)) {
    if (auto mapped = FileText::Map(fd.get(), static_cast<std::size_t>(st.st_size))) return mapped;
  }
  // One byte more than the size, so that the end shows without growing.
  LargeBlock block(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == block.size()) {
      // The file grew while it was read.
      LargeBlock bigger(block.size() * 2);
      std::memcpy(bigger.data(), block.data(), done);
      block = std::move(bigger);
    }
    ssize_t n = ::read(fd.get(), block.data() + done, block.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise(text::kHiveUnreadable, path, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return FileText(std::move(block), done);
}

FileStamp ReplaceHiveFile(const std::string& path, std::string_view bytes, FaultModel& faults,
                          Durability durability) {
  return ReplaceHiveFile(path, [&](const ByteSink& sink) { sink(bytes); }, faults, durability);
}

FileStamp ReplaceHiveFile(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                          FaultModel& faults, Durability durability) {
  static std::atomic<unsigned> counter{0};
  const std::string target = ResolveTarget(path);
  const std::string dir = FolderOf(target);
  const std::string temp = target + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1));

  struct stat old{};
  const bool hadOld = ::stat(target.c_str(), &old) == 0;
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) Raise(text::kHiveNotSaved, path, errno);
  bool ok = true;
  int err = 0;
  try {
    produce([&](std::string_view piece) {
      if (!ok) return;
      if (!WriteAll(fd.get(), piece, faults)) {
        ok = false;
        err = errno;
      }
    });
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (ok && hadOld) {
    ::fchmod(fd.get(), old.st_mode & 07777);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] int r = ::fchown(fd.get(), old.st_uid, old.st_gid);
    }
  }
  if (ok && durability == Durability::Now && ::fsync(fd.get()) != 0) {
    ok = false;
    err = errno;
  }
  // The stamp is taken from the file itself: a rename keeps its inode,
  // size and modification time, and another writer replacing the hive
  // right after the rename cannot lend it its own.
  struct stat written{};
  if (ok && ::fstat(fd.get(), &written) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd.Release()) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    Raise(text::kHiveNotSaved, path, err);
  }
  if (durability == Durability::Now) {
    // The rename itself is made durable with the folder.
    FlushFolder(dir);
  }
  RemoveLeftovers(dir, target);
  return StampFromStat(written);
}

void FlushHiveFile(const std::string& path) {
  const std::string target = ResolveTarget(path);
  Fd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return;
    Raise(text::kHiveNotSaved, path, errno);
  }
  if (::fsync(fd.get()) != 0) Raise(text::kHiveNotSaved, path, errno);
  if (const int e = FlushFolder(FolderOf(target)); e != 0) Raise(text::kHiveNotSaved, path, e);
}

}  // namespace tvk::platform::hive
