// The open-file class. Every failure raises IoError naming the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/files/fd.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/file_site.h"
#include "resources/strings/files.h"

namespace tvk::platform {
namespace {

[[noreturn]] void Raise(std::string_view what, std::string_view path, std::uint32_t code) {
  SetLastError(code);
  throw IoError(code, detail::ErrorText(what, path, code));
}

detail::Resolved ResolvedOrRaise(std::string_view what, std::string_view path,
                                 std::optional<detail::Resolved> r, std::uint32_t error) {
  if (!r) Raise(what, path, error);
  return std::move(*r);
}

detail::Resolved ResolveOrRaise(std::string_view what, std::string_view path) {
  std::uint32_t error = 0;
  std::optional<detail::Resolved> r = detail::Resolve(path, error);
  return ResolvedOrRaise(what, path, std::move(r), error);
}

detail::Resolved FindOrRaise(std::string_view what, const ResolvedFolder& folder, std::string_view name,
                             const std::string& path) {
  std::uint32_t error = 0;
  std::optional<detail::Resolved> r = folder.Find(name, error);
  return ResolvedOrRaise(what, path, std::move(r), error);
}

constexpr std::string_view kOpenWhat = text::kFileCannotOpen;
constexpr std::string_view kCreateWhat = text::kFileCannotCreate;
constexpr std::string_view kReadWhat = text::kFileCannotRead;
constexpr std::string_view kWriteWhat = text::kFileCannotWrite;

constexpr const char* kDosAttrib = "user.DOSATTRIB";

// Opens for writing: refused for folders, read-only files and paths the
// machine's file writes refuse, as CreateFile refuses them. With O_TRUNC the file is
// a new one: an existing plain file is removed and created again, so that
// it gets the folder's default mode and no attribute of the old one; a link
// is written through to its target, which loses its hidden and system bits.
// A new file is never read-only: the umask takes no write bit of its owner.
int OpenForWriting(detail::Resolved r, std::string_view path, int flags) {
  struct stat st;
  const bool existed = r.found && stat(r.host.c_str(), &st) == 0;
  if (existed && (S_ISDIR(st.st_mode) || detail::ModeReadOnly(st.st_mode))) {
    Raise(kCreateWhat, path, kErrorAccessDenied);
  }
  if (existed && !S_ISREG(st.st_mode)) Raise(kCreateWhat, path, kErrorCantAccessFile);
  if (detail::ChangeForbidden(r)) Raise(kCreateWhat, path, kErrorAccessDenied);
  if (!detail::Redirect(r)) Raise(kCreateWhat, path, LastError());
  CurrentFileSite().writes().Opening(r.windows);
  struct stat link;
  const bool plain = existed && lstat(r.host.c_str(), &link) == 0 && S_ISREG(link.st_mode);
  int fd = -1;
  if (plain && (flags & O_TRUNC) && unlink(r.host.c_str()) == 0) {
    fd = open(r.host.c_str(), (flags & ~O_TRUNC) | O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) fd = open(r.host.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) Raise(kCreateWhat, path, detail::Win32FromErrno(errno, r.host));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (existed && (flags & O_TRUNC)) fremovexattr(fd, kDosAttrib);
  if (!existed || (plain && (flags & O_TRUNC))) detail::GiveOwnerWrite(fd);
  if (!existed) detail::NoteCreated(r.host);
  FileSite& site = CurrentFileSite();
  if (site.RecordingChanges()) {
    // Through a link, the file written is the one the link leads to.
    std::error_code ec;
    const std::filesystem::path written = existed && !plain ? std::filesystem::canonical(r.host, ec) : r.host;
    site.FileChanged(FileChange::Written, ec ? r.host : written);
  }
  return fd;
}

// Regular files only, and never a wait: the open does not block (a pipe
// without a writer, a device), and what it opened is checked before a byte
// is read.
int CheckedForReading(int fd, std::string_view path, struct stat* status = nullptr);

int OpenForReading(const detail::Resolved& r, std::string_view path) {
  const int fd = open(r.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) Raise(kOpenWhat, path, detail::Win32FromErrno(errno, r.host));
  return CheckedForReading(fd, path);
}

// The open `fd`, refused (closed, raising) unless it is a regular file.
int CheckedForReading(int fd, std::string_view path, struct stat* status) {
  struct stat own;
  struct stat& st = status != nullptr ? *status : own;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    Raise(kOpenWhat, path, detail::Win32FromErrno(err, {}));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    Raise(kOpenWhat, path, S_ISDIR(st.st_mode) ? kErrorAccessDenied : kErrorCantAccessFile);
  }
  // O_NONBLOCK stays: it changes nothing for a regular file.
  return fd;
}

// A new file `name` in the folder held open as `dir`, when the folder's
// index says no entry of that name (in any letter case) is there: made
// with O_EXCL relative to the folder, with the checks and notes of
// OpenForWriting for a file that did not exist. -1 when the name is there
// after all (made meanwhile by someone else) or the folder is gone: the
// caller takes the general way. The file is made with `mode` (less the
// umask); whatever takes its owner's write permission, it gets it back.
int CreateNew(const ResolvedFolder& folder, std::string_view name, const std::string& path,
              mode_t mode = 0666) {
  const detail::Resolved r = detail::EntryOf(*folder.resolved(), name);
  if (detail::ChangeForbidden(r)) Raise(kCreateWhat, path, kErrorAccessDenied);
  FileSite& site = CurrentFileSite();
  site.writes().Opening(r.windows);
  const std::string leaf(name);
  const int fd = openat(folder.descriptor(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    // Made meanwhile by someone else, or the held folder was removed (and
    // perhaps made again): the general way looks by the path.
    if (errno == EEXIST || errno == ENOENT) return -1;
    Raise(kCreateWhat, path, detail::Win32FromErrno(errno, r.host));
  }
  // Only where the owner's write permission may have been taken is the
  // new file's mode asked.
  if (!folder.NewFilesKeepOwnerWrite()) detail::GiveOwnerWrite(fd);
  detail::NoteCreatedAt(folder.descriptor(), leaf);
  if (site.RecordingChanges()) site.FileChanged(FileChange::Written, r.host);
  return fd;
}

// Whether `name` can be made in `folder` by CreateNew: the folder is held
// open and its index knows no entry of that name.
bool SurelyNew(const ResolvedFolder& folder, std::string_view name) {
  // Under an overlay only a folder of the upper side takes new files by its
  // descriptor.
  const FileOverlay* overlay = detail::Overlay();
  if (overlay != nullptr && (folder.descriptor() < 0 || !overlay->InUpper(folder.resolved()->host.native()) ||
                             !detail::HeldWhole(folder))) {
    return false;
  }
  return folder.descriptor() >= 0 && detail::PlainName(name) &&
         !detail::MayHoldNoCase(folder.descriptor(), folder.resolved()->host.c_str(), name);
}

}  // namespace

std::optional<std::uint32_t> RehearseNewFile(const ResolvedFolder& folder, std::string_view name, std::uint64_t size,
                                             std::string_view sourceHost, std::uint32_t lacking) {
  FileOverlay* overlay = detail::Overlay();
  if (overlay == nullptr || !SurelyNew(folder, name)) return std::nullopt;
  const std::string path = folder.PathOf(name);
  const detail::Resolved r = detail::EntryOf(*folder.resolved(), name);
  if (detail::ChangeForbidden(r)) Raise(kCreateWhat, path, kErrorAccessDenied);
  FileSite& site = CurrentFileSite();
  site.writes().Opening(r.windows);
  const mode_t mode = ((0666 & ~static_cast<mode_t>(lacking)) & ~overlay->umask()) | S_IWUSR;
  overlay->AddPhantom(r.host.string(), size, mode, std::string(sourceHost));
  if (site.RecordingChanges()) site.FileChanged(FileChange::Written, r.host);
  const std::uint64_t granted = size == 0 ? 0 : site.writes().Writing(path, size);
  return granted < size ? kErrorDiskFull : kErrorSuccess;
}

File File::OpenRead(std::string_view path) {
  return File(OpenForReading(ResolveOrRaise(kOpenWhat, path), path), std::string(path));
}

File File::OpenRead(const ResolvedFolder& folder, std::string_view name) {
  std::string path = folder.PathOf(name);
  if (detail::HeldWhole(folder) && detail::PlainName(name)) {
    // The name as written, relative to the folder; a name that is not there
    // as written is looked for without regard to case below.
    const std::string leaf(name);
    const int fd = openat(folder.descriptor(), leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
      const int checked = CheckedForReading(fd, path);
      return File(checked, std::move(path));
    }
    if (errno != ENOENT) Raise(kOpenWhat, path, detail::Win32FromErrno(errno, detail::EntryOf(*folder.resolved(), name).host));
  }
  const int fd = OpenForReading(FindOrRaise(kOpenWhat, folder, name, path), path);
  return File(fd, std::move(path));
}

File File::CreateAlways(std::string_view path) {
  return File(OpenForWriting(ResolveOrRaise(kCreateWhat, path), path, O_TRUNC), std::string(path));
}

File File::CreateAlways(const ResolvedFolder& folder, std::string_view name) {
  std::string path = folder.PathOf(name);
  if (SurelyNew(folder, name)) {
    if (const int fd = CreateNew(folder, name, path); fd >= 0) return File(fd, std::move(path));
  }
  const int fd = OpenForWriting(FindOrRaise(kCreateWhat, folder, name, path), path, O_TRUNC);
  return File(fd, std::move(path));
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) close(fd_);
}

std::size_t File::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) Raise(kReadWhat, path_, kErrorAccessDenied);
  for (;;) {
    const ssize_t n = read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) Raise(kReadWhat, path_, detail::Win32FromErrno(errno, {}));
  }
}

