/*
 * Answers the registry's write questions for the real host. Only the hive check looks at the disk;
 * key rights, tree deletion and byte counts are granted in full.
 */
#include "platform/registry/registry_writes.h"

#include <fcntl.h>
#include <unistd.h>

namespace tvk::platform {
namespace {

// AT_EACCESS tests the effective user and group, which a real write uses.
bool MayWrite(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

class HostRegistryWrites final : public RegistryWrites {
 public:
  bool HiveWritable(RegRoot, const std::string& hivePath) override {
    const std::size_t slash = hivePath.rfind('/');
    if (!MayWrite(slash == std::string::npos ? std::string() : hivePath.substr(0, slash))) return false;
    // A missing hive passes, since the writable folder lets it be created.
    return ::access(hivePath.c_str(), F_OK) != 0 || MayWrite(hivePath);
  }
  KeyRights Rights(RegRoot, std::string_view) override { return KeyRights::Full; }
  bool MayDeleteTree(RegRoot, std::string_view) override { return true; }
  std::uint64_t Writing(const std::string&, std::uint64_t bytes) override { return bytes; }
};

}  // namespace

RegistryWrites& RealRegistryWrites() {
  static HostRegistryWrites real;
  return real;
}

}  // namespace tvk::platform
