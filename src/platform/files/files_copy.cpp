// Whole-file operations: the system copy and atomic replacement. Both write
// a temporary file beside the target and rename it into place, so a failed
// copy or write (a full disk) leaves the old target untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/fd.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/file_site.h"
#include "platform/files/replace_file.h"
#include "platform/files/sha256.h"

namespace tvk::platform {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kChunk = 8u << 20;  // bytes per copy step
constexpr const char* kDosAttrib = "user.DOSATTRIB";

constexpr std::string_view kTempPrefix = ".~tvk";
constexpr std::string_view kTempSuffix = ".tmp";

// A name this program gives its temporary files: ".~tvk<digits>.tmp".
bool TempName(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  const std::string_view digits =
      name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// The temporary files a killed writer left in `folder` (see
// RemoveIfLeftover) are removed before this process first writes one of its
// own there: one scan per folder and process (the program is
// single-threaded).
void RemoveLeftoversOnce(const fs::path& folder) {
  static std::set<std::string> done;
  if (!done.insert(folder.string()).second) return;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!TempName(entry.path().filename().string())) continue;
    if (RemoveIfLeftover(entry.path().string())) detail::NoteRemoved(entry.path());
  }
}

// A new temporary file in the folder of `target`, locked as its writer's
// (see LockNewTemp); removed on destruction unless committed.
class TempFile {
 public:
  explicit TempFile(const fs::path& target) {
    RemoveLeftoversOnce(target.parent_path());
    std::random_device rd;
    for (int attempt = 0; attempt < 16 && fd_.get() < 0; ++attempt) {
      path_ = target.parent_path() / (std::string(kTempPrefix) + std::to_string(rd()) + std::string(kTempSuffix));
      fd_.Reset(open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (fd_.get() < 0 && errno != EEXIST) break;
      if (fd_.get() >= 0 && !LockNewTemp(fd_.get(), path_.string())) {
        fd_.Reset();
        errno = EEXIST;
      }
    }
    error_ = fd_.get() < 0 ? errno : 0;
  }
  ~TempFile() {
    if (!committed_ && fd_.get() >= 0 && unlink(path_.c_str()) == 0) detail::NoteRemoved(path_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  int fd() const { return fd_.get(); }
  int error() const { return error_; }
  // Puts the file in place of `target` (see ReplaceWithTemp); errno on
  // failure, when the file is gone and `target` untouched.
  int Commit(const fs::path& target, Durability durability) {
    committed_ = true;
    if (const int err = ReplaceWithTemp(fd_, path_.string(), target.string(), durability)) {
      detail::NoteRemoved(path_);
      return err;
    }
    detail::NoteRenamed(path_, target);
    return 0;
  }

 private:
  Fd fd_;
  fs::path path_;
  bool committed_ = false;
  int error_ = 0;
};

}  // namespace

namespace detail {

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the file open in `fd` is no longer what `before` described: its
// size or its modification or change time moved.
bool Changed(int fd, const struct stat& before) {
  struct stat now;
  if (fstat(fd, &now) != 0) return true;
  return now.st_size != before.st_size || !SameTime(now.st_mtim, before.st_mtim) ||
         !SameTime(now.st_ctim, before.st_ctim);
}

// Under an overlay a copy takes its room but not its bytes: the target gets
// the source's size as a hole.
std::uint32_t CountSteps(int out, std::uint64_t size, const fs::path& host, std::string_view windowsPath) {
  FileWrites& writes = CurrentFileSite().writes();
  std::uint64_t done = 0;
  std::uint32_t code = kErrorSuccess;
  while (done < size) {
    const std::uint64_t want = std::min<std::uint64_t>(kChunk, size - done);
    const std::uint64_t granted = writes.Writing(windowsPath, want);
    done += granted;
    if (granted < want) {
      code = kErrorDiskFull;
      break;
    }
  }
  const off_t at = lseek(out, 0, SEEK_CUR);
  if (at < 0 || ftruncate(out, at + static_cast<off_t>(done)) != 0 ||
      lseek(out, static_cast<off_t>(done), SEEK_CUR) < 0) {
    return Win32FromErrno(errno, host);
  }
  return code;
}

std::uint32_t CopySteps(int in, int out, std::uint64_t size, const fs::path& host, std::string_view windowsPath) {
  if (Overlay() != nullptr) return CountSteps(out, size, host, windowsPath);
  FileWrites& writes = CurrentFileSite().writes();
  bool kernelCopy = true;
  std::vector<char> buffer;
  std::uint64_t done = 0;
  while (done < size) {
    const std::uint64_t want = std::min<std::uint64_t>(kChunk, size - done);
    const std::uint64_t granted = writes.Writing(windowsPath, want);
    std::uint64_t left = granted;
    while (left > 0 && kernelCopy) {
      const ssize_t n = copy_file_range(in, nullptr, out, nullptr, left, 0);
      if (n > 0) {
        left -= static_cast<std::uint64_t>(n);
      } else if (n == 0) {
        return kErrorSourceChanged;  // the source became shorter
      } else if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                 errno == EBADF) {
        kernelCopy = false;  // e.g. another file system, or a target opened for appending
      } else if (errno != EINTR) {
        return Win32FromErrno(errno, host);
      }
    }
    while (left > 0) {
      if (buffer.empty()) buffer.resize(1u << 20);
      const ssize_t n = read(in, buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Win32FromErrno(errno, host);
      if (n == 0) return kErrorSourceChanged;
      if (const int err = WriteAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
        return Win32FromErrno(err, host);
      }
      left -= static_cast<std::uint64_t>(n);
    }
    if (granted < want) return kErrorDiskFull;  // what fitted is written
    done += granted;
  }
  return kErrorSuccess;
}

}  // namespace

void KeepPrevious(const fs::path& noted, const fs::path& read) {
  FileSite& site = CurrentFileSite();
  if (!site.WantsPrevious(noted)) return;
  Fd fd(open(read.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  if (ReadAllAt(fd.get(), bytes)) site.Previous(noted, std::move(bytes));
}

std::uint32_t CopyData(int in, int out, std::uint64_t size, const struct stat& before, const fs::path& host,
                       std::string_view windowsPath) {
  const std::uint32_t code = CopySteps(in, out, size, host, windowsPath);
  if (code == kErrorSuccess && Changed(in, before)) return kErrorSourceChanged;
  return code;
}

void GiveOwnerWrite(int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0 && !(st.st_mode & S_IWUSR)) fchmod(fd, (st.st_mode & 07777) | S_IWUSR);
}

void KeepSourcePrivacy(int fd, mode_t sourceMode) {
  const mode_t lacking = ~sourceMode & (S_IRWXG | S_IRWXO);
  struct stat st;
  if (fstat(fd, &st) == 0 && (st.st_mode & lacking)) fchmod(fd, st.st_mode & 07777 & ~lacking);
}

}  // namespace detail

namespace {

// Where the links of `host` lead, followed one by one (a dangling link's
// target is where the file will be made); `host` itself when it is no link.
fs::path LinkTarget(fs::path host) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(host, ec))) break;
    const fs::path target = fs::read_symlink(host, ec);
    if (ec) break;
    host = (target.is_absolute() ? target : host.parent_path() / target).lexically_normal();
  }
  return host;
}

