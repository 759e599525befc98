// Attributes, existence tests, times and folder listings. Read-only is the
// absence of every write bit; hidden and system live in Wine's
// user.DOSATTRIB extended attribute; a name starting with '.' is hidden.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/codepage.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/file_site.h"

namespace tvk::platform {
namespace fs = std::filesystem;
namespace {

constexpr const char* kDosAttrib = "user.DOSATTRIB";
constexpr std::uint32_t kXattrBits = kAttrHidden | kAttrSystem;

// Read once: the program never changes its umask.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    if (const std::optional<mode_t> current = detail::CurrentUmask()) return *current;
    // Without /proc: set and restored at once.
    const mode_t m = umask(022);
    umask(m);
    return m;
  }();
  return mask;
}

std::int64_t Nanoseconds(const timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool WriteDosAttrib(const fs::path& host, std::uint32_t bits) {
  if (bits == 0) {
    if (removexattr(host.c_str(), kDosAttrib) == 0 || errno == ENODATA) return true;
    return false;
  }
  char text[16];
  const int n = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(bits));
  return setxattr(host.c_str(), kDosAttrib, text, static_cast<std::size_t>(n), 0) == 0;
}

struct Found {
  detail::Resolved where;
  struct stat st;
};

// Resolves a Windows path and stats what is there (following links);
// nullopt with the last error set when nothing is.
std::optional<Found> StatResolved(std::optional<detail::Resolved> r, std::uint32_t error) {
  if (!r) return detail::Fail(error), std::nullopt;
  Found found{std::move(*r), {}};
  // A stat of a path whose lookup just failed would fail the same way.
  if (!found.where.found) return detail::Fail(found.where.missingError), std::nullopt;
  if (!detail::StatEntry(found.where.host, found.st)) {
    SetLastError(detail::Win32FromErrno(errno, found.where.host));
    return std::nullopt;
  }
  return found;
}

std::optional<Found> StatWindows(std::string_view path) {
  std::uint32_t error = 0;
  std::optional<detail::Resolved> r = detail::Resolve(path, error);
  return StatResolved(std::move(r), error);
}

std::uint32_t AttributesFound(const std::optional<Found>& f) {
  if (!f) return kInvalidAttributes;
  if (f->where.isDriveRoot) return kAttrDirectory;
  const fs::path& host = f->where.host;
  return detail::AttributesOf(f->st, host, host.filename().string(), detail::DotFilesHidden());
}

// An existing entry (links followed) that the caller may change; nullopt
// with the last error set when it is missing or protected.
std::optional<Found> ChangeableEntry(std::string_view path) {
  std::uint32_t error = 0;
  auto r = detail::Resolve(path, error);
  if (!r) return detail::Fail(error), std::nullopt;
  Found found{std::move(*r), {}};
  if (stat(found.where.host.c_str(), &found.st) != 0) {
    SetLastError(detail::Win32FromErrno(errno, found.where.host));
    return std::nullopt;
  }
  if (detail::ChangeForbidden(found.where) || !detail::Redirect(found.where, false)) return std::nullopt;
  return found;
}

}  // namespace

namespace detail {

std::uint32_t DosAttribBits(const fs::path& host) {
  char text[64];
  const ssize_t n = getxattr(host.c_str(), kDosAttrib, text, sizeof text - 1);
  if (n <= 2) return 0;
  text[n] = '\0';
  if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;  // not the Samba-3 form
  return static_cast<std::uint32_t>(std::strtoul(text + 2, nullptr, 16)) & kXattrBits;
}

bool StatEntry(const fs::path& host, struct stat& st) {
  return stat(host.c_str(), &st) == 0 || lstat(host.c_str(), &st) == 0;
}

bool DotFilesHidden() { return CurrentFileSite().DotFilesHidden(); }

std::uint32_t AttributesOf(const struct stat& st, const fs::path& host, std::string_view name,
                           bool dotFilesHidden) {
  std::uint32_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if (ModeReadOnly(st.st_mode)) attr |= kAttrReadOnly;
  attr |= DosAttribBits(host);
  if (dotFilesHidden && name.size() > 1 && name[0] == '.' && name != "..") attr |= kAttrHidden;
  return attr;
}

}  // namespace detail

std::uint32_t GetFileAttributes(std::string_view path) { return AttributesFound(StatWindows(path)); }

std::uint32_t GetFileAttributes(const ResolvedFolder& folder, std::string_view name) {
  std::uint32_t error = 0;
  std::optional<detail::Resolved> r = folder.Find(name, error);
  return AttributesFound(StatResolved(std::move(r), error));
}

bool SetFileAttributes(std::string_view path, std::uint32_t attributes) {
  const std::optional<Found> f = ChangeableEntry(path);
  if (!f) return false;
  const struct stat& st = f->st;
  const fs::path& host = f->where.host;
  if (!S_ISDIR(st.st_mode)) {  // read-only is ignored on folders, as Wine does
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttrReadOnly) {
      mode &= ~static_cast<mode_t>(0222);
    } else if (detail::ModeReadOnly(st.st_mode)) {
      mode |= 0600;
      if (mode & S_IRGRP) mode |= S_IWGRP;
      if (mode & S_IROTH) mode |= S_IWOTH;
      mode &= ~ProcessUmask();
      mode |= S_IWUSR;
    }
    if (mode != (st.st_mode & 07777) && chmod(host.c_str(), mode) != 0) {
      return detail::Fail(detail::Win32FromErrno(errno, host));
    }
  }
  if (!WriteDosAttrib(host, attributes & kXattrBits)) {
    return detail::Fail(detail::Win32FromErrno(errno, host));
  }
  return true;
}

