/*
 * Answers the file layer's write questions through one shared, stateless object that sets no
 * limits of its own.
 */
#include "platform/files/file_writes.h"

#include <sys/statvfs.h>

namespace tvk::platform {
namespace {

class HostFileWrites final : public FileWrites {
 public:
  bool MayChange(std::string_view) override { return true; }
  void Opening(std::string_view) override {}
  std::uint64_t Writing(std::string_view, std::uint64_t bytes) override { return bytes; }
  std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& host) override {
    struct statvfs vfs;
    if (statvfs(host.c_str(), &vfs) != 0) return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize; widening first
    // avoids 32-bit overflow.
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  }
};

}  // namespace

FileWrites& RealFileWrites() {
  static HostFileWrites real;
  return real;
}

}  // namespace tvk::platform
