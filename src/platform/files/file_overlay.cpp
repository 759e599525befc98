/*
 * Keeps a rehearsed change off the machine by building the changed entry in a temporary tree, and
 * remembers in sets and maps what that tree cannot show: entries removed, folders remade over
 * hidden contents, and files noted but not made yet. Prepare is the way in for a change: it makes
 * the parent folders, copies up what exists and hands back the path to work on. The removal sets
 * are asked before the machine is, since the machine still holds everything the run removed.
 * CountingWrites stands before the inner write points and charges blocks to each file system.
 * Cached folder answers must be dropped with ForgetUpperFolders after a rename or removal.
 */
#include "platform/files/file_overlay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/files/fd.h"
#include "platform/files/files_internal.h"

namespace tvk::platform {
namespace fs = std::filesystem;
namespace {

// The extended attribute in which Wine and Samba keep a file's DOS attributes; copying the bytes
// alone would lose it.
constexpr const char* kDosAttrib = "user.DOSATTRIB";

// Works on the text alone: "/a/b" gives "/a", while "/a", "/" and a name without a slash give "/",
// so climbing with it ends at the root.
std::string ParentOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return host.substr(0, slash);
}

// The nearest folder at or above `host` that exists on the host.
std::string ExistingAncestor(std::string host, struct stat& st) {
  while (stat(host.c_str(), &st) != 0 && host != "/") host = ParentOf(host);
  return host;
}

// Copies the regular file `from` to the new file `to` with its bytes, mode,
// times and Windows attributes; 0 or an errno.
int CopyUp(const std::string& from, const std::string& to, const struct stat& st) {
  // O_NONBLOCK keeps the open from hanging should the path have become a pipe since the caller
  // looked at it.
  Fd in(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (in.get() < 0) return errno;
  // Private to the owner while it is filled; the real mode follows at the end. O_EXCL refuses to
  // write over an entry that is already there.
  Fd out(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return errno;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    if (const int err = WriteAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(n)))) return err;
  }
  char attrib[64];
  const ssize_t n = fgetxattr(in.get(), kDosAttrib, attrib, sizeof attrib);
  if (n > 0) fsetxattr(out.get(), kDosAttrib, attrib, static_cast<std::size_t>(n), 0);
  // Set on the open file because the umask would cut a mode given to open. The times come after
  // the bytes, since each write moves the modification time.
  fchmod(out.get(), st.st_mode & 07777);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out.get(), times);
  // Closed by hand so that a write error reported only at the close still fails the copy.
  return out.Close();
}

}  // namespace

// Counts the bytes of the rehearsal against the free space of the machine's
// file systems, which nothing written during the rehearsal takes: each file
// takes whole blocks, as on the disk.
class FileOverlay::CountingWrites final : public FileWrites {
 public:
  CountingWrites(FileOverlay& overlay, FileWrites& inner) : overlay_(overlay), inner_(inner) {}

