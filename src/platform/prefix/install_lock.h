// One installation run at a time per machine prefix, as Windows Installer's
// mutex allows one installation per machine. Two installers on one prefix
// share the temporary folder "VelmarkTmp" and may install into each other's
// folders, so the whole run holds this lock.
//
// The lock is an advisory lock (open file description lock, F_OFD_SETLK) on
// the file "tervok-install.lock" in the prefix folder. The kernel drops it
// when its holder ends in any way, so a killed installer never blocks the
// next one; a lock file left behind holds no lock. The holder writes a short
// description of its installation into the file, so that a second installer
// can name the installation it is waiting for.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tvk::platform {

inline constexpr std::string_view kInstallLockFileName = "tervok-install.lock";

// The lock file of a prefix.
std::filesystem::path InstallLockFile(const std::filesystem::path& prefixDir);

class InstallLock {
 public:
  InstallLock() = default;
  ~InstallLock() { Release(); }
  InstallLock(InstallLock&& other) noexcept;
  InstallLock& operator=(InstallLock&& other) noexcept;
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

  enum class Outcome {
    Taken,       // this object holds the lock now
    Busy,        // another installation holds it
    Unavailable  // the lock file cannot be opened (a prefix we cannot write)
  };
  // Takes the lock of the prefix without waiting. When taken, `about` (one
  // line of UTF-8 text) replaces the description in the lock file. When
  // another holds it, `holder` receives that one's description (empty when
  // it has not written one yet). Taking it again while held is Taken.
  Outcome TryTake(const std::filesystem::path& prefixDir, std::string_view about, std::string& holder);
  // Empties the description and gives the lock up; nothing when not held.
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace tvk::platform