void File::Write(const void* data, std::size_t size) {
  if (fd_ < 0) Raise(kWriteWhat, path_, kErrorAccessDenied);
  const std::uint64_t granted = CurrentFileSite().writes().Writing(path_, size);
  if (const int err = WriteAll(fd_, std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(granted)))) {
    Raise(kWriteWhat, path_, detail::Win32FromErrno(err, {}));
  }
  if (granted < size) Raise(kWriteWhat, path_, kErrorDiskFull);
}

void File::CopyFrom(File& source) {
  if (fd_ < 0) Raise(kWriteWhat, path_, kErrorAccessDenied);
  if (source.fd_ < 0) Raise(kReadWhat, source.path_, kErrorAccessDenied);
  struct stat st;
  if (fstat(source.fd_, &st) != 0) Raise(kReadWhat, source.path_, detail::Win32FromErrno(errno, {}));
  // A pipe or a device has no size to go by, nor has a file of a system
  // folder that shows size 0: they are read to their end.
  if (!S_ISREG(st.st_mode) || st.st_size == 0) {
    std::vector<char> buffer(1u << 16);
    while (const std::size_t n = source.Read(buffer.data(), buffer.size())) Write(buffer.data(), n);
    return;
  }
  const off_t at = lseek(source.fd_, 0, SEEK_CUR);
  if (at < 0) Raise(kReadWhat, source.path_, detail::Win32FromErrno(errno, {}));
  detail::KeepSourcePrivacy(fd_, st.st_mode);
  if (st.st_size <= at) return;
  const std::uint32_t code =
      detail::CopyData(source.fd_, fd_, static_cast<std::uint64_t>(st.st_size - at), st, {}, path_);
  if (code == kErrorSourceChanged) Raise(kReadWhat, source.path_, code);
  if (code != kErrorSuccess) Raise(kWriteWhat, path_, code);
}

