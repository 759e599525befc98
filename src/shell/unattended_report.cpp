#include "shell/unattended_report.h"

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/text/codepage.h"
#include "platform/files/files.h"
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

using platform::Change;
using platform::ChangeKind;

const std::string& KeyOf(const std::string& entry) { return entry; }
template <typename Value>
const std::string& KeyOf(const std::pair<const std::string, Value>& entry) { return entry.first; }

// Drops `path` and everything below it (`separator` between names) from a
// sorted set or map.
template <typename Sorted>
void EraseTree(Sorted& entries, const std::string& path, std::string_view separator) {
  entries.erase(path);
  const std::string below = path + std::string(separator);
  const auto first = entries.lower_bound(below);
  auto last = first;
  while (last != entries.end() && KeyOf(*last).starts_with(below)) ++last;
  entries.erase(first, last);
}

// The host paths of the files the run wrote that are still where it wrote
// them (a removed folder takes its files along, a renamed one moves them),
// and the folders it renamed into backup copies of the product folder.
struct WrittenFiles {
  std::set<std::string> files;  // sorted as the report lists them
  std::set<std::string> backupHosts;
};

// Moves the entries at `from` and below it to `to`; false when there were none.
bool MoveTree(std::set<std::string>& files, const std::string& from, const std::string& to) {
  std::vector<std::string> moved;
  if (files.erase(from) != 0) moved.push_back(to);
  const std::string below = from + "/";
  for (auto it = files.lower_bound(below); it != files.end() && it->starts_with(below);) {
    moved.push_back(to + it->substr(from.size()));
    it = files.erase(it);
  }
  files.insert(moved.begin(), moved.end());
  return !moved.empty();
}

// The changes of a run one at a time, as often as asked.
using ChangeWalk = std::function<void(const std::function<void(const Change&)>&)>;

WrittenFiles FilesLeft(const ChangeWalk& changes, const std::string& productHost) {
  WrittenFiles left;
  changes([&](const Change& c) {
    if (c.kind == ChangeKind::FileWritten) {
      left.files.insert(c.path);
    } else if (c.kind == ChangeKind::Removed) {
      EraseTree(left.files, c.path, "/");
    } else if (c.kind == ChangeKind::Moved) {
      const bool movedWritten = MoveTree(left.files, c.path, c.target);
      // A backup copy is named as such; any other renamed entry counts as
      // written where it is now.
      if (!BackupFolderOf(c.target + "/", productHost).empty()) {
        left.backupHosts.insert(c.target);
      } else if (!movedWritten) {
        left.files.insert(c.target);
      }
    }
  });
  return left;
}

std::string ShownValue(const WrittenValue& v) {
  if (v.type == platform::RegType::Sz || v.type == platform::RegType::ExpandSz) return "\"" + v.text + "\"";
  if (v.type == platform::RegType::Dword) return "dword:" + std::to_string(v.number);
  return "(" + std::to_string(static_cast<unsigned>(v.type)) + ")";
}

std::string ShownName(const WrittenValue& v) {
  return std::string(platform::RootName(v.root)) + "\\" + v.key + ": " + (v.name.empty() ? "@" : v.name);
}

// Each value the run wrote and did not remove again, with its last data,
// sorted by "ROOT\key: name".
std::vector<WrittenValue> ValuesLeft(const ChangeWalk& changes) {
  std::map<std::string, WrittenValue> values;
  changes([&](const Change& c) {
    const std::string key = std::string(platform::RootName(c.root)) + "\\" + c.path;
    if (c.kind == ChangeKind::ValueWritten) {
      values[key + ": " + (c.name.empty() ? "@" : c.name)] = {c.root, c.path, c.name, c.type, c.text, c.number};
    } else if (c.kind == ChangeKind::ValueDeleted) {
      values.erase(key + ": " + (c.name.empty() ? "@" : c.name));
    } else if (c.kind == ChangeKind::KeyDeleted) {
      EraseTree(values, key, ": ");
      EraseTree(values, key, "\\");
    }
  });
  std::vector<WrittenValue> left;
  left.reserve(values.size());
  for (auto& entry : values) left.push_back(std::move(entry.second));
  return left;
}

