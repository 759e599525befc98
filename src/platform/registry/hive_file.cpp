// Hive files on disk: whole-file reads and atomic replacement.
#include "platform/registry/hive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/files/fd.h"
#include "platform/files/files.h"
#include "platform/files/replace_file.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_writes.h"
#include "resources/strings/registry.h"

namespace tvk::platform::hive {
namespace {

// The reason is the system's text, in Polish as every other failure gives it.
[[noreturn]] void Raise(std::string_view prefix, const std::string& path, int err) {
  const std::uint32_t code = Win32ErrorFromErrno(err, path);
  throw RegistryError(std::string(prefix) + path + ": " + SystemErrorMessage(code), code);
}

// Writes everything or fails with errno set; `writes` may take fewer bytes,
// as a full disk would.
bool WriteAllWithin(int fd, std::string_view bytes, const std::string& path, RegistryWrites& writes) {
  const std::uint64_t allowed = writes.Writing(path, bytes.size());
  if (const int err = WriteAll(fd, bytes.substr(0, static_cast<std::size_t>(allowed)))) {
    errno = err;
    return false;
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

// A writer's temporary file is "<hive>.tmp-<pid>-<n>", and the second name
// it gives the replaced file "<hive>.tmp-<pid>-<n>.old". The writer holds an
// exclusive flock on its temporary file from its creation to its rename:
// a leftover is a regular file of a name of that form whose lock can be
// taken, whatever process now has the pid in its name (pids are reused, so
// a live process of that pid says nothing of the writer). Such names are
// removed; a writer that is still at work keeps its file.
void RemoveLeftovers(const std::string& dir, const std::string& target) {
  const std::string base = target.substr(target.rfind('/') + 1) + ".tmp-";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, base.size(), base) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + base.size(), &end, 10);
    if (pid <= 0 || *end != '-') continue;
    RemoveIfLeftover(entry.path().string());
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

// The leftovers next to a hive are cleared once per process when it is
// first read, so that a run that never saves still removes what a killed
// writer left; each save clears them again.
void RemoveLeftoversOnce(const std::string& hivePath) {
  static std::set<std::string> done;
  const std::string target = ResolveTarget(hivePath);
  if (!done.insert(target).second) return;
  RemoveLeftovers(FolderOf(target), target);
}

// Hives are Wine's text files of some megabytes; a file past this size is
// not a hive this program reads whole into memory.
constexpr std::uint64_t kMaxHiveBytes = std::uint64_t{1} << 30;

[[noreturn]] void RefuseKind(std::string_view what, const std::string& path) {
  throw RegistryError(std::string(what) + path);
}

// Only a regular file of a sane size is a hive. A FIFO would block its
// reader, a device (or a link to one) would pour out bytes without end.
void CheckHiveKind(const struct stat& st, const std::string& path) {
  if (!S_ISREG(st.st_mode)) RefuseKind(text::kHiveNotRegular, path);
  if (static_cast<std::uint64_t>(st.st_size) > kMaxHiveBytes) RefuseKind(text::kHiveTooLarge, path);
}

// Creates the writer's temporary file next to `target` and takes its lock
// (see RemoveLeftovers); `temp` gets its name. A name taken by a leftover
// of an earlier process of the same pid, or removed by another process's
// clearing before the lock was held, is passed over for the next one.
// Returns a closed Fd with errno set when no file could be made.
Fd CreateLockedTemp(const std::string& target, std::atomic<unsigned>& counter, std::string& temp) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return fd;
    }
    if (LockNewTemp(fd.get(), temp)) return fd;
    // The name was cleared before the lock was held; the file is gone.
  }
  errno = EEXIST;
  return Fd(-1);
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return {};
  return StampFromStat(st);
}

std::optional<FileText> ReadHiveFile(const std::string& path, FileStamp* stamp) {
  RemoveLeftoversOnce(path);
  // What the name is is known before it is opened, so that nothing but a
  // regular file is ever opened; the open never blocks, and what it opened
  // is checked again, since the name may have changed in between.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    Raise(text::kHiveUnreadable, path, errno);
  }
  CheckHiveKind(st, path);
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    Raise(text::kHiveUnreadable, path, errno);
  }
  if (::fstat(fd.get(), &st) != 0) Raise(text::kHiveUnreadable, path, errno);
  CheckHiveKind(st, path);
  if (stamp) *stamp = StampFromStat(st);
  // The file is mapped. Hives are replaced by renaming a new file over
  // them (by Wine as by this program), never cut short in place, so the
  // mapping keeps the whole text for as long as it is read.
  if (auto mapped = FileText::Map(fd.get(), static_cast<std::size_t>(st.st_size))) return mapped;
  // One byte more than the size, so that the end shows without growing.
  LargeBlock block(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == block.size()) {
      // The file grew while it was read.
      if (done > kMaxHiveBytes) RefuseKind(text::kHiveTooLarge, path);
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

FileStamp ReplaceHiveFile(const std::string& path, std::string_view bytes, RegistryWrites& writes,
                          Durability durability) {
  return ReplaceHiveFile(path, [&](const ByteSink& sink) { sink(bytes); }, writes, durability);
}

FileStamp ReplaceHiveFile(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                          RegistryWrites& writes, Durability durability) {
  static std::atomic<unsigned> counter{0};
  const std::string target = ResolveTarget(path);
  const std::string dir = FolderOf(target);
  struct stat old{};
  const bool hadOld = ::stat(target.c_str(), &old) == 0;
  std::string temp;
  Fd fd = CreateLockedTemp(target, counter, temp);
  if (fd.get() < 0) Raise(text::kHiveNotSaved, path, errno);
  bool ok = true;
  int err = 0;
  try {
    produce([&](std::string_view piece) {
      if (!ok) return;
      if (!WriteAllWithin(fd.get(), piece, target, writes)) {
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
  if (!ok) {
    fd.Reset();
    ::unlink(temp.c_str());
    Raise(text::kHiveNotSaved, path, err);
  }
  // The stamp is taken from the file itself: a rename keeps its inode,
  // size and modification time, and another writer replacing the hive
  // right after the rename cannot lend it its own.
  struct stat written{};
  if (const int e = ReplaceWithTemp(fd, temp, target, durability, &written)) Raise(text::kHiveNotSaved, path, e);
  RemoveLeftovers(dir, target);
  return StampFromStat(written);
}

void FlushHiveFile(const std::string& path) {
  const std::string target = ResolveTarget(path);
  // The name may since have been given to something that is not a hive (a
  // FIFO, a device): the open never blocks, and only a regular file, which
  // is what a save leaves there, is flushed.
  Fd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return;
    Raise(text::kHiveNotSaved, path, errno);
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) Raise(text::kHiveNotSaved, path, errno);
  if (!S_ISREG(st.st_mode)) return;
  if (::fsync(fd.get()) != 0) Raise(text::kHiveNotSaved, path, errno);
  if (const int e = FlushFolder(FolderOf(target)); e != 0) Raise(text::kHiveNotSaved, path, e);
}

}  // namespace tvk::platform::hive
