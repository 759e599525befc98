// The installation record: what one installation changed on the machine and
// what was there before, kept so that the installation can be checked
// (/VERIFY) and undone (/UNINSTALL) later.
//
// Contract
// - An installation is named by its uninstall entry name (the key below
//   HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall that the run
//   writes, Release::ShortcutName()); names are compared without regard to
//   case.
// - Records live in the folder `tervok-records` of the prefix folder,
//   beside the installation lock and outside drive_c, one file
//   `<name>.json` per installation; a character of the name that a file
//   name may not hold (and '%') is written as %XX, so a name is never a path.
// - A record is written whole or not at all: a temporary file in the same
//   folder, fsync, rename, fsync of the folder.
// - A later installation of the same name replaces the record but keeps
//   the first before-image of each item (MergeEarlier), so that undoing it
//   restores the machine as it was before both.
// - A record that does not parse is refused with RecordError, a Polish
//   text naming the file; nothing is guessed from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefix/machine.h"

namespace tvk::lifecycle {

// A record that cannot be read, parsed or written (Polish text).
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kRecordFormat = 1;
inline constexpr std::string_view kRecordsFolder = "tervok-records";

// One change of the installation, in the order it was made, with what was
// there before it.
struct RecordedChange {
  enum class What {
    ValueWritten,   // root, key, name; type with text (REG_SZ,
                    // REG_EXPAND_SZ) or number (REG_DWORD) as last written
    ValueDeleted,   // root, key, name
    KeyCreated,     // root, key (it did not exist before)
    FileWritten,    // hostPath, windowsPath; sha256 and size of the content
                    // as last written (empty sha256: not known)
    FolderCreated,  // hostPath, windowsPath
    Removed,        // hostPath, windowsPath: a file, link or folder
    Moved,          // hostPath renamed to target (host path)
  };
  What what = What::FileWritten;
  platform::RegRoot root = platform::RegRoot::LocalMachine;
  std::string key;
  std::string name;
  platform::RegType type = platform::RegType::None;
  std::string text;
  std::int64_t number = 0;
  std::string hostPath;
  std::string windowsPath;  // empty when no drive of the prefix reaches it
  std::string target;
  std::string sha256;
  std::uint64_t size = 0;
  // Before the first change of this item by the installations of this
  // name: absent, present with `beforeType` and raw `beforeData` (a value),
  // present with the file's bytes, or present without data (a folder, a
  // file its write point could not read), or not taken.
  platform::Before before = platform::Before::NotTaken;
  platform::RegType beforeType = platform::RegType::None;
  std::string beforeData;
  bool operator==(const RecordedChange&) const = default;
};

// What the installation was asked to do.
struct RecordedPlan {
  int environment = -1;          // as ENV
  std::string environmentName;   // "GstarCAD"
  std::string release;           // as /RELEASE ("2024", "V24")
  std::string cadFolder;         // Windows path, trailing backslash
  std::string targetFolder;      // the product folder, trailing backslash
  std::string owner;
  bool reinstallAll = false;
  bool toolkit = false;
  bool extender = false;
  bool vozeRureru = false;
  bool rad2Evo = false;
  bool dudodiz = false;
  bool operator==(const RecordedPlan&) const = default;
};

struct InstallationRecord {
  int format = kRecordFormat;
  std::string programVersion;
  std::string name;              // the uninstall entry name
  RecordedPlan plan;
  // How the last run of this name ended: "installed", "cancelled",
  // "failed", "aborted", with its message (the last box's text or the
  // error that ended it); the folder copies cut short by a stop request.
  std::string result;
  std::string message;
  std::vector<std::string> cutShort;
  std::string writtenAt;         // local time, ISO 8601
  std::vector<RecordedChange> changes;
  bool operator==(const InstallationRecord&) const = default;
};

// The changes of a record one at a time, in order, as often as asked; with
// ChangeDetail::Names only what names an item is needed (`what`, the
// registry item, `hostPath`, `windowsPath`), with Whole everything.
enum class ChangeDetail { Names, Whole };
using ChangeVisit = std::function<void(const RecordedChange&)>;
using ChangeSource = std::function<void(ChangeDetail, const ChangeVisit&)>;
// The changes `record` holds (it must outlive the source).
ChangeSource ChangesOfRecord(const InstallationRecord& record);

// The records of the machine's prefix: their names as the records hold
// them, sorted without regard to case. Files that do not parse are listed
// by the name their file gives.
std::vector<std::string> RecordedInstallations(platform::Machine& machine);
// The record of `name` (without regard to case); nullopt when there is
// none. RecordError when it cannot be read or does not parse.
std::optional<InstallationRecord> ReadRecord(platform::Machine& machine, std::string_view name);
// Writes (replaces) the record of record.name atomically. RecordError when
// it cannot be written.
void WriteRecord(platform::Machine& machine, const InstallationRecord& record);
// The same for `head` (all but its changes) with `changes`, written into
// the temporary file piece by piece as they come.
void WriteRecord(platform::Machine& machine, const InstallationRecord& head, const ChangeSource& changes);

// Writes the record of a run: `head` (all but its changes) with the changes
// of `recording` (as ChangesOf gives them), folded into `earlier`, the
// record of the same name, when there is one (as MergeEarlier folds them).
// The bytes are those WriteRecord writes for that record, but it is never
// built: the journal is read twice (which of its entries become changes,
// then each of them as it is written), and what is kept meanwhile is a few
// bytes per journal entry, the folders' names, and `earlier`, read whole.
// RecordError when it cannot be written.
void WriteRunRecord(platform::Machine& machine, const InstallationRecord& head,
                    const platform::ChangeRecording& recording, const InstallationRecord* earlier);
// The file that holds (or would hold) the record of `name`.
std::string RecordPath(platform::Machine& machine, std::string_view name);

// Folds an earlier record of the same name into `record`: each item's
// before-image becomes the earlier one (the first), and the earlier
// changes of items the new run did not touch are kept ahead of the new
// ones, so that the record undoes both installations.
void MergeEarlier(InstallationRecord& record, const InstallationRecord& earlier);

// Builds the changes of a record from a recording that kept before-images:
// log records are left out; a file or value changed several times is one
// entry (where it was first changed, with the first before-image and
// what was written last); a file or folder the run made and removed again
// leaves no entry, nor does anything it held.
std::vector<RecordedChange> ChangesOf(const platform::ChangeRecording& recording);

// Which installation a /VERIFY or /UNINSTALL means.
struct Selection {
  enum class Status {
    Found,     // `name`
    NotFound,  // none of that name, or none at all
    Several,   // no name given and several installations: `candidates`
  };
  Status status = Status::NotFound;
  std::string name;
  // No record but an uninstall entry of the product (an installation made
  // before records were kept): known only from its Uninstall.dat.
  bool legacy = false;
  std::vector<std::string> candidates;
};

// The installations on the machine: every record and every uninstall entry
// of the product ("Tervo_K V17 ..."), each name once (a record's spelling
// first), sorted without regard to case.
std::vector<std::string> Installations(platform::Machine& machine);

// `given`: the NAME of /VERIFY=NAME or /UNINSTALL=NAME; else `planned`,
// the name ENV and /RELEASE give; else the one installation on the
// machine, or Several.
Selection SelectInstallation(platform::Machine& machine, std::optional<std::string_view> given,
                             std::optional<std::string_view> planned = std::nullopt);

// The product folder of a legacy installation, from its uninstall entry's
// UninstallString (the folder of Uninstall.exe, trailing backslash);
// nullopt when the entry has none.
std::optional<std::string> LegacyProductFolder(platform::Machine& machine, std::string_view name);

}  // namespace tvk::lifecycle
