// An overlay of the host file system for a rehearsal of a run: every change
// the file layer makes goes into a private folder outside the machine (the
// upper folder), every read sees that folder first, and nothing below it
// changes. When the overlay ends, its folder is removed.
//
// Contract
// - The upper folder mirrors host paths: the machine's entry "/a/b" lives,
//   once changed, at "<upper>/a/b". Folders above a changed entry are made
//   there as the run reaches them.
// - Resolving a path looks into the upper folder first, then into the
//   machine; an entry the run removed is missing, and so is everything
//   below it. A listing merges both.
// - A change is judged as on the machine: making an entry in a folder of the
//   machine needs the host's write permission on that folder; a file the
//   run replaces or edits is first copied up with its bytes, mode, times and
//   attributes, so that reads and edits see it.
// - A file the run only copies is not copied: its copy in the upper folder
//   has the source's size and no data (a sparse file), so that its size,
//   times and attributes are right without its bytes being written.
// - Bytes are counted against the free space of the machine's file system
//   as they would take it (whole blocks per file): a write that would not
//   fit fails where the real run's write would.
// - Changes are noted with the machine's paths, never the upper folder's.
// - One thread, as the file layer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/file_writes.h"

namespace tvk::platform {

class FileOverlay {
 public:
  // Makes the private upper folder below `tempRoot` (the system's temporary
  // folder when empty). `inner` answers what the host allows and how much
  // room its file systems have.
  FileOverlay(FileWrites& inner, const std::filesystem::path& tempRoot = {});
  ~FileOverlay();
  FileOverlay(const FileOverlay&) = delete;
  FileOverlay& operator=(const FileOverlay&) = delete;

  const std::string& upper() const { return upper_; }
  // The place in the upper folder of the machine's host path `host`.
  std::string UpperOf(std::string_view host) const;
  // The machine's host path of `host`: a path in the upper folder is given
  // back as the machine's; any other path is returned as it is.
  std::filesystem::path MachinePathOf(const std::filesystem::path& host) const;
  // The same as text, a view into `host`: no path object is made, which
  // costs more than the lookups of a file that the rehearsal only notes.
  std::string_view MachineOf(std::string_view host) const;
  bool InUpper(std::string_view host) const;

  // Whether the run removed the machine's entry `host` or a folder above it.
  bool Removed(std::string_view host) const;
  // Whether the run removed an entry below the machine's folder `host`.
  bool RemovedBelow(std::string_view host) const;
  // Notes the machine's entry `host` (and all below it) as removed.
  void NoteRemoved(const std::string& host);
  // Notes that the machine's entry `host` was made again in the upper folder:
  // it is no longer removed, but what the machine holds below it stays hidden.
  void NoteRemade(const std::string& host);
  // Whether entries of the machine's folder `host` are hidden, because the
  // run removed it (or a folder above) and may have made it again.
  bool Opaque(std::string_view host) const;

  // Prepares the machine's entry `host` to be created, replaced or changed:
  // the folders above it are made in the upper folder, and an existing file
  // of the machine is copied up (bytes, mode, times, attributes). With
  // `needFolderWrite`, a folder of the machine that holds the entry must be
  // writable for this process, as the host would require. Returns the path
  // in the upper folder, or nullopt with `err` set to an errno.
  std::optional<std::string> Prepare(const std::string& host, bool needFolderWrite, int& err);
  // Prepare for the machine's folder `host` and everything in it (links are
  // copied as links): before the folder is renamed. 0 or an errno.
  int CopyUpTree(const std::string& host);

  // The write points as the rehearsal sees them (see file_writes.h): what
  // the host allows, with bytes counted against the free space of the
  // machine's file systems.
  FileWrites& writes();

  // Whether the upper folder holds a folder for the machine's folder
  // `host` (asked of the host once, then known until the run renames or
  // removes something). A lookup skips the upper side where it holds none.
  bool HasUpperFolder(const std::string& host);
  // The upper folder holds a new folder for the machine's `host` now; or
  // entries were renamed or removed there.
  void NoteUpperFolder(const std::string& host) { upperFolders_[host] = true; }
  void ForgetUpperFolders() {
    upperFolders_.clear();
    whole_.clear();
  }
  // Whether the upper folder's folder for the machine's `host` is all there
  // is of it: the machine holds none, or the run removed it.
  bool Whole(const std::string& host);
  // The umask of this process, read when the overlay was made.
  mode_t umask() const { return umask_; }
  // The size and source of the noted file at `upper`; false when none.
  bool Phantom(const std::string& upper, std::uint64_t& size, std::string& source) const;

  // A new file the run only writes is noted, not made: `upper` (a path in
  // a folder of the upper side) has `size` bytes and `mode`, and its bytes
  // are those of the host file `source` (none: a hole). It is made in the
  // upper folder when anything looks for it (Materialize), so that every
  // other operation finds a real file.
  void AddPhantom(std::string upper, std::uint64_t size, mode_t mode, std::string source);
  // Makes the noted file at `upper` (true), or does nothing (false).
  bool Materialize(const std::string& upper);
  // The names of the noted files directly in the upper folder `upper`.
  std::vector<std::string> PhantomsIn(const std::string& upper) const;
  // Makes every noted file at or below the upper path `upper`.
  void MaterializeBelow(const std::string& upper);
  // Forgets the noted files at or below the upper path `upper` (removed).
  void DropPhantoms(const std::string& upper);

  // The room of the entry at `windowsPath` (a folder: of all it holds) is
  // free again: the run removed it.
  void NoteFreed(std::string_view windowsPath, bool folder);

  // The bytes and files counted so far.
  std::uint64_t bytesCounted() const { return counted_; }

 private:
  class CountingWrites;
  bool Hidden(std::string_view host, const std::set<std::string, std::less<>>& set) const;
  int MakeUpperFolders(const std::string& host, bool needFolderWrite);

  std::string upper_;
  std::set<std::string, std::less<>> removed_;
  std::set<std::string, std::less<>> opaque_;
  std::unique_ptr<CountingWrites> writes_;
  std::unordered_map<std::string, bool> upperFolders_;
  std::unordered_map<std::string, bool> whole_;
  mode_t umask_ = 022;
  struct Noted {
    std::uint64_t size = 0;
    mode_t mode = 0;
    std::string source;
  };
  std::map<std::string, Noted, std::less<>> phantoms_;
  std::uint64_t counted_ = 0;
};

}  // namespace tvk::platform