  bool MayChange(std::string_view windowsPath) override { return inner_.MayChange(windowsPath); }
  void Opening(std::string_view windowsPath) override {
    inner_.Opening(windowsPath);
    // A file written again replaces what it held.
    Release(windowsPath, false);
  }
  // The room of the file at `windowsPath` (with `below`, of everything
  // below that folder too) is free again: it was removed or replaced.
  void Release(std::string_view windowsPath, bool below) {
    // Gives back whole blocks, as Writing charged them: 5000 bytes at a block of 4096 free 8192.
    // The minimum keeps the unsigned `used` from wrapping below zero.
    const auto release = [&](const std::string& path, std::uint64_t bytes) {
      Device* device = DeviceOf(path);
      if (device == nullptr) return;
      const std::uint64_t taken = (bytes + device->block - 1) / device->block * device->block;
      device->used -= std::min(device->used, taken);
    };
    if (const auto it = written_.find(std::string(windowsPath)); it != written_.end()) {
      release(it->first, it->second);
      written_.erase(it);
    }
    if (!below) return;
    // The closing backslash keeps a sibling out: freeing "C:\a" must not free "C:\ab\x".
    const std::string folder = std::string(windowsPath) + "\\";
    for (auto it = written_.begin(); it != written_.end();) {
      if (it->first.starts_with(folder)) {
        release(it->first, it->second);
        it = written_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Grants what both the inner write points and the remaining room allow, and charges only the
  // blocks the file newly needs. With 10000 bytes free, blocks of 4096 and 9000 bytes asked for a
  // new file, two whole blocks fit, so 8192 are granted and charged; the next write to that file
  // gets 0. A file growing from 100 to 200 bytes charges nothing more, as its first block is
  // already paid for.
  std::uint64_t Writing(std::string_view windowsPath, std::uint64_t bytes) override {
    const std::uint64_t granted = inner_.Writing(windowsPath, bytes);
    Device* device = DeviceOf(windowsPath);
    // Where the file system or its room is unknown, the inner grant passes through and nothing is
    // counted.
    if (device == nullptr || !device->free) return granted;
    std::uint64_t& done = written_[std::string(windowsPath)];
    const std::uint64_t block = device->block;
    const auto blocks = [block](std::uint64_t n) { return (n + block - 1) / block * block; };
    const std::uint64_t before = blocks(done);
    // What fits: the file may grow to the last whole block the room allows.
    const std::uint64_t room = (*device->free > device->used ? *device->free - device->used : 0) + before;
    const std::uint64_t most = room / block * block;
    // `most` can lie below `done`, so the difference is taken only when it is positive.
    const std::uint64_t take = std::min(granted, most > done ? most - done : 0);
    done += take;
    device->used += blocks(done) - before;
    overlay_.counted_ += take;
    return take;
  }
  std::optional<std::uint64_t> FreeSpace(const fs::path& host) override {
    struct stat st;
    // A path in the upper folder is turned back first, so that the machine's file system is
    // measured and not the one holding the temporary tree. `st` then describes the ancestor found,
    // and its device number finds the count.
    const std::string existing = ExistingAncestor(std::string(overlay_.MachineOf(host.native())), st);
    std::optional<std::uint64_t> free = inner_.FreeSpace(existing);
    const auto known = devices_.find(st.st_dev);
    // Rehearsed bytes do not show in the host's own figure, so they are taken off the room first
    // seen: 100 MB then and 30 MB used since leaves 70 MB. The lower of the two figures wins, in
    // case the host has filled up meanwhile.
    if (free && known != devices_.end() && known->second.free) {
      const Device& device = known->second;
      *free = std::min(*free, *device.free > device.used ? *device.free - device.used : 0);
    }
    return free;
  }

 private:
  struct Device {
    std::optional<std::uint64_t> free;  // when first asked
    std::uint64_t used = 0;
    std::uint64_t block = 4096;
  };

  // The file system that a file at `windowsPath` goes to: the one of the
  // nearest existing folder of the machine above it.
  Device* DeviceOf(std::string_view windowsPath) {
    // Cuts the file name off: "C:\a\b.txt" gives "C:\a". A path without a backslash is taken
    // whole.
    const std::string folder(windowsPath.substr(0, windowsPath.rfind('\\') == std::string_view::npos
                                                       ? windowsPath.size()
                                                       : windowsPath.rfind('\\')));
    const auto cached = folders_.find(folder);
    if (cached != folders_.end()) return cached->second;
    std::uint32_t error = 0;
    const std::optional<detail::Resolved> r = detail::Resolve(folder + "\\", error);
    Device* device = nullptr;
    if (r) {
      struct stat st;
      const std::string existing = ExistingAncestor(std::string(overlay_.MachineOf(r->host.native())), st);
      // Folders on the same file system share one Device and so one count of used room. The
      // pointers kept in `folders_` stay valid because a std::map does not move its elements when
      // others are added.
      auto [it, fresh] = devices_.try_emplace(st.st_dev);
      if (fresh) {
        // The host's own room: what the write points below take of their
        // own (a model of a full disk) they take in Writing.
        it->second.free = RealFileWrites().FreeSpace(existing);
        if (st.st_blksize > 0) it->second.block = static_cast<std::uint64_t>(st.st_blksize);
      }
      device = &it->second;
    }
    // A failed resolve is remembered too, as null, and is not tried again for this folder.
    folders_.emplace(folder, device);
    return device;
  }

  FileOverlay& overlay_;
  FileWrites& inner_;
  // Bytes granted so far for each Windows path; Release needs them to know how many blocks to give
  // back.
  std::unordered_map<std::string, std::uint64_t> written_;
  std::unordered_map<std::string, Device*> folders_;
  std::map<dev_t, Device> devices_;
};

// The counting writes receive `*this` before the overlay is fully built, so their constructor may
// only store the reference.
FileOverlay::FileOverlay(FileWrites& inner, const fs::path& tempRoot)
    : writes_(std::make_unique<CountingWrites>(*this, inner)) {
  fs::path root = tempRoot;
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    root = tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
  }
  std::string pattern = (root / "tervok-plan-XXXXXX").string();
  // mkdtemp replaces the X's in place and makes the folder for this user only, so `pattern` holds
  // the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), pattern);
  }
  upper_ = pattern;
  umask_ = detail::CurrentUmask().value_or(022);
}

FileOverlay::~FileOverlay() {
  std::error_code ec;
  // Read-only folders copied up keep their owner's rights, so all goes.
  fs::remove_all(upper_, ec);
}

FileWrites& FileOverlay::writes() { return *writes_; }

void FileOverlay::NoteFreed(std::string_view windowsPath, bool folder) { writes_->Release(windowsPath, folder); }

// Trailing slashes are dropped because the notes are looked up by exact text: "/a/b/" and "/a/b"
// must give the same key.
std::string FileOverlay::UpperOf(std::string_view host) const {
  std::string out = upper_;
  if (host.empty() || host.front() != '/') out += '/';
  out += host;
  while (out.size() > upper_.size() + 1 && out.back() == '/') out.pop_back();
  return out;
}

// A second note for the same path replaces the first, as a rewritten file would.
void FileOverlay::AddPhantom(std::string upper, std::uint64_t size, mode_t mode, std::string source) {
  phantoms_.insert_or_assign(std::move(upper), Noted{size, mode, std::move(source)});
}

bool FileOverlay::Phantom(const std::string& upper, std::uint64_t& size, std::string& source) const {
  const auto it = phantoms_.find(upper);
  if (it == phantoms_.end()) return false;
  size = it->second.size;
  source = it->second.source;
  return true;
}

bool FileOverlay::Materialize(const std::string& upper) {
  if (phantoms_.empty()) return false;
  const auto it = phantoms_.find(upper);
  if (it == phantoms_.end()) return false;
  // The note is taken out of the map before the file is made, so the path is never both noted and
  // real.
  const Noted phantom = std::move(it->second);
  phantoms_.erase(it);
  Fd out(open(upper.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return false;
  Fd in(phantom.source.empty() ? -1 : open(phantom.source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  std::uint64_t done = 0;
  char buffer[65536];
  while (in.get() >= 0 && done < phantom.size) {
    const ssize_t n = read(in.get(), buffer, std::min<std::uint64_t>(sizeof buffer, phantom.size - done));
    // A source that ends early or fails to read stops the copy; the file is then stretched to the
    // noted size, and the rest reads as zeros.
    if (n <= 0 || WriteAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(n))) != 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  if (done < phantom.size) (void)ftruncate(out.get(), static_cast<off_t>(phantom.size));
  fchmod(out.get(), phantom.mode);
  detail::NoteCreated(upper);
  return true;
}

std::vector<std::string> FileOverlay::PhantomsIn(const std::string& upper) const {
  std::vector<std::string> names;
  const std::string folder = upper + "/";
  // The map is ordered, so all paths that begin with the folder and its slash lie side by side
  // from here on. Names with a further slash belong to deeper folders and are left out.
  for (auto it = phantoms_.lower_bound(folder); it != phantoms_.end() && it->first.starts_with(folder); ++it) {
    const std::string_view name = std::string_view(it->first).substr(folder.size());
    if (name.find('/') == std::string_view::npos) names.emplace_back(name);
  }
  return names;
}

void FileOverlay::MaterializeBelow(const std::string& upper) {
  const std::string folder = upper + "/";
  // The paths are collected first, because Materialize erases from the map and would invalidate
  // the iterator of a loop over it.
  std::vector<std::string> due;
  for (auto it = phantoms_.lower_bound(folder); it != phantoms_.end() && it->first.starts_with(folder); ++it) {
    due.push_back(it->first);
  }
  for (const std::string& path : due) Materialize(path);
  Materialize(upper);
}

void FileOverlay::DropPhantoms(const std::string& upper) {
  phantoms_.erase(upper);
  const std::string folder = upper + "/";
  auto it = phantoms_.lower_bound(folder);
  while (it != phantoms_.end() && it->first.starts_with(folder)) it = phantoms_.erase(it);
}

bool FileOverlay::HasUpperFolder(const std::string& host) {
  const auto known = upperFolders_.find(host);
  // A remembered "no" counts as well, so whoever makes a folder in the upper tree must call
  // NoteUpperFolder or lookups will go on skipping it.
  if (known != upperFolders_.end()) return known->second;
  struct stat st;
  const bool there = lstat(UpperOf(host).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  upperFolders_.emplace(host, there);
  return there;
}

bool FileOverlay::Whole(const std::string& host) {
  // Asked before the cache, since a removal changes the answer while the cache knows only whether
  // the machine has the entry.
  if (Opaque(host)) return true;
  const auto known = whole_.find(host);
  if (known != whole_.end()) return known->second;
  struct stat st;
  return whole_.emplace(host, lstat(host.c_str(), &st) != 0).first->second;
}

// The character after the prefix must be a slash: with the upper folder "/tmp/p", "/tmp/pq" lies
// outside it.
bool FileOverlay::InUpper(std::string_view host) const {
  return host.size() >= upper_.size() && host.compare(0, upper_.size(), upper_) == 0 &&
         (host.size() == upper_.size() || host[upper_.size()] == '/');
}

fs::path FileOverlay::MachinePathOf(const fs::path& host) const {
  if (!InUpper(host.native())) return host;
  return fs::path(MachineOf(host.native()));
}

std::string_view FileOverlay::MachineOf(std::string_view host) const {
  if (!InUpper(host)) return host;
  if (host.size() == upper_.size()) return "/";
  return host.substr(upper_.size());
}

// Looks up the path itself and then each folder above it: "/a/b/c", "/a/b", "/a". The climb stops
// there, so an entry for "/" is found only when "/" itself is asked for.
bool FileOverlay::Hidden(std::string_view host, const std::set<std::string, std::less<>>& set) const {
  if (set.empty()) return false;
  std::string_view at = host;
  while (!at.empty()) {
    if (set.count(at) != 0) return true;
    const std::size_t slash = at.rfind('/');
    if (slash == std::string_view::npos || slash == 0) break;
    at = at.substr(0, slash);
  }
  return false;
}

// An entry in `removed_` hides itself and all below it, one in `opaque_` only what is below, hence
// the second search from the parent. With "/a" removed and made again, "/a" no longer counts as
// removed but "/a/x" still does.
bool FileOverlay::Removed(std::string_view host) const {
  if (Hidden(host, removed_)) return true;
  const std::size_t slash = host.rfind('/');
  return slash != std::string_view::npos && slash > 0 && Hidden(host.substr(0, slash), opaque_);
}

// In the ordered set the first entry not before "/a/" is below "/a" if any is, so one lookup is
// enough; the slash keeps "/ab" from matching.
bool FileOverlay::RemovedBelow(std::string_view host) const {
  std::string folder(host);
  if (folder.empty() || folder.back() != '/') folder += '/';
  const auto it = removed_.lower_bound(folder);
  return it != removed_.end() && it->starts_with(folder);
}

// Unlike Removed, this counts a remade folder itself, because the question is about its contents.
bool FileOverlay::Opaque(std::string_view host) const { return Hidden(host, removed_) || Hidden(host, opaque_); }

void FileOverlay::NoteRemoved(const std::string& host) { removed_.insert(host); }

void FileOverlay::NoteRemade(const std::string& host) {
  removed_.erase(host);
  opaque_.insert(host);
}

int FileOverlay::CopyUpTree(const std::string& host) {
  int err = 0;
  if (!Prepare(host, false, err)) return err;
  std::error_code ec;
  // The iterator gives a folder before its contents and does not enter linked folders, so each
  // entry's parent is already in the upper tree and links stay links.
  for (fs::recursive_directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().string();
    if (Removed(entry)) {
      // Without this the walk would go on into a folder the run removed and visit contents that
      // are hidden anyway.
      it.disable_recursion_pending();
      continue;
    }
    if (!Prepare(entry, false, err)) return err;
  }
  return ec ? ec.value() : 0;
}

int FileOverlay::MakeUpperFolders(const std::string& folder, bool needFolderWrite) {
  // From the top down: each missing folder of the upper copy is made with
  // the mode of the machine's folder (its owner may always write it).
  std::string machine;
  // Starts behind the leading slash, so "/a/b" is handled as "/a" and then "/a/b".
  std::size_t at = 1;
  while (at <= folder.size()) {
    std::size_t end = folder.find('/', at);
    if (end == std::string::npos) end = folder.size();
    machine = folder.substr(0, end);
    at = end + 1;
    if (machine.empty()) continue;
    const std::string up = UpperOf(machine);
    struct stat st;
    // The upper tree is asked first: a folder removed and made again is found here, before Removed
    // could hide it. A link in this place is not a folder and gives ENOTDIR.
    if (lstat(up.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return ENOTDIR;
      continue;
    }
    // A folder that neither side holds is missing on the way.
    if (Removed(machine) || stat(machine.c_str(), &st) != 0) return ENOENT;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    const mode_t mode = (st.st_mode & 07777) | S_IRWXU;
    if (mkdir(up.c_str(), mode) != 0 && errno != EEXIST) return errno;
    // mkdir's mode is cut by the umask, so the mode is set once more. The owner's rights were
    // added so that entries can be made inside even when the machine's folder is read-only.
    chmod(up.c_str(), mode);
    NoteUpperFolder(machine);
  }
  if (!needFolderWrite) return 0;
  // The host judges a new entry by the machine's own folder.
  struct stat st;
  // A folder that the run removed, or that the machine lacks, has no rights to judge by.
  // AT_EACCESS asks with the effective user, as a real change would be judged.
  if (!Removed(folder) && stat(folder.c_str(), &st) == 0 && faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return errno;
  }
  return 0;
}

// On success `err` carries no meaning; test the returned value. The path can come back with
// nothing at it, and the caller then makes the entry.
std::optional<std::string> FileOverlay::Prepare(const std::string& host, bool needFolderWrite, int& err) {
  const std::string up = UpperOf(host);
  const std::string parent = ParentOf(host);
  struct stat st;
  // MakeUpperFolders does the permission check itself; the other branch repeats it for a parent
  // that is already in the upper tree, so existing folders do not escape it.
  if (lstat(UpperOf(parent).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if ((err = MakeUpperFolders(parent, needFolderWrite)) != 0) return std::nullopt;
  } else if (needFolderWrite && !Removed(parent) && stat(parent.c_str(), &st) == 0 &&
             faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    err = errno;
    return std::nullopt;
  }
  // An entry already in the upper tree is the current one; copying up again would undo the run's
  // own changes.
  if (lstat(up.c_str(), &st) == 0) return up;
  if (Removed(host)) {
    // Nothing is copied, since the run removed the machine's entry; the note keeps its old
    // contents hidden beneath the new one.
    NoteRemade(host);
    return up;
  }
  if (lstat(host.c_str(), &st) != 0) return up;
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::copy_symlink(host, up, ec);
    if (ec) {
      err = ec.value();
      return std::nullopt;
    }
  } else if (S_ISREG(st.st_mode)) {
    if ((err = CopyUp(host, up, st)) != 0) {
      // A partial copy left behind would be taken for the current file by the next lookup.
      unlink(up.c_str());
      return std::nullopt;
    }
  } else if (S_ISDIR(st.st_mode)) {
    // Only the folder itself is made; its contents stay on the machine's side until they are
    // prepared, which CopyUpTree does for a whole tree.
    if (mkdir(up.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
      err = errno;
      return std::nullopt;
    }
    NoteUpperFolder(host);
  }
  return up;
}

}  // namespace tvk::platform
