// Shared pieces of the file layer's implementation (not a public contract).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_overlay.h"
#include "platform/files/file_site.h"
#include "platform/files/sha256.h"

namespace tvk::platform {
class ResolvedFolder;
}  // namespace tvk::platform

namespace tvk::platform::detail {

// Gives the file site the content of the file `host`: `size` bytes whose
// SHA-256 `digest` took (and which it spends).
void GiveContent(const std::filesystem::path& host, Sha256& digest, std::uint64_t size);

// A Windows path taken apart and found on the host.
struct Resolved {
  std::filesystem::path host;       // host path (existing part matched without regard to case)
  std::filesystem::path driveRoot;  // host folder of the drive
  std::string windows;              // normalized: "C:\a\b", upper-case drive letter
  bool isDriveRoot = false;
  bool found = false;  // every component names an existing entry
  std::uint32_t missingError = 0;  // else: the Win32 code of a lookup of the whole path
};

// Resolves `windowsPath`; on failure returns nullopt with `error` set
// (kErrorPathNotFound for a missing drive or a relative path,
// kErrorInvalidName for a name Windows does not allow).
std::optional<Resolved> Resolve(std::string_view windowsPath, std::uint32_t& error);

// What Resolve takes as one component exactly as written: no separator,
// no character Windows forbids, no trailing dot or space (so neither "."
// nor "..").
bool PlainName(std::string_view name);

// The entry `name` (a plain name) of the found `folder` as ResolveIn gives
// a missing one, without looking it up: for a name known to be absent.
Resolved EntryOf(const Resolved& folder, std::string_view name);
// The host path of the entry `name` of the host folder `folder`, as text;
// the Windows path of the entry `name` of the found `folder`.
std::string HostEntry(std::string_view folder, std::string_view name);
std::string WindowsEntry(const Resolved& folder, std::string_view name);

// Resolves the entry `name` of the resolved `folder` as Resolve would
// resolve the folder's path followed by the name: a plain name (one
// component, kept as written) in a folder that was found costs one lookup
// in that folder; anything else is resolved in full.
std::optional<Resolved> ResolveIn(const Resolved& folder, std::string_view name, std::uint32_t& error);

// The name inside `folder` that equals `name` without regard to case (the
// first one the folder lists), through the index of folder names.
std::optional<std::string> FindNoCase(const char* folder, std::string_view name);

// The same question for a folder open as `dirFd` (its host path `folder`),
// answered by the index alone, which one fstat of the descriptor checks:
// false when the folder surely holds no entry equal to `name` without
// regard to case (so none as written either); true when it holds one or
// the index cannot tell.
bool MayHoldNoCase(int dirFd, const char* folder, std::string_view name);
// NoteCreated for the entry `name` just created in the folder open as
// `dirFd`.
void NoteCreatedAt(int dirFd, const std::string& name);
// MayHoldNoCase for a folder of a rehearsal's upper side, held whole as
// `folder`. Nothing but this process knows that folder, and the file layer
// notes in the index every entry it makes, noted files included (which
// change nothing on the disk): so the index is checked against the folder's
// status once for the holder, and trusted while the holder keeps the folder
// open (its identity cannot pass to another folder meanwhile).
bool MayHoldNoCaseHeld(const ResolvedFolder& folder, std::string_view name);
// A rehearsal noted the file `name` in the upper folder held as `folder`
// without making it: the folder's index knows the name, as it would know a
// file made there.
void NoteNotedAt(const ResolvedFolder& folder, const std::string& name);

// Keep the index of folder names current after this program added, removed
// or renamed the entry `host` (an entry that was already there, or not
// there, changes nothing).
void NoteCreated(const std::filesystem::path& host);
void NoteRemoved(const std::filesystem::path& host);
void NoteRenamed(const std::filesystem::path& from, const std::filesystem::path& to);
// The file layer's change hook: a folder created, an entry removed or renamed
// at a caller's request is told here once, after it succeeded, and both
// listeners hear it: the index of folder names (above) and the machine's
// record of changes (FileSite). The layer's own temporary files reach the
// index only; a file written is noted to the FileSite where it is written,
// as the index learnt its name when it was created.
void Changed(FileChange change, const std::filesystem::path& host);
void Moved(const std::filesystem::path& from, const std::filesystem::path& to);
// Before an existing file is replaced, edited or removed: when the site
// wants its previous bytes (a recording keeps before-images and has none of
// this file yet), reads them from `read` (links followed) and gives them
// under the name `noted` its change will be noted by. A file that cannot
// be read gives none.
void KeepPrevious(const std::filesystem::path& noted, const std::filesystem::path& read);
// Drops the index of the folder that `st` describes (before it is removed).
void ForgetFolder(const struct stat& st);

// Copies `size` bytes from the position of `in` to that of `out` (in the
// kernel where it can), each step first given to the machine's file writes
// with `windowsPath` (the target); a step of which they take fewer bytes
// writes those and gives ERROR_DISK_FULL. `in` must
// not change while it is copied: an early end of it, or a size or time
// that differs at the end from `before` (its status when the copy began),
// gives kErrorSourceChanged. Returns a Win32 code (errors worded for
// `host`).
std::uint32_t CopyData(int in, int out, std::uint64_t size, const struct stat& before,
                       const std::filesystem::path& host, std::string_view windowsPath);

// A file this program creates is not read-only, whatever the umask, as a
// new file on Windows is not: the open new file `fd` gets the owner's write
// permission.
void GiveOwnerWrite(int fd);
// A copy lets no more users read it than its source does: the open new
// file `fd` loses the group's and others' permissions that `sourceMode`
// lacks (a file private to its owner stays private).
void KeepSourcePrivacy(int fd, mode_t sourceMode);

// Sets the last error and returns false.
bool Fail(std::uint32_t code);

// Win32 code for an errno of an operation on `host`; a missing entry is
// "file not found" when its folder exists, else "path not found".
std::uint32_t Win32FromErrno(int err, const std::filesystem::path& host);

// True (with ERROR_ACCESS_DENIED set) when the machine's file writes
// refuse a change of this Windows path.
bool ChangeForbidden(const Resolved& r);

// The overlay of the machine in use, null when changes go to the host.
FileOverlay* Overlay();
// Where a change of `r` is made: under an overlay, its place in the upper
// folder, prepared there (see FileOverlay::Prepare) and put into `r.host`;
// without one, `r` as it is. False with the last error set when the host
// would refuse the change.
bool Redirect(Resolved& r, bool needFolderWrite = true);
// Under an overlay: the entry `r` (found) removed, as unlink or rmdir would
// remove it; the removal is then noted as the caller notes it.
bool RemoveInOverlay(FileOverlay& overlay, const Resolved& r, bool folder);
// Under an overlay: whether one side holds all of the found folder `host`
// (a host path of either side): a folder the run made, or one of the
// machine the run has not written into.
bool OneSided(FileOverlay& overlay, const std::string& host);
// Whether `folder` is held open and its descriptor sees all of it (under an
// overlay: it is still one-sided).
bool HeldWhole(const ResolvedFolder& folder);
// Under an overlay, the entries of the found folder `r` as both sides hold
// them: the upper folder's first, then the machine's that the run neither
// removed nor replaced; each with the host path where it is.
struct Listed {
  std::string name;
  std::filesystem::path host;
  bool noted = false;  // a file the overlay noted but has not made (a file)
};
std::vector<Listed> MergedEntries(FileOverlay& overlay, const Resolved& r);
// Under an overlay: whether a listing of the found folder `r` needs both
// sides. A folder of the machine that the run has neither written into nor
// removed anything from lists as the machine holds it.
bool ListsMerged(FileOverlay& overlay, const Resolved& r);

// No write bit at all: Wine's read-only attribute.
inline bool ModeReadOnly(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// The umask of this process as the kernel reports it, read without
// changing it (another thread may be making a file); nullopt when it
// cannot be read.
std::optional<mode_t> CurrentUmask();

// Hidden/system bits from user.DOSATTRIB (0 when absent); `follow` reads
// through a symbolic link.
std::uint32_t DosAttribBits(const std::filesystem::path& host);

// Whether a leading dot makes a name hidden: yes unless HKCU\Software\Wine
// "ShowDotFiles" starts with y, Y, t, T or 1, as in Wine.
bool DotFilesHidden();

// Attributes of an entry that `st` describes, named `name`.
std::uint32_t AttributesOf(const struct stat& st, const std::filesystem::path& host, std::string_view name,
                           bool dotFilesHidden);

// stat following links, falling back to the link itself when it dangles.
bool StatEntry(const std::filesystem::path& host, struct stat& st);

std::string ErrorText(std::string_view what, std::string_view windowsPath, std::uint32_t code);

}  // namespace tvk::platform::detail
