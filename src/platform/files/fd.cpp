// Raw file descriptors: the owning wrapper and the whole write.
#include "platform/files/fd.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tvk::platform {

Fd::~Fd() {
  // A negative value means that nothing is held, so a moved-from wrapper closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  // The other wrapper is emptied before the held descriptor is closed, so the two never own the
  // same one.
  if (this != &other) Reset(other.Release());
  return *this;
}

int Fd::Release() noexcept { return std::exchange(fd_, -1); }

void Fd::Reset(int fd) noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int Fd::Close() noexcept {
  // Given up before the close, so that the destructor cannot close the same number again, whatever
  // the close returns.
  const int fd = Release();
  if (fd < 0) return 0;
  return ::close(fd) == 0 ? 0 : errno;
}

bool ReadAllAt(int fd, void* to, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, static_cast<char*>(to) + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file, which is a failure here because bytes are still wanted.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAllAt(int fd, std::string& bytes) { return ReadAllAt(fd, bytes.data(), bytes.size()); }

int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Without this a write that takes nothing would loop forever.
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace tvk::platform