void File::Flush() {
  if (fd_ >= 0 && fsync(fd_) != 0 && errno != EINVAL) {
    Raise(kWriteWhat, path_, detail::Win32FromErrno(errno, {}));
  }
}

std::uint64_t File::Tell() const {
  const off_t at = fd_ < 0 ? -1 : lseek(fd_, 0, SEEK_CUR);
  if (at < 0) Raise(kReadWhat, path_, detail::Win32FromErrno(fd_ < 0 ? EBADF : errno, {}));
  return static_cast<std::uint64_t>(at);
}

void File::TruncateTo(std::uint64_t size) {
  if (fd_ < 0) Raise(kWriteWhat, path_, kErrorAccessDenied);
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0 || lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
    Raise(kWriteWhat, path_, detail::Win32FromErrno(errno, {}));
  }
}

namespace {

// CopyFolderEntry through the File class, one question at a time.
EntryCopy CopyEntryInFull(const ResolvedFolder& source, const LinkFence& fence, const ResolvedFolder& target,
                          std::string_view name) {
  if (fence.Leaves(name)) return {EntryCopy::LinkLeaves, kErrorSuccess, {}};
  const std::uint32_t attributes = GetFileAttributes(target, name);
  if (attributes != kInvalidAttributes && (attributes & kAttrReadOnly) && !(attributes & kAttrDirectory)) {
    const std::string path = target.PathOf(name);
    const std::uint32_t now = GetFileAttributes(path);
    if (now != kInvalidAttributes && (now & kAttrReadOnly)) SetFileAttributes(path, now & ~kAttrReadOnly);
  }
  File in = File::OpenRead(source, name);
  if (in.IsSameAs(target, name)) return {EntryCopy::SameFile, kErrorSuccess, {}};
  File out = File::CreateAlways(target, name);
  try {
    out.CopyFrom(in);
    out.Close();
  } catch (const IoError& e) {
    return {EntryCopy::Failed, e.code(), e.what()};
  }
  return {EntryCopy::Copied, kErrorSuccess, {}};
}

EntryCopy Failure(std::string_view what, std::string_view path, std::uint32_t code) {
  SetLastError(code);
  return {EntryCopy::Failed, code, detail::ErrorText(what, path, code)};
}

}  // namespace

