// Detection of a wineserver that runs on a prefix. The server keeps its
// files in a folder named after the prefix's device and inode and holds a
// write lock on the `lock` file there for as long as it runs; a leftover
// socket or lock file of a crashed server holds no lock.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine.h"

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

}  // namespace

std::optional<std::filesystem::path> RunningWineserver(const std::filesystem::path& prefixDir) {
  struct stat st{};
  if (::stat(prefixDir.c_str(), &st) != 0) return std::nullopt;
  char name[64];
  std::snprintf(name, sizeof name, "server-%lx-%lx", static_cast<unsigned long>(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  const std::string uid = std::to_string(::getuid());

  std::vector<std::filesystem::path> candidates;
  candidates.push_back(std::filesystem::path("/tmp/.wine-" + uid) / name);
  candidates.push_back(std::filesystem::path("/run/user/" + uid) / "wine" / name);
  if (std::string random = PrefixServerName(prefixDir); !random.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = tmp && *tmp ? tmp : "/tmp";
    candidates.push_back(base / random / name);
    if (base != "/tmp") candidates.push_back(std::filesystem::path("/tmp") / random / name);
  }
  for (const auto& dir : candidates)
    if (LockHeld(dir)) return dir;
  return std::nullopt;
}

}  // namespace tvk::platform
