// Exclusion between this program's writers of one prefix's hives.
//
// A change of a hive is a read-modify-write: the file is read again when it
// changed, the change applied, the new file renamed over the old one. Two
// installers doing that at once on one prefix would each save a hive that
// lacks the other's change, so every read-modify-write holds an exclusive
// advisory lock (flock) on the file kRegistryLockName in the prefix. The
// lock goes with the process, so a killed installer never leaves it held.
#pragma once

#include <string>
#include <string_view>

namespace tvk::platform {

inline constexpr std::string_view kRegistryLockName = ".tervok-registry.lock";

class RegistryLock {
 public:
  enum class Mode { Exclusive, Shared };
  // Waits until the lock is granted. Exclusive: RegistryError, naming the
  // lock file, when it can be neither opened nor created or is not a
  // regular file (a link is never followed). Shared: a lock file that cannot
  // be made (a read-only prefix, where nobody writes) leaves it unlocked.
  RegistryLock(const std::string& prefixDir, Mode mode);
  ~RegistryLock();
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

 private:
  int fd_ = -1;
};

// What keeps the prefix's registry lock file from being one: a folder, a
// link or anything else that is not a regular file in its place; empty
// when it is a regular file or missing (a writer makes it). The text names
// the file.
std::string RegistryLockFileProblem(const std::string& prefixDir);

// Whether a wineserver runs on the prefix, asked while no writer of this
// program is in the middle of a save (a save holds the server's own lock
// for its duration, which would otherwise look like a running server).
bool WineserverRunsOn(const std::string& prefixDir);

}  // namespace tvk::platform