// Existence tests look at the kind of entry only, not at its attributes.
bool FileExists(std::string_view path) {
  const std::optional<Found> f = StatWindows(path);
  return f && !S_ISDIR(f->st.st_mode);
}

bool FileExists(const ResolvedFolder& folder, std::string_view name) {
  std::uint32_t error = 0;
  const std::optional<Found> f = StatResolved(folder.Find(name, error), error);
  return f && !S_ISDIR(f->st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  const std::optional<Found> f = StatWindows(path);
  return f && S_ISDIR(f->st.st_mode);
}

bool PathExists(std::string_view path) { return StatWindows(path).has_value(); }

namespace {

// Opens a Windows folder for reading its entries; null with the last error
// set when it cannot be (`r` then says where it was looked for, if anywhere).
DIR* OpenListing(std::string_view folder, std::optional<detail::Resolved>& r) {
  std::uint32_t error = 0;
  r = detail::Resolve(folder, error);
  if (!r) return detail::Fail(error), nullptr;
  DIR* dir = opendir(r->host.c_str());
  if (dir == nullptr) SetLastError(errno == ENOTDIR ? kErrorDirectory : detail::Win32FromErrno(errno, r->host));
  return dir;
}

// The entries of the open folder `dir` found as `r`, with the host path of
// each ("." and ".." the folder's own); under an overlay, both sides'.
// Closes `dir`.
std::vector<detail::Listed> Entries(DIR* dir, const detail::Resolved& r, bool withDots) {
  std::vector<detail::Listed> out;
  if (FileOverlay* overlay = detail::Overlay()) {
    closedir(dir);
    if (withDots) {
      out.push_back({".", r.host});
      out.push_back({"..", r.host});
    }
    for (detail::Listed& listed : detail::MergedEntries(*overlay, r)) {
      // A listing with the attributes of each entry makes a noted file.
      if (listed.noted) overlay->Materialize(listed.host.string());
      out.push_back(std::move(listed));
    }
    return out;
  }
  while (const dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    const bool dot = name == "." || name == "..";
    if (dot && !withDots) continue;
    out.push_back({std::string(name), dot ? r.host : r.host / name});
  }
  closedir(dir);
  return out;
}

}  // namespace

std::optional<std::vector<FindData>> ListDirectory(std::string_view folder) {
  std::optional<detail::Resolved> r;
  DIR* dir = OpenListing(folder, r);
  if (dir == nullptr) return std::nullopt;
  const bool dotFilesHidden = detail::DotFilesHidden();
  std::vector<FindData> entries;
  std::vector<FindData> dots;
  for (const detail::Listed& listed : Entries(dir, *r, true)) {
    const std::string& name = listed.name;
    const bool dot = name == "." || name == "..";
    if (dot && r->isDriveRoot) continue;
    const fs::path& host = listed.host;
    struct stat st;
    if (!detail::StatEntry(host, st)) continue;  // vanished meanwhile
    FindData d;
    d.name = name;
    d.attributes = dot ? kAttrDirectory : detail::AttributesOf(st, host, name, dotFilesHidden);
    d.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    d.lastWriteUnixNs = Nanoseconds(st.st_mtim);
    (dot ? dots : entries).push_back(std::move(d));
  }
  std::sort(dots.begin(), dots.end(), [](const FindData& a, const FindData& b) { return a.name < b.name; });
  std::sort(entries.begin(), entries.end(), [](const FindData& a, const FindData& b) {
    const int c = CompareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  dots.insert(dots.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  SetLastError(kErrorSuccess);
  return dots;
}

std::optional<std::vector<FolderEntry>> ListFolderEntries(std::string_view folder) {
  std::optional<detail::Resolved> r;
  DIR* dir = OpenListing(folder, r);
  if (dir == nullptr) return std::nullopt;
  std::vector<FolderEntry> entries;
  if (FileOverlay* overlay = detail::Overlay(); overlay != nullptr && detail::ListsMerged(*overlay, *r)) {
    closedir(dir);
    for (detail::Listed& listed : detail::MergedEntries(*overlay, *r)) {
      struct stat st;
      if (!listed.noted && !detail::StatEntry(listed.host, st)) continue;
      entries.push_back({std::move(listed.name), !listed.noted && S_ISDIR(st.st_mode)});
    }
    dir = nullptr;
  }
  while (const dirent* e = dir != nullptr ? readdir(dir) : nullptr) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry{std::string(name), e->d_type == DT_DIR};
    // The kind the listing gives is the entry's own; a link is followed,
    // and a file system that gives no kind is asked.
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(dir), e->d_name, &st, 0) != 0 && fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;  // vanished meanwhile
      }
      entry.folder = S_ISDIR(st.st_mode);
    }
    entries.push_back(std::move(entry));
  }
  if (dir != nullptr) closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    const int c = CompareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  SetLastError(kErrorSuccess);
  return entries;
}

std::optional<std::size_t> CountDirectoryEntries(std::string_view folder) {
  std::optional<detail::Resolved> r;
  DIR* dir = OpenListing(folder, r);
  if (dir == nullptr) return std::nullopt;
  std::size_t count = 0;
  if (FileOverlay* overlay = detail::Overlay(); overlay != nullptr && detail::ListsMerged(*overlay, *r)) {
    closedir(dir);
    SetLastError(kErrorSuccess);
    return detail::MergedEntries(*overlay, *r).size();
  }
  while (const dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(dir);
  SetLastError(kErrorSuccess);
  return count;
}

std::optional<FileTimes> GetFileTimes(std::string_view path) {
  const std::optional<Found> f = StatWindows(path);
  if (!f) return std::nullopt;
  return FileTimes{Nanoseconds(f->st.st_mtim), Nanoseconds(f->st.st_atim)};
}

}  // namespace tvk::platform
