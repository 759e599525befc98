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
//
// The lock never fails open: a lock file that is there but is no regular
// file this process can lock (a folder, a link, a device, a file it may not
// open in a folder it may write) is refused, never passed over. Only a
// prefix folder that cannot be written at all has no lock to take.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tvk::platform {

inline constexpr std::string_view kInstallLockFileName = "tervok-install.lock";

// The lock file of a prefix.
std::filesystem::path InstallLockFile(const std::filesystem::path& prefixDir);

// Whether an installation (or an uninstall) holds the lock of the prefix
// now: its description (empty when it wrote none), or nullopt when the lock
// is free or there is no lock file. It only asks: the lock file is opened
// read-only when it exists, never created or written.
std::optional<std::string> InstallLockHolder(const std::filesystem::path& prefixDir);

class InstallLock {
 public:
  InstallLock() = default;
  ~InstallLock() { Release(); }
  InstallLock(InstallLock&& other) noexcept;
  InstallLock& operator=(InstallLock&& other) noexcept;
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;

  enum class Outcome {
    Taken,        // this object holds the lock now
    Busy,         // another installation holds it
    Unavailable,  // no lock file can be made: the prefix folder cannot be written
    Refused       // the lock file cannot be taken; refusal() says why
  };
  // Why the last TryTake was Refused.
  enum class Refusal {
    None,
    Folder,      // the lock file's name is a folder
    Link,        // ... a symbolic link (never followed)
    NotRegular,  // ... a device, a pipe, a socket
    CannotOpen,  // a regular file (or none) that cannot be opened for writing
                 // although the prefix folder can be written
    CannotLock   // the file system refuses the lock itself
  };
  // Takes the lock of the prefix without waiting. When taken, `about` (one
  // line of UTF-8 text) replaces the description in the lock file. When
  // another holds it, `holder` receives that one's description (empty when
  // it has not written one yet). Taking it again while held is Taken.
  Outcome TryTake(const std::filesystem::path& prefixDir, std::string_view about, std::string& holder);
  // TryTake for a rehearsal of a run, which changes nothing: the lock file
  // is neither made nor written. An existing file is opened for reading and
  // its lock taken shared (so no installation starts meanwhile, while
  // another rehearsal may); a missing one is Taken without being held, or
  // Unavailable where no lock file could be made. Busy and the refusals
  // are as TryTake would give them.
  Outcome TryShare(const std::filesystem::path& prefixDir, std::string& holder);
  // The description found in the lock file when this object took the lock:
  // what a holder that ended without giving the lock up (a killed
  // installer) wrote; empty when the last holder gave it up.
  const std::string& abandoned() const { return abandoned_; }
  Refusal refusal() const { return refusal_; }
  // The errno behind a CannotOpen or CannotLock refusal.
  int refusalError() const { return refusalError_; }
  // Empties the description and gives the lock up; nothing when not held.
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  bool Begin(std::string& holder);
  Outcome Refuse(Refusal why, int err);
  // Locks the open lock file `fd` (F_WRLCK or F_RDLCK) without waiting and
  // holds it, or closes it: Busy with the holder's description, or refused.
  Outcome Lock(int fd, short type, std::string& holder);

  int fd_ = -1;
  bool shared_ = false;  // taken by TryShare: the file is left as it is
  std::string abandoned_;
  Refusal refusal_ = Refusal::None;
  int refusalError_ = 0;
};

}  // namespace tvk::platform
