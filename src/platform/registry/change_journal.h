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
#include <unordered_set>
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
  std::uint32_t FolderId(std::string_view folder);
  void PutText(std::string_view text);
  std::string TakeText(std::size_t& at) const;
  Change At(std::size_t index) const;
  void Forget();
  void ForgetBefore();
  void PutRaw(std::string_view bytes);
  std::string TakeRaw(std::size_t& at) const;

  int recordings_ = 0;
  int beforeRecordings_ = 0;
  // Files whose first before-image is taken (or that were created), the
  // previous bytes given for a change not yet noted, and the content of
  // each file as last written.
  std::unordered_set<std::string> imaged_;
  std::unordered_map<std::string, std::string> pending_;
  std::unordered_map<std::string, ContentDigest> contents_;
  // Entries since the oldest recording that still lives began, packed one
  // after another into `bytes_` (each text as the number of its folder,
  // the part up to its last separator, and the rest), and where each
  // begins. A run notes thousands of files in a few folders: each folder
  // is kept once.
  std::vector<std::size_t> starts_;
  std::string bytes_;
  std::deque<std::string> folders_;
  std::unordered_map<std::string, std::uint32_t> folderIds_;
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
  // How many there are.
  std::size_t size() const;
  // The digest of the file at `host` as it was last written while a
  // recording kept before-images; nullopt when the write point could not
  // follow it (then the file is to be read).
  std::optional<ContentDigest> content(const std::string& host) const;

 private:
  ChangeJournal& journal_;
  std::size_t start_;
  KeepBefore keep_;
};

}  // namespace tvk::platform
