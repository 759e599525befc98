// What an unattended run installed and wrote: the files of the installation
// log "Uninstall.dat", the other files and registry values the run changed,
// the backup copy and the shortcut; written to the run's log and printed as
// a short report.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/unattended_changes.h"
#include "shell/unattended_log.h"
#include "support/state.h"
#include "support/uninstall_log.h"

namespace tvk {

// An installed file as the installation log records it (DecodeUninstallLog).
using LoggedFile = UninstallRecord;

struct RunRecord {
  std::string target;                     // the product folder
  std::vector<LoggedFile> installed;      // kinds 10 to 13
  std::vector<std::string> writtenFiles;  // Windows paths
  std::vector<std::string> writtenValues;
  std::vector<std::string> backups;       // backup copies made by the run
  std::string shortcut;
};

// Reads the log of the run (only when this run wrote it) and sorts the
// changes into installed files, backup copies and other written files.
RunRecord CollectRunRecord(const InstallerState& st, const std::string& target,
                           const ChangeSnapshot& before, const ChangeSnapshot& after);

void LogRunRecord(UnattendedLog& log, const RunRecord& record);
void PrintReport(std::ostream& out, const RunRecord& record, int exitCode,
                 std::string_view outcome, std::string_view logPath);

}  // namespace tvk
