// Hive files on disk: whole-file reads and atomic replacement.
#include "platform/hive_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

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
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&&) = delete;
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

// A writer's temporary file is "<hive>.tmp-<pid>-<n>", and the second name
// it gives the replaced file "<hive>.tmp-<pid>-<n>.old". The writer holds an
// exclusive flock on its temporary file from its creation to its rename:
// a leftover is a name of that form whose lock can be taken and whose
// process is gone (or is this process, which then made it in an earlier
// life of its pid, since its own writes hold their lock). Such names are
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
    const bool gone = pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
    if (!gone) continue;
    const std::string path = entry.path().string();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
    if (fd.get() < 0) continue;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    ::unlink(path.c_str());
  }
}

// The leftovers next to a hive are cleared once per process when it is
// first read, so that a run that never saves still removes what a killed
// writer left; each save clears them again.
void RemoveLeftoversOnce(const std::string& hivePath) {
  static std::mutex mutex;
  static std::set<std::string> done;
  const std::string target = ResolveTarget(hivePath);
  {
    std::lock_guard lock(mutex);
    if (!done.insert(target).second) return;
  }
  const std::size_t slash = target.rfind('/');
  RemoveLeftovers(slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash), target);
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
    // Where the file system has no locks, the pid in the name alone keeps
    // other processes' clearing away from the file.
    if (::flock(fd.get(), LOCK_EX) != 0) return fd;
    struct stat mine{};
    struct stat named{};
    if (::fstat(fd.get(), &mine) == 0 && ::stat(temp.c_str(), &named) == 0 && mine.st_ino == named.st_ino &&
        mine.st_dev == named.st_dev)
      return fd;
    // The name was cleared before the lock was held; the file is gone.
  }
  errno = EEXIST;
  return Fd(-1);
}

// Removals of replaced hives running on the side. They are joined before
// the next one starts and when the program ends normally, so a finished
// installer leaves no second name of an old hive in the prefix.
class SideRemovals {
 public:
  ~SideRemovals() { JoinAll(); }
  void Start(const std::string& name) {
    std::lock_guard lock(mutex_);
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    threads_.emplace_back([name] { ::unlink(name.c_str()); });
  }

 private:
  void JoinAll() {
    std::lock_guard lock(mutex_);
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// Removes the old file's second name. A large one is removed by a thread
// of its own, so that the save does not wait for its blocks to be freed;
// should the process be killed first, the name (a leftover of the writer's
// temporary file) goes with the next save's clearing of leftovers.
void RemoveReplaced(const std::string& name, std::uint64_t size) {
  constexpr std::uint64_t kOnTheSide = 4 << 20;
  static SideRemovals removals;
  if (size < kOnTheSide) {
    ::unlink(name.c_str());
    return;
  }
  try {
    removals.Start(name);
  } catch (const std::system_error&) {
    ::unlink(name.c_str());
  }
}

// Makes a large file's data durable while the rest of it is still being
// written: a thread of its own flushes what has been written so far,
// again and again, so that the disk empties its cache in step with the
// writer and the closing fsync waits only for the last part. (Writeback
// alone, started piece by piece, leaves the disk's own cache to be
// emptied at the end, which costs about as much as writing the file.)
// Small files are flushed at the end only.
class Flusher {
 public:
  explicit Flusher(int fd) : fd_(fd) {}
  ~Flusher() { Stop(); }
  Flusher(const Flusher&) = delete;
  Flusher& operator=(const Flusher&) = delete;

  // The file now holds `total` bytes.
  void Written(off_t total) {
    if (!thread_.joinable()) {
      if (total < kStart || failedToStart_) return;
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        failedToStart_ = true;  // the closing fsync does it all
        return;
      }
    }
    {
      std::lock_guard lock(mutex_);
      written_ = total;
    }
    wake_.notify_one();
  }

  // Waits for a flush under way and ends the thread; returns 0, or the
  // error of a flush that failed.
  int Stop() {
    if (thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stop_ = true;
      }
      wake_.notify_one();
      thread_.join();
    }
    return error_;
  }

 private:
  static constexpr off_t kStart = 4 << 20;
  static constexpr off_t kStep = 4 << 20;

  void Run() {
    off_t flushed = 0;
    for (;;) {
      off_t target;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || written_ - flushed >= kStep; });
        if (stop_) return;
        target = written_;
      }
      if (::fdatasync(fd_) != 0) {
        std::lock_guard lock(mutex_);
        error_ = errno;
        return;
      }
      flushed = target;
    }
  }

  const int fd_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  off_t written_ = 0;
  bool stop_ = false;
  bool failedToStart_ = false;
  int error_ = 0;
};

}  // namespace

std::optional<FileText> ReadHiveFile(const std::string& path) {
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

void ReplaceHiveFile(const std::string& path, std::string_view bytes, FaultModel& faults) {
  ReplaceHiveFile(path, [&](const ByteSink& sink) { sink(bytes); }, faults);
}

void ReplaceHiveFile(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                     FaultModel& faults) {
  static std::atomic<unsigned> counter{0};
  const std::string target = ResolveTarget(path);
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  struct stat old{};
  const bool hadOld = ::stat(target.c_str(), &old) == 0;
  std::string temp;
  Fd fd = CreateLockedTemp(target, counter, temp);
  if (fd.get() < 0) Raise(text::kHiveNotSaved, path, errno);
  bool ok = true;
  int err = 0;
  off_t written = 0;
  Flusher flusher(fd.get());
  try {
    produce([&](std::string_view piece) {
      if (!ok) return;
      if (!WriteAll(fd.get(), piece, faults)) {
        ok = false;
        err = errno;
        return;
      }
      // The piece starts on its way to disk now; the fsync below then
      // waits for little more than the last pieces.
      ::sync_file_range(fd.get(), written, static_cast<off_t>(piece.size()), SYNC_FILE_RANGE_WRITE);
      written += static_cast<off_t>(piece.size());
      flusher.Written(written);
    });
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (const int flushError = flusher.Stop(); flushError != 0 && ok) {
    ok = false;
    err = flushError;
  }
  if (ok && hadOld) {
    ::fchmod(fd.get(), old.st_mode & 07777);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] int r = ::fchown(fd.get(), old.st_uid, old.st_gid);
    }
  }
  if (ok && ::fsync(fd.get()) != 0) {
    ok = false;
    err = errno;
  }
  if (::close(fd.Release()) != 0 && ok) {
    ok = false;
    err = errno;
  }
  // The old file keeps a second name through the rename, so that the
  // rename does not free it: freeing the disk blocks and cached pages of a
  // large file takes as long as writing a quarter of it, and it is done
  // after the new file is safe (on the side when the file is large).
  const std::string replaced = temp + ".old";
  const bool keptOld = ok && hadOld && ::link(target.c_str(), replaced.c_str()) == 0;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (keptOld) ::unlink(replaced.c_str());
    Raise(text::kHiveNotSaved, path, err);
  }
  // The rename itself is made durable with the folder.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  if (keptOld) RemoveReplaced(replaced, static_cast<std::uint64_t>(old.st_size));
  RemoveLeftovers(dir, target);
}

}  // namespace tvk::platform::hive
