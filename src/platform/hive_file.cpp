// Hive files on disk: whole-file reads and atomic replacement.
#include "platform/hive_file.h"

#include <fcntl.h>
#include <signal.h>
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
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    Raise(text::kHiveUnreadable, path, errno);
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) Raise(text::kHiveUnreadable, path, errno);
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

void ReplaceHiveFile(const std::string& path, std::string_view bytes, FaultModel& faults) {
  ReplaceHiveFile(path, [&](const ByteSink& sink) { sink(bytes); }, faults);
}

void ReplaceHiveFile(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                     FaultModel& faults) {
  static std::atomic<unsigned> counter{0};
  const std::string target = ResolveTarget(path);
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string temp = target + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1));

  struct stat old{};
  const bool hadOld = ::stat(target.c_str(), &old) == 0;
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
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
