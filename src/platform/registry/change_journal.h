// What the program changed on the machine, in the order it changed it:
// each file created or replaced, folder created, file or folder removed or
// renamed, registry key created, value written or removed, and each record
// appended to the installation log. The change is noted where it is made
// (the file layer, the registry, the log's writer), so that a report of a
// run names what the run did, and nothing another program did meanwhile.
//
// Contract
// - Each machine has one journal (Machine::journal()). It keeps entries
//   only while a ChangeRecording of it lives; without one, noting a change
//   costs one test and keeps nothing, so nothing is carried from one run
//   (or one test) into the next.
// - An entry is made after its change succeeded; a change that failed
//   leaves none. Entries keep the order of the changes.
// - Files and folders are named by their host path (a file written through
//   a link by the file it reached). Registry keys are named by their path
//   below the root with each name spelled as the hive stores it; value
//   names likewise.
// - A recording may keep before-images (KeepBefore::Yes): each entry then
//   says what was there before its change, taken where the change is made:
//   a value's previous type and raw data or its absence, a file's previous
//   bytes (the first time the file is changed while the recording lives;
//   later entries of that file leave it to the first) or its absence, and
//   the digest of each file's content as last written. Only replaced and
//   removed files keep bytes; what the run creates costs no read.
// - One thread: the program's work runs on the thread of its window or of
//   the unattended run, and so does every recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/files/sha256.h"
#include "platform/registry/registry.h"

namespace tvk::platform {

enum class ChangeKind {
  FileWritten,    // `path`: a file created or replaced, or opened to be written
  FolderCreated,  // `path`
  Removed,        // `path`: a file, a link, or a folder with all it held
  Moved,          // `path` renamed to `target`
  KeyCreated,     // `root`, `path`
  ValueWritten,   // `root`, `path`, `name`, `type`, data: `text` or `number`
  ValueDeleted,   // `root`, `path`, `name`
  KeyDeleted,     // `root`, `path`, with every key below it
  LogRecord,      // `path`: the log (Windows path); `number`: the record's
                  // kind; `text`: its text as given (UTF-8)
};

// What an entry says about the state before its change.
enum class Before : std::uint8_t {
  NotTaken,  // no recording kept before-images, or an earlier entry of the
             // same file holds them
  Absent,    // the value, key or file was not there
  Present,   // it was: `beforeType` and `beforeData` (a value's type and
             // raw data; a file's bytes, a folder none)
};

struct Change {
  ChangeKind kind = ChangeKind::FileWritten;
  std::string path;
  std::string target;
  RegRoot root = RegRoot::LocalMachine;
  std::string name;
  RegType type = RegType::None;
  std::string text;          // REG_SZ and REG_EXPAND_SZ data
  std::int64_t number = 0;   // REG_DWORD data
  Before before = Before::NotTaken;
  RegType beforeType = RegType::None;
  std::string beforeData;
  bool operator==(const Change&) const = default;
};

class ChangeJournal {
 public:
  ChangeJournal() = default;
  ~ChangeJournal();
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;

  // Whether a recording is on; the write points test this before they
  // build an entry.
  bool recording() const { return recordings_ > 0; }
  // Whether a recording that keeps before-images is on.
  bool keepsBefore() const { return beforeRecordings_ > 0; }
  // Keeps `change` when a recording is on.
  void Note(const Change& change);
  // A file entry at the host path `host`; `created` says the file was not
  // there before.
  void NoteFile(ChangeKind kind, std::string_view host, bool created = false);

  // The file side of before-images (see FileSite): whether the previous
  // bytes of `host` are wanted, the bytes (kept for the next entry of that
  // file), and the digest of a file's content as written.
  bool WantsPrevious(const std::filesystem::path& host) const;
  void Previous(const std::filesystem::path& host, std::string bytes);
  void Content(const std::filesystem::path& host, ContentDigest content);
  // The digest given for `from` now describes `to` (the file was renamed).
  void MoveContent(const std::filesystem::path& from, const std::filesystem::path& to);
  void NoteMove(const std::filesystem::path& from, const std::filesystem::path& to);

