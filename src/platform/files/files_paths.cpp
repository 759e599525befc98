// Windows paths <-> host paths through the prefix's dosdevices links, found
// component by component without regard to case, as Wine finds them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/file_site.h"
#include "resources/strings/files.h"

namespace tvk::platform {
namespace fs = std::filesystem;
namespace {

struct Parsed {
  char drive = 0;  // lower case
  std::vector<std::string> parts;
};

bool InvalidNameChar(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
         c == '*';
}

// Splits "X:\a\b" into its drive and components: '/' counts as '\', empty
// and "." components vanish, ".." goes up (never above the root), trailing
// dots and spaces of a name are dropped as Windows drops them.
std::optional<Parsed> Parse(std::string_view path, std::uint32_t& error) {
  if (path.starts_with("\\\\?\\") || path.starts_with("//?/")) path.remove_prefix(4);
  const auto letter = path.empty() ? '\0' : path[0];
  const bool hasDrive = path.size() >= 2 && path[1] == ':' &&
                        ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'));
  if (!hasDrive) {
    error = kErrorPathNotFound;
    return std::nullopt;
  }
  Parsed out;
  out.drive = static_cast<char>(letter | 0x20);
  std::size_t pos = 2;
  while (pos <= path.size()) {
    std::size_t end = path.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = path.size();
    std::string part(path.substr(pos, end - pos));
    pos = end + 1;
    if (part == "..") {
      if (!out.parts.empty()) out.parts.pop_back();
      continue;
    }
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (part.empty()) continue;
    for (char c : part) {
      if (InvalidNameChar(static_cast<unsigned char>(c))) {
        error = kErrorInvalidName;
        return std::nullopt;
      }
    }
    out.parts.push_back(std::move(part));
  }
  return out;
}

fs::path DosDevices() { return CurrentFileSite().dir() / "dosdevices"; }

// Host folder of a drive link "dosdevices/x:", without resolving the prefix
// folder itself (so paths stay below the prefix folder).
std::optional<fs::path> ReadDriveRoot(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  if (ec) {
    if (fs::is_directory(link, ec)) return link;
    return std::nullopt;
  }
  const fs::path root = target.is_absolute() ? target : (link.parent_path() / target);
  return root.lexically_normal();
}

// The drive links read under the StepFacts alive (none: read each time).
struct HeldDrives {
  int holds = 0;
  fs::path dosDevices;  // of the machine they were read for
  std::map<std::string, std::optional<fs::path>> roots;
};
HeldDrives g_drives;

std::optional<fs::path> DriveRoot(const fs::path& link) {
  if (g_drives.holds == 0) return ReadDriveRoot(link);
  if (g_drives.dosDevices != link.parent_path()) {
    g_drives.roots.clear();
    g_drives.dosDevices = link.parent_path();
  }
  const std::string letter = link.filename().string();
  const auto known = g_drives.roots.find(letter);
  if (known != g_drives.roots.end()) return known->second;
  return g_drives.roots.emplace(letter, ReadDriveRoot(link)).first->second;
}

// The letters whose drive links may be there: those that the listing of
// `dosDevices` names as "x:" (bit 0 for a), so that the letters without a
// link cost no lookup each; every letter when the folder cannot be listed.
std::uint32_t DriveLetters(const fs::path& dosDevices) {
  constexpr std::uint32_t kAll = (1u << 26) - 1;
  if (g_drives.holds > 0 && g_drives.dosDevices == dosDevices && g_drives.roots.size() == 26) return kAll;
  DIR* dir = opendir(dosDevices.c_str());
  if (dir == nullptr) return kAll;
  std::uint32_t letters = 0;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] >= 'a' && e->d_name[0] <= 'z' && e->d_name[1] == ':' && e->d_name[2] == '\0') {
      letters |= 1u << (e->d_name[0] - 'a');
    }
  }
  closedir(dir);
  return letters;
}

// Notes, while the drive links are held, that `link` is not there, as
// DriveRoot would after looking it up.
void NoteNoDrive(const fs::path& link) {
  if (g_drives.holds > 0 && g_drives.dosDevices == link.parent_path()) {
    g_drives.roots.emplace(link.filename().string(), std::nullopt);
  }
}

