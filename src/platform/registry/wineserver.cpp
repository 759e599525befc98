// Detection of a wineserver that runs on a prefix, and keeping one from
// starting. The server keeps its files in a folder named after the prefix's
// device and inode and holds a write lock on the `lock` file there for as
// long as it runs; a leftover socket or lock file of a crashed server holds
// no lock.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/wineserver.h"

namespace tvk::platform {
namespace {

bool LockHeld(const std::filesystem::path& serverDir) {
  const std::string lock = (serverDir / "lock").string();
  int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  bool held = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// The random folder name that Debian's wine keeps in the prefix.
std::string PrefixServerName(const std::filesystem::path& prefixDir) {
  std::ifstream in(prefixDir / "wineserver");
  std::string name;
  std::getline(in, name);
  while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
  if (name.find('/') != std::string::npos || name == "." || name == "..") return {};
  return name;
}

std::string ServerFolderName(const std::filesystem::path& prefixDir) {
  struct stat st{};
  if (::stat(prefixDir.c_str(), &st) != 0) return {};
  char name[64];
  std::snprintf(name, sizeof name, "server-%lx-%lx", static_cast<unsigned long>(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  return name;
}

// The server folders of the prefix: first those a Wine program started now
// would use (Debian's layout when the prefix names its folder, else Wine's
// own), then the others a server may be found in.
struct ServerFolders {
  std::vector<std::filesystem::path> startable;
  std::vector<std::filesystem::path> others;
};

ServerFolders FoldersOf(const std::filesystem::path& prefixDir) {
  ServerFolders folders;
  const std::string name = ServerFolderName(prefixDir);
  if (name.empty()) return folders;
  const std::string uid = std::to_string(::getuid());
  const std::filesystem::path upstream = std::filesystem::path("/tmp/.wine-" + uid) / name;
  if (std::string random = PrefixServerName(prefixDir); !random.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = tmp && *tmp ? tmp : "/tmp";
    folders.startable.push_back(base / random / name);
    if (base != "/tmp") folders.startable.push_back(std::filesystem::path("/tmp") / random / name);
    folders.others.push_back(upstream);
  } else {
    folders.startable.push_back(upstream);
  }
  folders.others.push_back(std::filesystem::path("/run/user/" + uid) / "wine" / name);
  return folders;
}

// A folder of the user's own that nobody else may enter, made as Wine makes
// it when missing; false when it is anything else.
bool PrivateFolder(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::optional<std::filesystem::path> RunningWineserver(const std::filesystem::path& prefixDir) {
  const ServerFolders folders = FoldersOf(prefixDir);
  for (const auto* list : {&folders.startable, &folders.others})
    for (const auto& dir : *list)
      if (LockHeld(dir)) return dir;
  return std::nullopt;
}

WineserverStartGuard::WineserverStartGuard(const std::filesystem::path& prefixDir) {
  for (const auto& dir : FoldersOf(prefixDir).startable) {
    if (!PrivateFolder(dir.parent_path()) || !PrivateFolder(dir)) continue;
    const std::string lock = (dir / "lock").string();
    const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    if (::fcntl(fd, F_SETLK, &fl) == 0) {
      fds_.push_back(fd);
      continue;
    }
    if (errno == EAGAIN || errno == EACCES) running_ = true;
    ::close(fd);
  }
}

WineserverStartGuard::~WineserverStartGuard() {
  for (const int fd : fds_) ::close(fd);  // closing releases the lock
}

}  // namespace tvk::platform
