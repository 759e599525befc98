#include "shell/unattended_report.h"

#include <map>
#include <optional>
#include <set>

#include "platform/codepage.h"
#include "platform/files.h"
#include "resources/strings/unattended.h"
#include "support/text_format.h"
#include "support/helpers.h"
#include "support/uninstall_log.h"

namespace tvk {
namespace {

std::string WindowsOrHost(const std::string& host) {
  return platform::WindowsPath(host).value_or(host);
}

std::string HostOf(std::string_view windowsPath) {
  try {
    return platform::HostPath(windowsPath).string();
  } catch (const std::exception&) {
    return std::string();
  }
}

// The folder of a backup copy when `host` lies in one: the product folder
// followed by one or more '_'.
std::string BackupFolderOf(const std::string& host, const std::string& productHost) {
  if (productHost.empty() || host.compare(0, productHost.size(), productHost) != 0) return "";
  std::size_t i = productHost.size();
  while (i < host.size() && host[i] == '_') ++i;
  if (i == productHost.size() || i >= host.size() || host[i] != '/') return "";
  return host.substr(0, i);
}

// "Uninstall.dat" holds each path in the ANSI code page, where a character
// the code page lacks became '?'. Such a record names the written file whose
// ANSI form it is; the report shows that file's real name.
class RealNames {
 public:
  explicit RealNames(const std::vector<std::string>& writtenHosts) {
    for (const std::string& host : writtenHosts) {
      const std::optional<std::string> windows = platform::WindowsPath(host);
      if (!windows) continue;
      const std::string ansiForm = platform::FromAnsi(platform::ToAnsi(*windows));
      if (ansiForm != *windows) byAnsiForm_.emplace(ansiForm, *windows);
    }
  }
  void Mend(LoggedFile& f) const {
    if (const auto it = byAnsiForm_.find(f.path); it != byAnsiForm_.end()) f.path = it->second;
  }

 private:
  std::map<std::string, std::string> byAnsiForm_;
};

}  // namespace

RunRecord CollectRunRecord(const InstallerState& st, const std::string& target,
                           const ChangeSnapshot& before, const ChangeSnapshot& after) {
  RunRecord record;
  record.target = target;
  const std::string logHost = HostOf(JoinPath(target, kUninstallLogName));
  const Changes changes = Compare(before, after);
  std::set<std::string> installedHosts;
  for (const std::string& path : changes.files) {
    if (path != logHost) continue;
    if (auto bytes = platform::ReadFileBytes(JoinPath(target, kUninstallLogName))) {
      const RealNames realNames(changes.files);
      for (LoggedFile f : DecodeUninstallLog(*bytes)) {
        if (f.kind < kLogFile10 || f.kind > kLogFile13) continue;
        realNames.Mend(f);
        record.installed.push_back(f);
        installedHosts.insert(HostOf(f.path));
      }
    }
  }
  std::string productHost = HostOf(target);
  while (productHost.size() > 1 && productHost.back() == '/') productHost.pop_back();
  std::set<std::string> backups;
  for (const std::string& path : changes.files) {
    if (installedHosts.count(path) != 0) continue;
    // Files moved into a backup copy are named by the copy's folder alone.
    if (std::string backup = BackupFolderOf(path, productHost); !backup.empty()) {
      backups.insert(WindowsOrHost(backup));
      continue;
    }
    record.writtenFiles.push_back(WindowsOrHost(path));
  }
  record.backups.assign(backups.begin(), backups.end());
  record.writtenValues = changes.values;
  record.shortcut = st.LnkName;
  return record;
}

void LogRunRecord(UnattendedLog& log, const RunRecord& record) {
  for (const std::string& backup : record.backups) {
    log.Line(FormatText(text::kLogBackupFolder, {backup}));
  }
  for (const LoggedFile& f : record.installed) {
    log.Line(FormatText(text::kLogInstalledFile, {std::to_string(f.kind), f.path}));
  }
  for (const std::string& f : record.writtenFiles) log.Line(FormatText(text::kLogWrittenFile, {f}));
  for (const std::string& v : record.writtenValues) log.Line(FormatText(text::kLogWrittenValue, {v}));
}

void PrintReport(std::ostream& out, const RunRecord& record, int exitCode,
                 std::string_view outcome, std::string_view logPath) {
  out << FormatText(text::kReportTarget, {record.target}) << "\n"
      << FormatText(text::kReportInstalled, {std::to_string(record.installed.size())}) << "\n"
      << FormatText(text::kReportValues, {std::to_string(record.writtenValues.size())}) << "\n";
  for (const std::string& v : record.writtenValues) out << "  " << v << "\n";
  out << FormatText(text::kReportFiles, {std::to_string(record.writtenFiles.size())}) << "\n";
  for (const std::string& f : record.writtenFiles) out << "  " << f << "\n";
  out << FormatText(text::kReportShortcut, {record.shortcut}) << "\n";
  if (!logPath.empty()) out << FormatText(text::kReportLog, {logPath}) << "\n";
  out << FormatText(text::kReportExit, {std::to_string(exitCode), outcome}) << "\n";
}

}  // namespace tvk
