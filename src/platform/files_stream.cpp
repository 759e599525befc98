// The open-file class. Every failure raises IoError naming the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/machine.h"

namespace tvk::platform {
namespace {

// Opens host files for Windows paths and holds each descriptor in a movable File. The open
// functions resolve the path, check it, and hand descriptor and path to the File; the path is kept
// for later error messages. fd_ alone tells whether the File is open: at -1, Read and Write raise,
// while Flush, Close and the destructor do nothing. Raise sets the last error before it throws, so
// both carry the same code.
[[noreturn]] void Raise(std::string_view what, std::string_view path, std::uint32_t code) {
  SetLastError(code);
  throw IoError(code, detail::ErrorText(what, path, code));
}

detail::Resolved ResolveOrRaise(std::string_view what, std::string_view path) {
  std::uint32_t error = 0;
  std::optional<detail::Resolved> r = detail::Resolve(path, error);
  if (!r) Raise(what, path, error);
  return std::move(*r);
}

// Opens for writing: refused for folders, read-only files and folders the
// fault model protects, as CreateFile refuses them.
int OpenForWriting(std::string_view path, int flags) {
  constexpr std::string_view kWhat = "Cannot create file";
  const detail::Resolved r = ResolveOrRaise(kWhat, path);
  struct stat st;
  // Asked before open, because O_CREAT makes the file and would hide that it is new.
  const bool existed = stat(r.host.c_str(), &st) == 0;
  // Refused before open, since O_TRUNC would already have emptied the file.
  if (existed && (S_ISDIR(st.st_mode) || detail::ModeReadOnly(st.st_mode))) {
    Raise(kWhat, path, kErrorAccessDenied);
  }
  if (detail::ChangeForbidden(r)) Raise(kWhat, path, kErrorAccessDenied);
  const int fd = open(r.host.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) Raise(kWhat, path, detail::Win32FromErrno(errno, r.host));
  if (!existed) detail::NoteCreated(r.host);
  return fd;
}

}  // namespace

File File::OpenRead(std::string_view path) {
  constexpr std::string_view kWhat = "Cannot open file";
  const detail::Resolved r = ResolveOrRaise(kWhat, path);
  const int fd = open(r.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Raise(kWhat, path, detail::Win32FromErrno(errno, r.host));
  struct stat st;
  // A read-only open succeeds on a folder, so the type is checked on the descriptor itself, which
  // no File owns yet and must be closed here.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    Raise(kWhat, path, kErrorAccessDenied);
  }
  return File(fd, std::string(path));
}

File File::CreateAlways(std::string_view path) {
  return File(OpenForWriting(path, O_TRUNC), std::string(path));
}

File File::OpenAppend(std::string_view path) {
  return File(OpenForWriting(path, O_APPEND), std::string(path));
}

// The source is left at -1, so its destructor does not close the descriptor now held here.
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

// May return fewer bytes than asked; 0 for a non-zero `size` means the end of the file.
std::size_t File::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) Raise("Cannot read file", path_, kErrorAccessDenied);
  for (;;) {
    const ssize_t n = read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) Raise("Cannot read file", path_, detail::Win32FromErrno(errno, {}));
  }
}

void File::Write(const void* data, std::size_t size) {
  constexpr std::string_view kWhat = "Cannot write file";
  if (fd_ < 0) Raise(kWhat, path_, kErrorAccessDenied);
  // With 100 bytes asked and 60 granted, 60 are written and then the disk-full error is raised.
  const std::uint64_t granted = Machine::Current().faults().TakeWriteBudget(size);
  const char* p = static_cast<const char*>(data);
  std::size_t left = static_cast<std::size_t>(granted);
  while (left > 0) {
    const ssize_t n = write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Raise(kWhat, path_, detail::Win32FromErrno(errno, {}));
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (granted < size) Raise(kWhat, path_, kErrorDiskFull);
}

void File::Flush() {
  // EINVAL is let pass: fsync gives it for descriptors that cannot be synced.
  if (fd_ >= 0 && fsync(fd_) != 0 && errno != EINVAL) {
    Raise("Cannot write file", path_, detail::Win32FromErrno(errno, {}));
  }
}

void File::Close() {
  if (fd_ < 0) return;
  // Cleared first, so that after a failed close the destructor does not close the same number
  // again.
  const int fd = std::exchange(fd_, -1);
  if (close(fd) != 0 && errno != EINTR) {
    Raise("Cannot write file", path_, detail::Win32FromErrno(errno, {}));
  }
}

}  // namespace tvk::platform
