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
  bool InUpper(std::string_view host) const;

  // Whether the run removed the machine's entry `host` or a folder above it.
  bool Removed(std::string_view host) const;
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
  std::uint64_t counted_ = 0;
};

}  // namespace tvk::platform