fs::path WithoutTrailingSlash(fs::path p) {
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return fs::path(s);
}

}  // namespace

namespace detail {
namespace {

// Appends the component `part` to the host path `host`: the name of the
// existing entry that matches it (as written, else without regard to
// case), or `part` as written when there is none. Returns 0 when an entry
// matched, else the errno of looking up `part` as written.
int StepInto(std::string& host, std::string_view part) {
  const std::size_t folderEnd = host.size();
  if (host.back() != '/') host += '/';
  host += part;
  struct stat st;
  if (lstat(host.c_str(), &st) == 0) return 0;
  const int err = errno;
  const std::string folder = host.substr(0, folderEnd);
  if (std::optional<std::string> other = FindNoCase(folder.c_str(), part)) {
    host.replace(host.size() - part.size(), part.size(), *other);
    return 0;
  }
  return err;
}

// StepInto under an overlay: `host` is the machine's path; the component
// is looked for in the upper folder first, then on the machine, where an
// entry the run removed is missing. `inUpper` says where it was found.
int StepIntoMerged(FileOverlay& overlay, std::string& host, std::string_view part, bool& inUpper) {
  std::string upper;
  if (overlay.HasUpperFolder(host)) {
    upper = overlay.UpperOf(host);
    const std::size_t folderEnd = upper.size();
    inUpper = StepInto(upper, part) == 0;
    // A file noted but not made is made once it is looked for, whether the
    // folder's index knows its name (in any letter case) or not.
    if (overlay.Materialize(upper)) inUpper = true;
    if (!inUpper) upper.resize(folderEnd);
  }
  if (inUpper) {
    if (host.back() != '/') host += '/';
    host += upper.substr(upper.rfind('/') + 1);
    return 0;
  }
  const std::size_t folderEnd = host.size();
  const int err = StepInto(host, part);
  if (err != 0 || !overlay.Removed(host)) return err;
  host.resize(folderEnd);
  if (host.back() != '/') host += '/';
  host += part;
  return ENOENT;
}

// Marks `r` as not found: its lookup failed with `err` at the component
// that ends `host`. The code is the one a stat of the whole path gives: a
// missing last component of an existing folder is a missing file, a
// missing folder on the way a missing path.
void NoteMissing(Resolved& r, int err, bool last, const std::string& host) {
  r.found = false;
  if (err == ENOENT) {
    r.missingError = last ? kErrorFileNotFound : kErrorPathNotFound;
  } else {
    r.missingError = Win32FromErrno(err, host);
  }
}

}  // namespace

bool OneSided(FileOverlay& overlay, const std::string& host) {
  if (overlay.InUpper(host)) return overlay.Whole(std::string(overlay.MachineOf(host)));
  return !overlay.HasUpperFolder(host) && !overlay.Opaque(host);
}

bool HeldWhole(const ResolvedFolder& folder) {
  if (folder.descriptor() < 0) return false;
  FileOverlay* overlay = Overlay();
  return overlay == nullptr || OneSided(*overlay, folder.resolved()->host.native());
}

bool PlainName(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (char c : name) {
    if (c == '\\' || c == '/' || InvalidNameChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string HostEntry(std::string_view folder, std::string_view name) {
  std::string host;
  host.reserve(folder.size() + 1 + name.size());
  host += folder;
  if (host.empty() || host.back() != '/') host += '/';
  host += name;
  return host;
}

std::string WindowsEntry(const Resolved& folder, std::string_view name) {
  std::string windows;
  windows.reserve(folder.windows.size() + 1 + name.size());
  windows += folder.windows;
  if (!folder.isDriveRoot) windows += '\\';
  windows += name;
  return windows;
}

Resolved EntryOf(const Resolved& folder, std::string_view name) {
  Resolved r;
  r.driveRoot = folder.driveRoot;
  r.windows = WindowsEntry(folder, name);
  r.host = HostEntry(folder.host.native(), name);
  r.found = false;
  r.missingError = kErrorFileNotFound;
  return r;
}

std::optional<Resolved> Resolve(std::string_view windowsPath, std::uint32_t& error) {
  std::optional<Parsed> parsed = Parse(windowsPath, error);
  if (!parsed) return std::nullopt;
  const fs::path link = DosDevices() / (std::string(1, parsed->drive) + ":");
  std::optional<fs::path> root = DriveRoot(link);
  if (!root) {
    error = kErrorPathNotFound;
    return std::nullopt;
  }
  Resolved r;
  r.driveRoot = WithoutTrailingSlash(*root);
  r.isDriveRoot = parsed->parts.empty();
  r.windows = std::string(1, static_cast<char>(parsed->drive - 32)) + ":";
  std::string host = r.driveRoot.string();
  r.found = true;
  FileOverlay* overlay = Overlay();
  bool inUpper = false;
  for (std::size_t i = 0; i < parsed->parts.size(); ++i) {
    const std::string& part = parsed->parts[i];
    r.windows += "\\" + part;
    if (r.found) {
      // Once a component is missing, the rest is kept as written.
      const int err = overlay != nullptr ? StepIntoMerged(*overlay, host, part, inUpper) : StepInto(host, part);
      if (err != 0) NoteMissing(r, err, i + 1 == parsed->parts.size(), host);
      continue;
    }
    host += '/';
    host += part;
  }
  if (r.isDriveRoot) r.windows += "\\";
  // Under an overlay an entry the run made or changed is read where it is.
  if (overlay != nullptr && r.found && inUpper) host = overlay->UpperOf(host);
  r.host = std::move(host);
  return r;
}

std::optional<Resolved> ResolveIn(const Resolved& folder, std::string_view name, std::uint32_t& error) {
  std::string windows = folder.windows;
  if (!folder.isDriveRoot) windows += '\\';
  windows += name;
  FileOverlay* overlay = Overlay();
  if (!folder.found || !PlainName(name)) return Resolve(windows, error);
  if (overlay != nullptr && !OneSided(*overlay, folder.host.native())) return Resolve(windows, error);
  Resolved r;
  r.driveRoot = folder.driveRoot;
  r.windows = std::move(windows);
  std::string host = folder.host.string();
  r.found = true;
  int err = StepInto(host, name);
  // A file noted but not made is made once it is looked for (the folder's
  // index may know its name, the disk does not).
  if (overlay != nullptr && overlay->InUpper(host) && overlay->Materialize(host)) err = 0;
  if (err != 0) {
    NoteMissing(r, err, true, host);
  } else if (overlay != nullptr && !overlay->InUpper(host) && overlay->Removed(host)) {
    NoteMissing(r, ENOENT, true, host);
  }
  r.host = std::move(host);
  return r;
}

}  // namespace detail

StepFacts::StepFacts() { ++g_drives.holds; }

StepFacts::~StepFacts() {
  if (--g_drives.holds == 0) {
    g_drives.roots.clear();
    g_drives.dosDevices.clear();
  }
}

ResolvedFolder::ResolvedFolder(std::string_view windowsFolder) : path_(windowsFolder) {
  if (path_.empty() || path_.back() != '\\') path_ += '\\';
  std::uint32_t error = 0;
  if (std::optional<detail::Resolved> r = detail::Resolve(path_, error)) {
    folder_ = std::make_unique<detail::Resolved>(std::move(*r));
    // The folder itself, held open: its entries are then found relative to
    // it, without walking its path again.
    // Under an overlay a folder is held where one side is all of it: a
    // folder the run made, or one of the machine that the run has not
    // written into (see detail::HeldWhole).
    FileOverlay* overlay = detail::Overlay();
    if (folder_->found && overlay != nullptr && !detail::OneSided(*overlay, folder_->host.native())) return;
    if (folder_->found) dir_.Reset(open(folder_->host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
}

ResolvedFolder::ResolvedFolder(ResolvedFolder&&) noexcept = default;
ResolvedFolder& ResolvedFolder::operator=(ResolvedFolder&&) noexcept = default;
ResolvedFolder::~ResolvedFolder() = default;

std::string ResolvedFolder::PathOf(std::string_view name) const {
  std::string out;
  out.reserve(path_.size() + name.size());
  out += path_;
  out += name;
  return out;
}

std::optional<mode_t> detail::CurrentUmask() {
  const Fd status(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (status.get() < 0) return std::nullopt;
  char text[512];
  const ssize_t n = read(status.get(), text, sizeof text - 1);
  if (n <= 0) return std::nullopt;
  text[n] = '\0';
  const char* line = std::strstr(text, "\nUmask:");
  if (line == nullptr) return std::nullopt;
  char* end = nullptr;
  const unsigned long mask = std::strtoul(line + 7, &end, 8);
  if (end == line + 7 || *end != '\n' || mask > 0777) return std::nullopt;
  return static_cast<mode_t>(mask);
}

bool ResolvedFolder::NewFilesKeepOwnerWrite() const {
  if (!ownerWrite_) {
    // No default ACL: none there (ENODATA) or none possible (ENOTSUP);
    // anything else leaves it unknown.
    const std::optional<mode_t> mask = folder_ && folder_->found ? detail::CurrentUmask() : std::nullopt;
    bool keeps = mask && !(*mask & S_IWUSR);
    if (keeps && getxattr(folder_->host.c_str(), "system.posix_acl_default", nullptr, 0) >= 0) keeps = false;
    if (keeps && errno != ENODATA && errno != ENOTSUP) keeps = false;
    ownerWrite_ = keeps;
    if (keeps) umask_ = *mask;
  }
  return *ownerWrite_;
}

std::optional<detail::Resolved> ResolvedFolder::Find(std::string_view name, std::uint32_t& error) const {
  if (!folder_) return detail::Resolve(PathOf(name), error);
  return detail::ResolveIn(*folder_, name, error);
}

fs::path HostPath(std::string_view windowsPath) {
  std::uint32_t error = 0;
  std::optional<detail::Resolved> r = detail::Resolve(windowsPath, error);
  if (!r) {
    if (error == kErrorInvalidName) {
      throw PathError(std::string(text::kInvalidWindowsPath) + std::string(windowsPath) + "\"");
    }
    throw PathError(std::string(text::kNoDrivePath) + std::string(windowsPath) + std::string(text::kNoDrivePathTail));
  }
  // Above the file layer a path is the machine's, also during a rehearsal.
  if (const FileOverlay* overlay = detail::Overlay()) return overlay->MachinePathOf(r->host);
  return r->host;
}

std::optional<std::string> WindowsPath(const fs::path& hostPath) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(hostPath, ec).lexically_normal();
  if (ec) return std::nullopt;
  const fs::path target = WithoutTrailingSlash(absolute);
  const fs::path canonicalTarget = WithoutTrailingSlash(fs::weakly_canonical(target, ec));
  std::optional<std::string> best;
  std::size_t bestDepth = 0;
  const fs::path dosDevices = DosDevices();
  const std::uint32_t letters = DriveLetters(dosDevices);
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const fs::path link = dosDevices / (std::string(1, letter) + ":");
    if ((letters & (1u << (letter - 'a'))) == 0) {
      NoteNoDrive(link);
      continue;
    }
    std::optional<fs::path> root = DriveRoot(link);
    if (!root) continue;
    std::error_code ec2;
    const fs::path canonicalRoot = fs::weakly_canonical(*root, ec2);
    for (const auto& [base, full] : {std::pair{WithoutTrailingSlash(*root), target},
                                     std::pair{WithoutTrailingSlash(canonicalRoot), canonicalTarget}}) {
      const fs::path rel = full.lexically_relative(base);
      if (rel.empty() || *rel.begin() == "..") continue;
      const std::size_t depth = static_cast<std::size_t>(std::distance(base.begin(), base.end()));
      if (best && depth <= bestDepth) continue;
      std::string out = std::string(1, static_cast<char>(letter - 32)) + ":\\";
      bool first = true;
      for (const fs::path& part : rel) {
        if (part == ".") continue;
        if (!first) out += "\\";
        out += part.string();
        first = false;
      }
      best = out;
      bestDepth = depth;
    }
  }
  return best;
}

}  // namespace tvk::platform