EntryCopy CopyFolderEntry(const ResolvedFolder& source, const LinkFence& fence, const ResolvedFolder& target,
                          std::string_view name) {
  if (!detail::HeldWhole(source) || !detail::PlainName(name)) return CopyEntryInFull(source, fence, target, name);
  const std::string leaf(name);
  // A rehearsal's copy of a file it noted but did not make (an extracted
  // file) is noted in turn, with that file's size and bytes.
  if (FileOverlay* overlay = detail::Overlay()) {
    std::uint64_t size = 0;
    std::string bytesOf;
    const std::string at = (source.resolved()->host / leaf).string();
    if (overlay->Phantom(at, size, bytesOf) && !fence.PlainEntryLeaves(name).value_or(true)) {
      if (const auto rehearsed = RehearseNewFile(target, name, size, bytesOf)) {
        if (*rehearsed != kErrorSuccess) return Failure(kWriteWhat, target.PathOf(name), *rehearsed);
        return {EntryCopy::Copied, kErrorSuccess, {}};
      }
    }
  }
  // Without following a link: a link is judged by the fence first.
  Fd in(openat(source.descriptor(), leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (in.get() < 0) return CopyEntryInFull(source, fence, target, name);
  struct stat st;
  if (fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    in.Reset();
    return CopyEntryInFull(source, fence, target, name);
  }
  if (const std::optional<bool> leaves = fence.PlainEntryLeaves(name); !leaves) {
    in.Reset();
    return CopyEntryInFull(source, fence, target, name);
  } else if (*leaves) {
    return {EntryCopy::LinkLeaves, kErrorSuccess, {}};
  }
  // A target that is there already (read-only, the source itself, a link)
  // takes the general way; a new one is neither.
  if (!SurelyNew(target, name)) {
    in.Reset();
    return CopyEntryInFull(source, fence, target, name);
  }
  const std::string path = target.PathOf(name);
  // The copy lets no more users read it than its source does: it is made
  // without the group's and others' permissions that the source lacks.
  const mode_t lacking = ~st.st_mode & (S_IRWXG | S_IRWXO);
  const std::string sourceHost = detail::Overlay() != nullptr ? (source.resolved()->host / leaf).string() : std::string();
  if (const auto rehearsed = RehearseNewFile(target, name, static_cast<std::uint64_t>(st.st_size), sourceHost, lacking)) {
    if (*rehearsed != kErrorSuccess) return Failure(kWriteWhat, path, *rehearsed);
    return {EntryCopy::Copied, kErrorSuccess, {}};
  }
  Fd out(CreateNew(target, name, path, 0666 & ~lacking));
  if (out.get() < 0) {
    in.Reset();
    return CopyEntryInFull(source, fence, target, name);
  }
  const std::uint32_t code = detail::CopyData(in.get(), out.get(), static_cast<std::uint64_t>(st.st_size), st, {}, path);
  if (code == kErrorSourceChanged) return Failure(kReadWhat, source.PathOf(name), code);
  if (code != kErrorSuccess) return Failure(kWriteWhat, path, code);
  if (const int err = out.Close(); err != 0 && err != EINTR) {
    return Failure(kWriteWhat, path, detail::Win32FromErrno(err, {}));
  }
  return {EntryCopy::Copied, kErrorSuccess, {}};
}

bool File::IsSameAs(const ResolvedFolder& folder, std::string_view name) const {
  std::uint32_t error = 0;
  const std::optional<detail::Resolved> r = folder.Find(name, error);
  struct stat mine, other;
  if (fd_ < 0 || !r || fstat(fd_, &mine) != 0 || stat(r->host.c_str(), &other) != 0) return false;
  return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

void File::Close() {
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  if (close(fd) != 0 && errno != EINTR) {
    Raise(kWriteWhat, path_, detail::Win32FromErrno(errno, {}));
  }
}

}  // namespace tvk::platform
