// Undoing an installation: the changes it made, taken back in reverse
// order, each only where the machine still holds what the installation
// wrote. What the user or the CAD program changed since is left as it is
// and listed with the reason; what is already undone (a run stopped
// earlier) is recognised and passed over, so that an uninstall that was
// killed or stopped by a full disk finishes when it is run again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "support/run_context.h"

namespace tvk {

// One change of an installation, with what the machine held before it.
struct UndoItem {
  enum class Kind {
    File,    // `path`: put back its previous bytes, or removed when it was created
    Folder,  // `path`: created by the installation, removed when empty
    Value,   // `root`, `key`, `name`: put back, or removed when it was absent
    Key,     // `root`, `key`: created by the installation, removed when empty
    KeyTree  // `root`, `key`: removed with everything below it
  };
  Kind kind = Kind::File;
  // What the report calls the item ("file", "shortcut", "settingsFile",
  // "folder", "value", "key", "uninstallEntry", "productRecord").
  std::string what;
  std::string path;  // a file or folder: its Windows path
  platform::RegRoot root = platform::RegRoot::LocalMachine;
  std::string key;
  std::string name;
  // A file: the SHA-256 (hexadecimal) of what the installation left in it;
  // nullopt when it is not known (the file is removed whatever it holds).
  std::optional<std::string> writtenHash;
  // A value: what the installation left (nullopt: it removed the value).
  std::optional<platform::RegValueData> writtenValue;
  // A file the installation removed: it comes back with `beforeBytes`
  // while nothing has taken its place.
  bool writtenAbsent = false;
  // What was there before: a file's bytes or a value (nullopt: absent).
  std::optional<std::string> beforeBytes;
  std::optional<platform::RegValueData> beforeValue;
};

// How an item is named in the log and the report: a Windows path, or
// "HKEY_...\key\name" ("HKEY_...\key" for a key).
std::string ItemText(const UndoItem& item);

// Why an item was left as it is.
inline constexpr std::string_view kReasonChangedSince = "changedSince";  // changed after the installation
inline constexpr std::string_view kReasonNotEmpty = "notEmpty";  // a folder or key holds what others put there
inline constexpr std::string_view kReasonNotRecorded = "notRecorded";  // what the installation did is not known
inline constexpr std::string_view kReasonInUse = "inUse";  // another installation still uses it
inline constexpr std::string_view kReasonBackupKept = "backupKept";  // a backup copy the run made of what was there

struct UndoneEntry {
  std::string what;
  std::string item;
  bool operator==(const UndoneEntry&) const = default;
};

struct LeftEntry {
  std::string what;
  std::string item;
  std::string reason;  // "changedSince", "notEmpty", "notRecorded"
  bool operator==(const LeftEntry&) const = default;
};

// The Polish words of a reason (kReason...).
std::string_view LeftReasonText(std::string_view reason);
// The log line of an item left as it is.
std::string LeftLogLine(const LeftEntry& left);

enum class UndoResult {
  Undone,   // every item undone, already undone or left as it is
  Failed,   // an error stopped it; `message` says which
  Aborted,  // the stop token stopped it between two items
};

struct UndoOutcome {
  UndoResult result = UndoResult::Undone;
  std::string message;
  std::vector<UndoneEntry> undone;
  std::vector<LeftEntry> leftAsIs;
};

// Undoes `items` in the order given (the caller puts them in reverse order
// of the changes), reporting each to the context's progress receiver and
// its log. Reads the stop token before each item. An error of the file
// layer or the registry stops it with UndoResult::Failed.
UndoOutcome UndoItems(const std::vector<UndoItem>& items, RunContext& ctx);

}  // namespace tvk
