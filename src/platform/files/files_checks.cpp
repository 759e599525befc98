// Questions about where files really are: links that leave a folder, two
// paths naming one file, the room left on a file system.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/file_site.h"

namespace tvk::platform {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> HostOf(std::string_view windowsPath) {
  std::uint32_t error = 0;
  std::optional<detail::Resolved> r = detail::Resolve(windowsPath, error);
  if (!r) return std::nullopt;
  return r->host;
}

// The path with every link followed; nullopt when it does not exist.
std::optional<std::string> RealPath(const fs::path& host) {
  char buffer[PATH_MAX];
  if (realpath(host.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

bool Within(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

bool LinkLeavesFolder(std::string_view path, std::string_view folder) {
  const auto host = HostOf(path);
  const auto folderHost = HostOf(folder);
  if (!host || !folderHost) return false;
  if (!Within(WithoutTrailingSlash(host->string()), WithoutTrailingSlash(folderHost->string()))) return false;
  const auto real = RealPath(*host);
  const auto realFolder = RealPath(*folderHost);
  if (!realFolder) return false;
  // A dangling link leads nowhere inside the folder either.
  if (!real) {
    struct stat st;
    return lstat(host->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  return !Within(*real, *realFolder);
}

LinkFence::LinkFence(const ResolvedFolder& folder, std::string_view boundary)
    : folder_(folder), boundary_(boundary) {
  if (const auto host = HostOf(boundary)) {
    boundaryHost_ = WithoutTrailingSlash(host->string());
    realBoundary_ = RealPath(*host);
  }
  if (const auto folderHost = HostOf(folder.path())) {
    folderHost_ = WithoutTrailingSlash(folderHost->string());
    realFolder_ = RealPath(*folderHost);
  }
}

bool LinkFence::Leaves(std::string_view name) const {
  std::uint32_t error = 0;
  const std::optional<detail::Resolved> entry = folder_.Find(name, error);
  if (!entry || boundaryHost_.empty()) return false;
  const std::string host = WithoutTrailingSlash(entry->host.string());
  if (!Within(host, boundaryHost_) || !realBoundary_) return false;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return false;  // nothing there leads anywhere
  // Only a link, or a name whose folder was not resolved as a whole, needs
  // every link of its path followed; a plain entry is where its folder
  // really is.
  if (S_ISLNK(st.st_mode) || !realFolder_ || WithoutTrailingSlash(entry->host.parent_path().string()) != folderHost_) {
    return LinkLeavesFolder(folder_.PathOf(name), boundary_);
  }
  return !Within(*realFolder_ + "/" + entry->host.filename().string(), *realBoundary_);
}

std::optional<bool> LinkFence::PlainEntryLeaves(std::string_view name) const {
  if (boundaryHost_.empty() || folderHost_.empty()) return std::nullopt;
  std::string host = folderHost_;
  if (host.back() != '/') host += '/';
  host += name;
  if (!Within(host, boundaryHost_) || !realBoundary_) return false;
  if (!realFolder_) return std::nullopt;
  return !Within(*realFolder_ + "/" + std::string(name), *realBoundary_);
}

bool SameFile(std::string_view a, std::string_view b) {
  const auto hostA = HostOf(a);
  const auto hostB = HostOf(b);
  struct stat stA, stB;
  if (!hostA || !hostB || stat(hostA->c_str(), &stA) != 0 || stat(hostB->c_str(), &stB) != 0) return false;
  return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

std::optional<std::uint64_t> FreeSpace(std::string_view folder) {
  const auto host = HostOf(folder);
  if (!host) return std::nullopt;
  return CurrentFileSite().writes().FreeSpace(*host);
}

}  // namespace tvk::platform
