// What an unattended run installed and wrote, as the machine's change
// journal recorded it: the files of the installation log "Uninstall.dat",
// the other files and registry values the run wrote, the backup copy and
// the shortcut; written to the run's log and printed as a short report.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/change_journal.h"
#include "shell/unattended_log.h"
#include "support/state.h"
#include "support/uninstall_log.h"

namespace tvk {

// An installed file as the installation log records it (DecodeUninstallLog).
using LoggedFile = UninstallRecord;

// A registry value the run wrote and left in place, with its last data.
struct WrittenValue {
  platform::RegRoot root = platform::RegRoot::LocalMachine;
  std::string key;
  std::string name;  // empty: the key's default value
  platform::RegType type = platform::RegType::None;
  std::string text;          // REG_SZ and REG_EXPAND_SZ data
  std::int64_t number = 0;   // REG_DWORD data
};

struct RunRecord {
  std::string target;                     // the product folder
  std::vector<LoggedFile> installed;      // kinds 10 to 13, in the log's order
  std::vector<std::string> writtenFiles;  // Windows paths, sorted by host path
  std::vector<WrittenValue> values;       // sorted by "ROOT\key: name"
  std::vector<std::string> backups;       // backup copies made by the run
  std::string shortcut;
};

// Sorts what the run changed (the journal's entries of its run, in order)
// into installed files (the records it appended to the installation log),
// backup copies (the product folder renamed) and the other files and values
// written. What the run wrote and later removed is not listed; a value
// written more than once is listed once, with its last value.
// `shortcut` is the desktop shortcut the run made ("" when none).
RunRecord CollectRunRecord(std::string_view shortcut, const std::string& target,
                           std::span<const platform::Change> changes);
// The same from the changes of `recording`, read one at a time.
RunRecord CollectRunRecord(std::string_view shortcut, const std::string& target,
                           const platform::ChangeRecording& recording);

// The values as the log and the short report show them, in the record's
// order: "ROOT\key: name = value" ("@" for the default value, "dword:N",
// a string in quotes).
std::vector<std::string> ShownValues(const RunRecord& record);

void LogRunRecord(UnattendedLog& log, const RunRecord& record);
void PrintReport(std::ostream& out, const RunRecord& record, int exitCode,
                 std::string_view outcome, std::string_view logPath);

}  // namespace tvk