void CopyDosAttrib(int in, int out) {
  char text[64];
  const ssize_t n = fgetxattr(in, kDosAttrib, text, sizeof text);
  if (n > 0) fsetxattr(out, kDosAttrib, text, static_cast<std::size_t>(n), 0);
}

}  // namespace

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
  std::uint32_t error = 0;
  const auto src = detail::Resolve(from, error);
  if (!src) return detail::Fail(error);
  auto dst = detail::Resolve(to, error);
  if (!dst) return detail::Fail(error);
  // Regular files only, and the open never waits (a pipe, a device).
  Fd in(open(src->host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (in.get() < 0) return detail::Fail(detail::Win32FromErrno(errno, src->host));
  struct stat srcSt;
  if (fstat(in.get(), &srcSt) != 0) return detail::Fail(detail::Win32FromErrno(errno, src->host));
  if (S_ISDIR(srcSt.st_mode)) return detail::Fail(kErrorAccessDenied);
  if (!S_ISREG(srcSt.st_mode)) return detail::Fail(kErrorCantAccessFile);
  fcntl(in.get(), F_SETFL, fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
  struct stat dstSt;
  const bool existed = stat(dst->host.c_str(), &dstSt) == 0;
  if (existed) {
    if (srcSt.st_dev == dstSt.st_dev && srcSt.st_ino == dstSt.st_ino) {
      return detail::Fail(kErrorSharingViolation);
    }
    if (failIfExists) return detail::Fail(kErrorFileExists);
    if (S_ISDIR(dstSt.st_mode) || detail::ModeReadOnly(dstSt.st_mode)) {
      return detail::Fail(kErrorAccessDenied);
    }
  } else if (errno != ENOENT) {
    return detail::Fail(detail::Win32FromErrno(errno, dst->host));
  }
  if (detail::ChangeForbidden(*dst) || !detail::Redirect(*dst)) return false;
  CurrentFileSite().writes().Opening(dst->windows);
  if (existed) detail::KeepPrevious(dst->host, dst->host);
  TempFile temp(dst->host);
  if (temp.fd() < 0) {
    return detail::Fail(temp.error() == ENOENT ? kErrorPathNotFound
                                               : detail::Win32FromErrno(temp.error(), dst->host));
  }
  // The copy keeps the source's times and Windows attributes (read-only
  // included), but not its mode: the file has the target folder's default
  // mode with the owner's write permission, less what the group and others
  // may not do with the source, and less the write bits when the source is
  // read-only. A source that changes meanwhile leaves the target as it was.
  detail::GiveOwnerWrite(temp.fd());
  detail::KeepSourcePrivacy(temp.fd(), srcSt.st_mode);
  const std::uint32_t copied = detail::CopyData(in.get(), temp.fd(), static_cast<std::uint64_t>(srcSt.st_size),
                                                srcSt, dst->host, dst->windows);
  if (copied != kErrorSuccess) return detail::Fail(copied);
  std::optional<ContentDigest> content;
  if (CurrentFileSite().KeepsContents()) {
    Sha256 digest;
    if (HashRange(in.get(), 0, static_cast<std::uint64_t>(srcSt.st_size), digest)) {
      content = ContentDigest{digest.Digest(), static_cast<std::uint64_t>(srcSt.st_size)};
    }
  }
  CopyDosAttrib(in.get(), temp.fd());
  const timespec times[2] = {srcSt.st_atim, srcSt.st_mtim};
  futimens(temp.fd(), times);
  struct stat tempSt;
  if (detail::ModeReadOnly(srcSt.st_mode) && fstat(temp.fd(), &tempSt) == 0) {
    fchmod(temp.fd(), tempSt.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  if (const int err = temp.Commit(dst->host, Durability::Deferred)) return detail::Fail(detail::Win32FromErrno(err, dst->host));
  CurrentFileSite().FileChanged(existed ? FileChange::Written : FileChange::Created, dst->host);
  if (content) CurrentFileSite().FileContent(dst->host, std::move(*content));
  return true;
}

std::optional<std::string> ReadFileBytes(std::string_view path) {
  std::uint32_t error = 0;
  const auto r = detail::Resolve(path, error);
  if (!r) return detail::Fail(error), std::nullopt;
  Fd fd(open(r->host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
    SetLastError(detail::Win32FromErrno(errno, r->host));
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) return detail::Fail(kErrorAccessDenied), std::nullopt;
  // A pipe or a device would never end (or never begin): regular files only.
  if (!S_ISREG(st.st_mode)) return detail::Fail(kErrorCantAccessFile), std::nullopt;
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(detail::Win32FromErrno(errno, r->host));
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void RemoveLeftoverTempFiles(std::string_view folder, bool withSubfolders) {
  // A rehearsal removes nothing from the machine.
  if (detail::Overlay() != nullptr) return;
  std::uint32_t error = 0;
  const auto r = detail::Resolve(folder, error);
  if (!r) return;
  if (!withSubfolders) {
    RemoveLeftoversOnce(r->host);
    return;
  }
  std::error_code ec;
  // Links to folders are not entered: the iterator follows none.
  for (fs::recursive_directory_iterator it(r->host, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (TempName(it->path().filename().string()) && RemoveIfLeftover(it->path().string())) {
      detail::NoteRemoved(it->path());
    }
  }
}

bool WriteFileAtomic(std::string_view path, std::string_view bytes) {
  std::uint32_t error = 0;
  auto r = detail::Resolve(path, error);
  if (!r) return detail::Fail(error);
  // A link stays a link: the file it leads to is the one replaced.
  r->host = LinkTarget(r->host);
  struct stat st;
  const bool exists = stat(r->host.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return detail::Fail(kErrorCantAccessFile);
  if (exists && (S_ISDIR(st.st_mode) || detail::ModeReadOnly(st.st_mode))) {
    return detail::Fail(kErrorAccessDenied);
  }
  if (detail::ChangeForbidden(*r) || !detail::Redirect(*r)) return false;
  CurrentFileSite().writes().Opening(r->windows);
  if (exists) detail::KeepPrevious(r->host, r->host);
  TempFile temp(r->host);
  if (temp.fd() < 0) {
    return detail::Fail(temp.error() == ENOENT ? kErrorPathNotFound
                                               : detail::Win32FromErrno(temp.error(), r->host));
  }
  if (CurrentFileSite().writes().Writing(r->windows, bytes.size()) < bytes.size()) {
    return detail::Fail(kErrorDiskFull);
  }
  if (const int err = WriteAll(temp.fd(), bytes)) {
    return detail::Fail(detail::Win32FromErrno(err, r->host));
  }
  if (!exists) detail::GiveOwnerWrite(temp.fd());
  if (exists) {
    fchmod(temp.fd(), st.st_mode & 07777);
    char text[64];
    const ssize_t n = getxattr(r->host.c_str(), kDosAttrib, text, sizeof text);
    if (n > 0) fsetxattr(temp.fd(), kDosAttrib, text, static_cast<std::size_t>(n), 0);
  }
  // A rehearsal's files are thrown away: none of them has to reach the disk.
  const Durability durability = detail::Overlay() != nullptr ? Durability::Deferred : Durability::Now;
  if (const int err = temp.Commit(r->host, durability)) return detail::Fail(detail::Win32FromErrno(err, r->host));
  FileSite& site = CurrentFileSite();
  site.FileChanged(exists ? FileChange::Written : FileChange::Created, r->host);
  if (site.KeepsContents()) site.FileContent(r->host, ContentDigest{Sha256Of(bytes), bytes.size()});
  return true;
}

}  // namespace tvk::platform
