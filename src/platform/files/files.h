// Files and folders of the machine prefix, addressed by Windows paths.
//
// Contract
// - A Windows path ("C:\...", any letter case, '/' accepted as separator)
//   resolves through dosdevices/<drive>: links, component by component; an
//   existing component is found without regard to case, a missing tail is
//   kept as written.
// - Win32 style: operations return false (or an empty result) and set the
//   calling thread's last error (a Win32 error code) on failure; the File
//   class raises IoError instead, as the program's unforeseen failures do.
// - Read-only is the absence of every write bit; hidden and system live in
//   Wine's user.DOSATTRIB extended attribute ("0x2", "0x4", "0x6"), and a
//   name starting with '.' counts as hidden.
// - Every change goes through the machine's FileWrites (file_writes.h): a
//   change it refuses fails with ERROR_ACCESS_DENIED, a write of which it
//   takes fewer bytes than given fails with ERROR_DISK_FULL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/fd.h"
#include "platform/files/sha256.h"
#include "platform/text/codepage.h"

namespace tvk::platform {

namespace detail {
struct Resolved;
}  // namespace detail

// Win32 error codes that this layer reports.
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorNotSameDevice = 17;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorFileExists = 80;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorInvalidName = 123;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorBadExeFormat = 193;
inline constexpr std::uint32_t kErrorDirectory = 267;  // not a folder
// Not a regular file (a pipe, a device, a socket): never opened as one.
inline constexpr std::uint32_t kErrorCantAccessFile = 1920;
// The program's own code (bit 29 marks codes that are not the system's): a
// source file that changed (its size or times) while it was copied.
inline constexpr std::uint32_t kErrorSourceChanged = 0x20000001;

std::uint32_t LastError();
void SetLastError(std::uint32_t code);
// The system's text for an error code, in Polish as a Polish Windows gives
// it (e.g. 5 -> "Odmowa dostępu.").
std::string SystemErrorMessage(std::uint32_t code);
// The Win32 code of an errno of an operation on the host path `host` (a
// missing entry is "file not found" when its folder exists), so that a
// failure below the file layer is worded as the file layer words it.
std::uint32_t Win32ErrorFromErrno(int err, const std::filesystem::path& host);
// The system's Polish text for an errno of an operation on `host`
// (SystemErrorMessage of Win32ErrorFromErrno).
std::string ErrnoMessage(int err, const std::filesystem::path& host);

// Unforeseen file failure: a file that cannot be opened or created, a
// failing write. Carries the Win32 code and a message naming the file.
class IoError : public std::runtime_error {
 public:
  IoError(std::uint32_t code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  std::uint32_t code() const { return code_; }
 private:
  std::uint32_t code_;
};

// A Windows path that names no drive of the prefix, or a host path that no
// drive reaches.
class PathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Windows path -> host path (raises PathError for a relative path or a
// missing drive). Relative paths are not resolved here.
// During a rehearsal (FileOverlay) the path is the machine's, never the
// overlay's.
std::filesystem::path HostPath(std::string_view windowsPath);
// Host path -> Windows path through the drive that holds it (the most
// specific one; z: for "/"); nullopt when no drive reaches it.
std::optional<std::string> WindowsPath(const std::filesystem::path& hostPath);

inline constexpr std::uint32_t kAttrReadOnly = 0x1;
inline constexpr std::uint32_t kAttrHidden = 0x2;
inline constexpr std::uint32_t kAttrSystem = 0x4;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrNormal = 0x80;
inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFF;

std::uint32_t GetFileAttributes(std::string_view path);  // kInvalidAttributes when missing
bool SetFileAttributes(std::string_view path, std::uint32_t attributes);
bool FileExists(std::string_view path);       // a file, not a folder
bool DirectoryExists(std::string_view path);  // a folder
bool PathExists(std::string_view path);       // either

bool CreateDirectory(std::string_view path);  // one level; false if it exists
bool CreateDirectoryTree(std::string_view path);  // all levels; true if it exists
bool RemoveDirectory(std::string_view path);  // empty folder only
bool DeleteFile(std::string_view path);
bool MoveFile(std::string_view from, std::string_view to);  // rename; fails if `to` exists
// The system copy: data, times and attributes of the source, through a
// temporary file. A source that changes while it is copied fails with
// kErrorSourceChanged and leaves `to` as it was. The copy has no group or
// other permission that the source lacks.
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
// Deletes a folder and everything in it without following links; a link is
// removed, never its target. True when nothing remains.
bool DeleteTree(std::string_view path);

// Whether `path` lies in `folder` as written but, with its symbolic links
// followed, outside it: a link that leaves the folder.
bool LinkLeavesFolder(std::string_view path, std::string_view folder);
// Whether two existing paths name the same file or folder (links followed).
bool SameFile(std::string_view a, std::string_view b);
// Bytes that may still be written to the file system of `folder`, as the
// machine's file writes report them; nullopt when the folder cannot be asked.
std::optional<std::uint64_t> FreeSpace(std::string_view folder);

struct FindData {
  std::string name;  // UTF-8
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  std::int64_t lastWriteUnixNs = 0;
};
// Entries of a folder as FindFirstFile("*.*") lists them: "." and ".." first
// (except at a drive root), then the entries sorted without regard to case.
// nullopt when the folder is missing or cannot be read.
std::optional<std::vector<FindData>> ListDirectory(std::string_view folder);
// The entries other than "." and ".." in ListDirectory's order, each with
// whether it is a folder (a link is followed, as ListDirectory follows it),
// read without their attributes; nullopt when the folder is missing or
// cannot be read.
struct FolderEntry {
  std::string name;  // UTF-8
  bool folder = false;
};
std::optional<std::vector<FolderEntry>> ListFolderEntries(std::string_view folder);
// How many entries other than "." and ".." ListDirectory would list, read
// without the attributes of each; nullopt when the folder is missing or
// cannot be read.
std::optional<std::size_t> CountDirectoryEntries(std::string_view folder);

struct FileTimes {
  std::int64_t lastWriteUnixNs = 0;
  std::int64_t lastAccessUnixNs = 0;
};
std::optional<FileTimes> GetFileTimes(std::string_view path);

// What stays the same during one step of work (a folder copy, an
// archive's extraction), read once while one of these lives (they may
// nest) instead of for each file: the drive links of dosdevices/ and the
// machine's ANSI code page. The next step reads them again, so a change
// made between steps is seen. One thread, as the work that holds it.
class StepFacts {
 public:
  StepFacts();
  ~StepFacts();
  StepFacts(const StepFacts&) = delete;
  StepFacts& operator=(const StepFacts&) = delete;

 private:
  AnsiCodePageHold codePage_;
};

// A folder whose Windows path is resolved once, so that the files directly
// in it are then found by their names alone: the folder's components and
// its drive link are not looked up again for each of its many files. Each
// name is still found without regard to case, and an operation on
// (folder, name) is the operation on the file's full Windows path (the
// machine's file writes judge that path, errors name it). A name that is not one
// plain component (a separator, "..", trailing dots or spaces), and every
// name of a folder that did not fully exist when it was resolved, is
// resolved in full each time. The folder's own components stay as they
// were found when the object was made.
class ResolvedFolder {
 public:
  explicit ResolvedFolder(std::string_view windowsFolder);
  ResolvedFolder(ResolvedFolder&&) noexcept;
  ResolvedFolder& operator=(ResolvedFolder&&) noexcept;
  ~ResolvedFolder();
  // The folder as given, ending with a backslash (one is added when it
  // does not).
  const std::string& path() const { return path_; }
  // The full Windows path of the entry `name`: path() followed by the name.
  std::string PathOf(std::string_view name) const;
  // The entry `name` found on the host (for the file layer); nullopt with
  // `error` set as detail::Resolve sets it.
  std::optional<detail::Resolved> Find(std::string_view name, std::uint32_t& error) const;
  // For the file layer: the folder as found, and the folder held open
  // (-1 when it was not found whole or could not be opened).
  const detail::Resolved* resolved() const { return folder_.get(); }
  int descriptor() const { return dir_.get(); }
  // For the file layer: whether a file made in the folder with its owner's
  // write permission in the mode asked for surely has it: the umask keeps
  // that bit and the folder has no default ACL (which would replace the
  // umask). Both are read when first asked, once per folder.
  bool NewFilesKeepOwnerWrite() const;
  // The umask that narrows the mode of a file made here, when
  // NewFilesKeepOwnerWrite() (else 0).
  mode_t NewFilesUmask() const { return NewFilesKeepOwnerWrite() ? umask_ : 0; }
  // For the file layer: the identity of the held folder, once its index of
  // names was checked against it (see detail::MayHoldNoCaseHeld).
  struct Identity {
    dev_t dev;
    ino_t ino;
  };
  const std::optional<Identity>& indexed() const { return indexed_; }
  void NoteIndexed(Identity id) const { indexed_ = id; }

 private:
  std::string path_;
  std::unique_ptr<detail::Resolved> folder_;  // null when the folder's path does not resolve
  Fd dir_;
  mutable std::optional<bool> ownerWrite_;  // NewFilesKeepOwnerWrite, once asked
  mutable mode_t umask_ = 0;                // read with ownerWrite_
  mutable std::optional<Identity> indexed_;
};

// As GetFileAttributes(folder.PathOf(name)).
std::uint32_t GetFileAttributes(const ResolvedFolder& folder, std::string_view name);
// As FileExists(folder.PathOf(name)).
bool FileExists(const ResolvedFolder& folder, std::string_view name);

// LinkLeavesFolder for the many entries of one folder: the boundary and the
// folder's own real path are resolved once, so an entry that is not itself
// a link costs one lookup and one lstat. An entry judges as
// LinkLeavesFolder(folder.PathOf(name), boundary) does. `folder` must
// outlive the fence.
class LinkFence {
 public:
  LinkFence(const ResolvedFolder& folder, std::string_view boundary);
  bool Leaves(std::string_view name) const;
  // Leaves(name) for an entry known to be no link (a plain name opened
  // without following links), judged without a system call; nullopt when
  // only Leaves can judge it.
  std::optional<bool> PlainEntryLeaves(std::string_view name) const;

 private:
  const ResolvedFolder& folder_;
  std::string boundary_;
  std::string boundaryHost_;  // empty when the boundary does not resolve
  std::string folderHost_;    // empty when the folder does not resolve
  std::optional<std::string> realBoundary_;
  std::optional<std::string> realFolder_;
};

// An open file. Raises IoError on every failure.
// - OpenRead opens regular files only and never waits: a pipe, a device or
//   a socket is refused (kErrorCantAccessFile) before a byte is read.
// - CreateAlways makes a new file: an existing one is replaced by a file
//   with the folder's default mode and default attributes (no hidden or
//   system bit survives); a symbolic link is written through, at its target.
//   A new file has its owner's write permission whatever the umask.
class File {
 public:
  static File OpenRead(std::string_view path);
  static File CreateAlways(std::string_view path);  // create or replace
  // As OpenRead / CreateAlways of folder.PathOf(name).
  static File OpenRead(const ResolvedFolder& folder, std::string_view name);
  static File CreateAlways(const ResolvedFolder& folder, std::string_view name);
  File(File&&) noexcept;
  File& operator=(File&&) noexcept;
  ~File();
  std::size_t Read(void* buffer, std::size_t size);  // 0 at end
  void Write(const void* data, std::size_t size);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // Writes the bytes of `source` from its current position to its end: for
  // a regular file the end it had when the copy began (the kernel copies
  // the bytes where it can), a pipe, a device or a file that shows size 0
  // until it ends. A full disk
  // writes what fits and raises, as Write does. A regular source that
  // changes while it is copied (it ends early, or its size or times move)
  // raises IoError kErrorSourceChanged naming the source. This file loses
  // the group's and others' permissions that a regular source lacks.
  void CopyFrom(File& source);
  void Flush();
  void Close();
  // For bytes whose digest their producer takes as it makes them (an
  // archive entry inflated on a worker): writes that do not hash, and a
  // close that gives `digest`, of all the bytes written, as the file's.
  void WriteUnhashed(const void* data, std::size_t size);
  void Close(Sha256 digest);
  // The current position, and cutting the file back to `size` bytes (the
  // position follows): a failed append is undone this way.
  std::uint64_t Tell() const;
  void TruncateTo(std::uint64_t size);
  // Whether the open file is the entry `name` of `folder`.
  bool IsSameAs(const ResolvedFolder& folder, std::string_view name) const;
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // Follows what is written, from the start, to give the site its digest
  // on Close (while a recording keeps contents; see FileSite).
  void FollowContent(std::filesystem::path host);
  struct Content {
    std::filesystem::path host;
    std::optional<Sha256> digest;  // made at the first byte hashed
    std::uint64_t size = 0;
  };
  void Write(const void* data, std::size_t size, bool hash);
  // Writes what a rehearsal has gathered (see Write); raises as Write does.
  void WritePending();
  // Writes what is gathered as far as it goes and closes, raising nothing
  // (a file let go without Close).
  void CloseQuietly() noexcept;
  int fd_ = -1;
  std::string path_;
  std::unique_ptr<Content> content_;
  // A rehearsal's bytes not yet written to the file, at its position.
  std::string pending_;
};

// The digests of the files a folder copy makes, taken on a worker thread
// beside the copying: the kernel copies a file's bytes, and the worker reads
// them back from the source and hashes them while the next file is copied.
// Each digest is given to the file site (FileSite::FileContent) by Drain at
// the latest, which the destructor calls: whoever owns the object drains it
// before anything reads the digests, and on every way out (an error, an
// abort, an exception), since nothing is ever dropped. Used by one thread;
// the worker only reads the sources it is given and hashes them, and takes
// no signal.
class CopyDigests {
 public:
  CopyDigests();
  ~CopyDigests();
  CopyDigests(const CopyDigests&) = delete;
  CopyDigests& operator=(const CopyDigests&) = delete;
  // The digest of the file `host`, whose `size` bytes are those of `source`
  // from its start (the descriptor is taken, and closed once read).
  void Add(Fd source, std::uint64_t size, std::filesystem::path host);
  // Waits for every digest added and gives them to the file site.
  void Drain();

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

// One file of a folder copy: the entry `name` of `source` copied to the
// entry of that name in `target`, as the installer copies a folder's files.
// - LinkLeaves (nothing done): the entry is a link that `fence` says
//   leaves its boundary.
// - A read-only target loses that attribute first.
// - Only a regular file is read (else IoError, as File::OpenRead raises).
// - SameFile (nothing written): the target is the source itself.
// - The target is made as File::CreateAlways makes it (raising as it
//   does) and gets the bytes of the source as File::CopyFrom gives them.
//   A failure of the copy or of closing the target is returned with its
//   code and text (Failed): kErrorSourceChanged when the source changed
//   meanwhile, whose torn target is left for the caller to remove.
// The entry is opened relative to the held folders, and each check takes
// its facts from the open files; a target already there, a link, or a name
// that is not one plain component take File's general way.
struct EntryCopy {
  enum Outcome { Copied, LinkLeaves, SameFile, Failed } outcome = Copied;
  std::uint32_t error = kErrorSuccess;  // Failed: the Win32 code
  std::string message;                  // Failed: IoError's text
};
// With `digests`, the digest of a file made anew is taken there.
EntryCopy CopyFolderEntry(const ResolvedFolder& source, const LinkFence& fence, const ResolvedFolder& target,
                          std::string_view name, CopyDigests* digests = nullptr);
// As CopyFolderEntry, for a source folder of the caller's own making whose
// files nobody else needs (an archive extracted there): a regular file
// whose name is new in `target` is renamed into it instead of copied, when
// it has the mode a copy would get there (a target folder with a default
// ACL always takes the copy). The rename never replaces a name: one made
// meanwhile, a target already there, another file system, or a source that
// may not be changed takes the copy, which leaves the source in place.
// A file is never under its final name before all of it is there.
EntryCopy MoveFolderEntry(const ResolvedFolder& source, const LinkFence& fence, const ResolvedFolder& target,
                          std::string_view name, CopyDigests* digests = nullptr);

// During a rehearsal of a run (see file_overlay.h): the new file `name` of
// `size` bytes in `folder`, which the run writes and does not read back (a
// copy, an extracted file), noted instead of written, with the checks and
// the journal entry of File::CreateAlways and the room its bytes take; its
// bytes are those of the host file `sourceHost` (empty: none) should
// anything read it. Raises IoError as File::CreateAlways raises. nullopt
// when the run is no rehearsal or the file cannot be noted so (the caller
// writes it); else kErrorSuccess, or kErrorDiskFull when its bytes would
// not fit (the file is then there, torn, as a real write leaves it). The
// new file's mode lacks the permission bits `lacking`.
std::optional<std::uint32_t> RehearseNewFile(const ResolvedFolder& folder, std::string_view name, std::uint64_t size,
                                             std::string_view sourceHost, std::uint32_t lacking = 0);

// Whole-file helpers. ReadFileBytes: nullopt when it cannot be read.
std::optional<std::string> ReadFileBytes(std::string_view path);
// Replaces the file atomically (temporary file in the same folder, flush,
// rename, flush of the folder: durable when it returns). A symbolic link is
// kept: the file it leads to is replaced.
// False with LastError on failure; the old file is then unchanged.
bool WriteFileAtomic(std::string_view path, std::string_view bytes);
// The two write temporary files ".~tvk<n>.tmp" beside their target; the
// leftovers of a writer that is gone (a killed program: see
// RemoveIfLeftover) are removed from a folder before this process first
// writes into it. This removes them from `folder` now, for a folder a run
// fills without necessarily writing into it (files already in place are
// skipped); once per folder and process, as for a write. With
// `withSubfolders`, from the whole tree below it as well (links are never
// followed), for a folder about to be kept as it is.
void RemoveLeftoverTempFiles(std::string_view folder, bool withSubfolders);

}  // namespace tvk::platform
