// Raw file descriptors: one owning wrapper and one whole write, for the
// code that works on descriptors directly (hive files, file copies and
// replacements, the run log).
#pragma once

#include <string>
#include <string_view>

namespace tvk::platform {

// Owns one descriptor (or none, -1) and closes it when destroyed or reset.
// Movable, not copyable.
class Fd {
 public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;

  int get() const { return fd_; }
  // Gives the descriptor up without closing it.
  int Release() noexcept;
  // Closes the held descriptor (if any) and holds `fd` instead.
  void Reset(int fd = -1) noexcept;
  // Closes the held descriptor now: 0, or the errno of a failed close (a
  // late write error). Holds none afterwards.
  int Close() noexcept;

 private:
  int fd_;
};

// Fills `bytes` (its size says how many) from `fd` at offset 0, going on
// after interruptions and short reads: false when the file ends first or a
// read fails.
bool ReadAllAt(int fd, std::string& bytes);
// The same into `size` bytes at `to`.
bool ReadAllAt(int fd, void* to, std::size_t size);

// Writes all of `bytes` to `fd`, going on after interruptions and short
// writes: 0, or the errno of the write that failed (EIO for a write that
// made no progress).
int WriteAll(int fd, std::string_view bytes);

}  // namespace tvk::platform