RunRecord Collect(std::string_view shortcut, const std::string& target, const ChangeWalk& changes) {
  RunRecord record;
  record.target = target;
  std::string productHost = HostOf(target);
  while (productHost.size() > 1 && productHost.back() == '/') productHost.pop_back();
  WrittenFiles left = FilesLeft(changes, productHost);
  // The installed files are listed as such, not among the files written.
  changes([&](const Change& c) {
    if (c.kind != ChangeKind::LogRecord || c.number < kLogFile10 || c.number > kLogFile13) return;
    record.installed.push_back({static_cast<int>(c.number), c.text});
    left.files.erase(HostOf(c.text));
  });
  std::set<std::string> backups;
  for (const std::string& host : left.backupHosts) backups.insert(WindowsOrHost(host));
  for (const std::string& path : left.files) {
    // Files in a backup copy are named by the copy's folder alone.
    if (std::string backup = BackupFolderOf(path, productHost); !backup.empty()) {
      backups.insert(WindowsOrHost(backup));
      continue;
    }
    record.writtenFiles.push_back(WindowsOrHost(path));
  }
  record.backups.assign(backups.begin(), backups.end());
  record.values = ValuesLeft(changes);
  record.shortcut = std::string(shortcut);
  return record;
}

}  // namespace

RunRecord CollectRunRecord(std::string_view shortcut, const std::string& target,
                           std::span<const platform::Change> changes) {
  return Collect(shortcut, target, [&](const std::function<void(const Change&)>& visit) {
    for (const Change& c : changes) visit(c);
  });
}

RunRecord CollectRunRecord(std::string_view shortcut, const std::string& target,
                           const platform::ChangeRecording& recording) {
  // The journal is read entry by entry, each time it is gone through: a
  // copy of all its entries would be the largest thing a run keeps.
  return Collect(shortcut, target, [&](const std::function<void(const Change&)>& visit) { recording.ForEach(visit); });
}

std::vector<std::string> ShownValues(const RunRecord& record) {
  std::vector<std::string> shown;
  shown.reserve(record.values.size());
  for (const WrittenValue& v : record.values) shown.push_back(ShownName(v) + " = " + ShownValue(v));
  return shown;
}

// Paths and values are shown with their control characters escaped: a
// value is never a line of its own (the registry keeps it as written).
void LogRunRecord(UnattendedLog& log, const RunRecord& record) {
  for (const std::string& backup : record.backups) {
    log.Line(FormatText(text::kLogBackupFolder, {EscapeControls(backup)}));
  }
  for (const LoggedFile& f : record.installed) {
    log.Line(FormatText(text::kLogInstalledFile, {std::to_string(f.kind), EscapeControls(f.path)}));
  }
  for (const std::string& f : record.writtenFiles) log.Line(FormatText(text::kLogWrittenFile, {EscapeControls(f)}));
  for (const std::string& v : ShownValues(record)) log.Line(FormatText(text::kLogWrittenValue, {EscapeControls(v)}));
}

void PrintReport(std::ostream& out, const RunRecord& record, int exitCode,
                 std::string_view outcome, std::string_view logPath) {
  out << FormatText(text::kReportTarget, {EscapeControls(record.target)}) << "\n"
      << FormatText(text::kReportInstalled, {std::to_string(record.installed.size())}) << "\n"
      << FormatText(text::kReportValues, {std::to_string(record.values.size())}) << "\n";
  for (const std::string& v : ShownValues(record)) out << "  " << EscapeControls(v) << "\n";
  out << FormatText(text::kReportFiles, {std::to_string(record.writtenFiles.size())}) << "\n";
  for (const std::string& f : record.writtenFiles) out << "  " << EscapeControls(f) << "\n";
  out << FormatText(text::kReportShortcut, {EscapeControls(record.shortcut)}) << "\n";
  if (!logPath.empty()) out << FormatText(text::kReportLog, {EscapeControls(logPath)}) << "\n";
  out << FormatText(text::kReportExit, {std::to_string(exitCode), outcome}) << "\n";
}

}  // namespace tvk