 private:
  friend class ChangeRecording;
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  // What the journal knows of one host path named by a file entry or a
  // write point: its name (the folder's number and its last name) and,
  // while before-images are kept, whether its first before-image is taken
  // and the digest of its content as last written.
  struct FileFacts {
    std::uint32_t folder = 0;
    std::uint32_t leafAt = 0;  // in leaves_
    std::uint32_t leafSize = 0;
    std::uint32_t content = kNone;  // in contents_, when `hasContent`
    bool imaged = false;
    bool hasContent = false;
  };
  std::uint32_t FolderId(std::string_view folder);
  std::uint32_t FindFile(std::string_view host) const;
  std::uint32_t File(std::string_view host);
  std::string PathOf(std::uint32_t file) const;
  void Rehash(std::size_t slots);
  void PutText(std::string_view text);
  std::string TakeText(std::size_t& at) const;
  Change At(std::size_t& at, std::uint32_t* file = nullptr) const;
  void Forget();
  void ForgetBefore();
  void PutRaw(std::string_view bytes);
  std::string TakeRaw(std::size_t& at) const;
  bool Spill(std::string_view bytes);

  int recordings_ = 0;
  int beforeRecordings_ = 0;
  std::size_t count_ = 0;
  // Entries since the oldest recording that still lives began, packed one
  // after another into `bytes_`: a file entry names its file by number, a
  // text is the number of its folder (the part up to its last separator)
  // and the rest, and empty members take no room. A run notes thousands of
  // files in a few folders: each folder is kept once, each file's name
  // once.
  std::string bytes_;
  std::deque<std::string> folders_;
  std::unordered_map<std::string, std::uint32_t> folderIds_;
  // The files named, their last names one after another, and an open
  // hash table of their numbers (kNone: a free slot).
  std::vector<FileFacts> files_;
  std::string leaves_;
  std::vector<std::uint32_t> slots_;
  // The previous bytes given for a change not yet noted, and the digests.
  std::unordered_map<std::uint32_t, std::string> pending_;
  std::vector<ContentDigest> contents_;
  // Before-images of a few kilobytes or more (the previous bytes of each
  // file a run replaces) wait in a temporary file without a name, so that
  // what the journal holds in memory does not grow with the files replaced;
  // `bytes_` keeps where each lies. -1: none made yet.
  int spill_ = -1;
  std::uint64_t spillSize_ = 0;
};

// Records the changes made to `journal`'s machine while it lives.
// Recordings may nest (a test recording around a run that records its
// own); each sees the entries made since it began. The journal forgets
// everything once the last recording ends.
enum class KeepBefore { No, Yes };

class ChangeRecording {
 public:
  explicit ChangeRecording(ChangeJournal& journal, KeepBefore keep = KeepBefore::No);
  ~ChangeRecording();
  ChangeRecording(const ChangeRecording&) = delete;
  ChangeRecording& operator=(const ChangeRecording&) = delete;

  // The changes made since this recording began, in order (a copy).
  std::vector<Change> changes() const;
  // Each of them in order, one at a time (no copy of them all).
  void ForEach(const std::function<void(const Change&)>& visit) const;
  // The same with where each entry lies (for At) and, for a file entry
  // (FileWritten, FolderCreated, Removed, Moved), the number of the file
  // its `path` names: one host path, one number, for the recording's life.
  struct Place {
    std::size_t at = 0;
    std::uint32_t file = 0;
  };
  void ForEachPlaced(const std::function<void(const Change&, const Place&)>& visit) const;
  // The entry at `at` (a Place's).
  Change At(std::size_t at) const;
  // The host path of file number `file`, and whether it lies inside the
  // folder `folder` (a host path ending with its separator '/').
  std::string PathOf(std::uint32_t file) const;
  bool Inside(std::uint32_t file, std::string_view folder) const;
  // How many there are.
  std::size_t size() const;
  // The digest of the file at `host` (or of file number `file`) as it was
  // last written while a recording kept before-images; nullopt when the
  // write point could not follow it (then the file is to be read).
  std::optional<ContentDigest> content(const std::string& host) const;
  std::optional<ContentDigest> content(std::uint32_t file) const;

 private:
  ChangeJournal& journal_;
  std::size_t start_;
  std::size_t startCount_;
  KeepBefore keep_;
};

}  // namespace tvk::platform
