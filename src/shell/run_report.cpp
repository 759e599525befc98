/*
 * Turns the result of a run into a JSON document and puts it in the file the user named. Before
 * the run, Check validates the name and remembers the resolved path only if nothing speaks against
 * it; that stored path is what later marks a report as wanted. When the run ends, Finish adds exit
 * code and duration, has ReportDocument build the text and passes it to Write, which swaps the
 * file in as a whole. A failed write can change the exit code of the run.
 */
#include "shell/run_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/files/fd.h"
#include "platform/files/files.h"
#include "resources/strings/unattended.h"
#include "shell/unattended.h"
#include "shell/unattended_log.h"
#include "support/state.h"
#include "support/text_format.h"

namespace tvk {
namespace fs = std::filesystem;
namespace {

// Written into each document and compared by IsPreviousReport, so changing it would make Check
// refuse the reports already on disk.
constexpr std::string_view kSchemaName = "tervok-report";
constexpr std::string_view kProgramName = "tervok-setup";

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Makes an unknown text a JSON null, so that a reader need not treat an empty string as a special
// case.
QJsonValue TextOrNull(std::string_view text) { return text.empty() ? QJsonValue() : QJsonValue(Utf8(text)); }

QJsonArray Texts(const std::vector<std::string>& texts) {
  QJsonArray array;
  for (const std::string& text : texts) array.append(Utf8(text));
  return array;
}

std::string_view TypeName(platform::RegType type) {
  switch (type) {
    case platform::RegType::Sz: return "REG_SZ";
    case platform::RegType::ExpandSz: return "REG_EXPAND_SZ";
    case platform::RegType::Binary: return "REG_BINARY";
    case platform::RegType::Dword: return "REG_DWORD";
    case platform::RegType::MultiSz: return "REG_MULTI_SZ";
    case platform::RegType::Qword: return "REG_QWORD";
    case platform::RegType::None: break;
  }
  // Reached for None and for a value outside the listed ones. The switch has no default, so a
  // compiler that checks enum switches can point out a type added later.
  return "REG_NONE";
}

// A value's data as the journal keeps it: text for the string types, a
// number for a DWORD; other types carry none.
QJsonValue DataOf(const WrittenValue& v) {
  if (v.type == platform::RegType::Sz || v.type == platform::RegType::ExpandSz) return Utf8(v.text);
  // QJsonValue has no constructor for unsigned integers, so the cast picks the 64-bit one, which
  // holds the full DWORD range.
  if (v.type == platform::RegType::Dword) return static_cast<qint64>(v.number);
  return QJsonValue();
}

QJsonObject EnvironmentOf(const RunReport& report) {
  // An empty object is the sign for "no environment", which ReportDocument turns into null; 0 is a
  // real environment number.
  if (report.environment < 0) return {};
  return {{"number", report.environment}, {"name", Utf8(report.environmentName)}};
}

// Device and inode together identify a file on a running system; an inode number alone can occur
// on several file systems.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the open file holds a report of ours (of any schema version).
bool IsPreviousReport(int fd, off_t size) {
  // A report is small; anything larger is not one.
  if (size > (64 << 20)) return false;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!platform::ReadAllAt(fd, bytes)) return false;
  // fromRawData does not copy, so `bytes` has to stay alive and unchanged while the document is
  // parsed. Text that is not JSON gives a document that is no object, and the file then counts as
  // foreign.
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return doc.isObject() && doc.object().value("schema").toString() == Utf8(kSchemaName);
}

// The system's own text of a failure, as the installer words it.
std::string Why(int error, const fs::path& path) {
  return platform::ErrnoMessage(error, path);
}

}  // namespace

std::string_view ResultOf(int exitCode, std::string_view mode) {
  // Verify has its own table because the same codes mean other things there: kExitInstalled reads
  // "whole" instead of "installed". A code without a word in the table in use comes out as
  // "failed", for example kExitDiffers outside verify.
  if (mode == "verify") {
    switch (exitCode) {
      case kExitInstalled: return "whole";
      case kExitBadCommandLine: return "refused";
      case kExitNotReady: return "notReady";
      case kExitDiffers: return "differs";
      case kExitNoInstallation: return "notFound";
      default: return "failed";
    }
  }
  switch (exitCode) {
    case kExitInstalled: return mode == "uninstall" ? "uninstalled" : "installed";
    case kExitNoInstallation: return "notFound";
    case kExitBadCommandLine: return "refused";
    case kExitCancelled: return "cancelled";
    case kExitNotReady: return "notReady";
    case kExitFailed: return "failed";
    case kExitAborted: return "aborted";
    default: return "failed";
  }
}

// Inserts the same top-level keys for every run and uses null where one does not apply, so readers
// can rely on the keys being present. QJsonObject sorts its keys, so the order of the inserts does
// not show in the file.
std::string ReportDocument(const RunReport& report) {
  QJsonObject root;
  root.insert("schema", Utf8(kSchemaName));
  root.insert("schemaVersion", kReportSchemaVersion);
  root.insert("program", QJsonObject{{"name", Utf8(kProgramName)}, {"version", Utf8(ProductRelease)}});
  root.insert("mode", Utf8(report.mode));
  const QJsonObject environment = EnvironmentOf(report);
  root.insert("environment", environment.isEmpty() ? QJsonValue() : QJsonValue(environment));
  // The two parts are independent: a /RELEASE text that matched no button gives a null "button",
  // and a button chosen without that text gives a null "given". Only when both are missing is the
  // whole entry null.
  if (report.releaseGiven || !report.releaseButton.empty()) {
    root.insert("release", QJsonObject{{"given", report.releaseGiven ? QJsonValue(Utf8(*report.releaseGiven)) : QJsonValue()},
                                       {"button", TextOrNull(report.releaseButton)}});
  } else {
    root.insert("release", QJsonValue());
  }
  root.insert("targetFolder", TextOrNull(report.target));
  root.insert("outcome", QJsonObject{{"result", Utf8(ResultOf(report.exitCode, report.mode))},
                                     {"exitCode", report.exitCode},
                                     {"message", Utf8(report.message)}});
  root.insert("startedAt", Utf8(LogTimestamp(report.started)));
  root.insert("durationMs", static_cast<qint64>(report.duration.count()));

  QJsonArray installed, values;
  QJsonValue shortcut;
  std::vector<std::string> written, backups;
  // Without a record the lists below are written as empty arrays and the shortcut as null.
  if (report.record) {
    const RunRecord& record = *report.record;
    for (const LoggedFile& f : record.installed) installed.append(QJsonObject{{"kind", f.kind}, {"path", Utf8(f.path)}});
    for (const WrittenValue& v : record.values) {
      values.append(QJsonObject{{"root", Utf8(platform::RootName(v.root))},
                                {"key", Utf8(v.key)},
                                {"name", Utf8(v.name)},
                                {"type", Utf8(TypeName(v.type))},
                                {"data", DataOf(v)}});
    }
    written = record.writtenFiles;
    backups = record.backups;
    shortcut = TextOrNull(record.shortcut);
  }
  root.insert("filesInstalled", installed);
  root.insert("filesWritten", Texts(written));
  root.insert("backups", Texts(backups));
  root.insert("registryValues", values);
  root.insert("shortcut", shortcut);
  QJsonArray left;
  for (const LeftAsIs& l : report.leftAsIs) {
    left.append(QJsonObject{{"what", Utf8(l.what)}, {"item", Utf8(l.item)}, {"reason", Utf8(l.reason)}});
  }
  root.insert("leftAsIs", left);
  // An uninstall that took nothing back gives an empty array, which stays distinct from the null
  // of the other modes.
  if (report.mode == "uninstall") {
    QJsonArray undone;
    for (const Undone& u : report.undone) undone.append(QJsonObject{{"what", Utf8(u.what)}, {"item", Utf8(u.item)}});
    root.insert("undone", undone);
  } else {
    root.insert("undone", QJsonValue());
  }
  root.insert("log", report.log ? QJsonValue(Utf8(*report.log)) : QJsonValue());
  root.insert("installation", report.installation ? QJsonValue(Utf8(*report.installation)) : QJsonValue());
  QJsonValue differences;
  // An empty list here means a comparison that found nothing; null means there was none to report.
  if (report.differences) {
    QJsonArray list;
    for (const lifecycle::Difference& d : *report.differences) {
      list.append(QJsonObject{{"what", Utf8(d.what)}, {"item", Utf8(d.item)}, {"reason", Utf8(d.reason)}});
    }
    differences = list;
  }
  root.insert("differences", differences);
  const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string ReportFile::Check(std::string_view given, const fs::path& prefixDir) {
  if (given.empty()) return std::string(text::kErrReportEmpty);
  // Messages quote the name as the user typed it, while the file work uses the absolute, resolved
  // path.
  shown_ = std::string(given);
  std::error_code ec;
  fs::path path = fs::absolute(fs::path(shown_), ec);
  if (ec) return FormatText(text::kErrReportWrite, {shown_, Why(ec.value(), shown_)});
  if (NamesRegistryFile(path, prefixDir)) return FormatText(text::kErrReportIsHive, {shown_});
  // The report replaces the name itself: a link is followed to the file it
  // names, whose folder then receives the new file.
  path = ResolvedPath(path);
  struct stat st{};
  // lstat does not follow links, so a link still standing at the resolved name fails the
  // regular-file test.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return FormatText(text::kErrReportNotFile, {shown_});
    // An empty file holds nothing to lose and is accepted without being opened.
    if (st.st_size > 0) {
      // O_NONBLOCK keeps the open from hanging if the name has meanwhile become a pipe, and
      // O_NOFOLLOW makes it fail on a link.
      platform::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
      if (fd.get() < 0) return FormatText(text::kErrReportWrite, {shown_, Why(errno, path)});
      struct stat opened{};
      // The name may have come to mean another file between lstat and open, so the opened file
      // must be the one examined before. Its size is also taken from the open descriptor.
      if (::fstat(fd.get(), &opened) != 0 || !SameFile(st, opened) || !S_ISREG(opened.st_mode) ||
          !IsPreviousReport(fd.get(), opened.st_size)) {
        return FormatText(text::kErrReportNotOurs, {shown_});
      }
    }
  } else if (errno != ENOENT) {
    return FormatText(text::kErrReportWrite, {shown_, Why(errno, path)});
  }
  const fs::path folder = path.parent_path();
  struct stat folderSt{};
  if (::stat(folder.c_str(), &folderSt) != 0) {
    // Named as the report's path, so a missing folder reads as a missing path.
    return FormatText(text::kErrReportFolder, {folder.string(), Why(errno, path)});
  }
  if (!S_ISDIR(folderSt.st_mode)) return FormatText(text::kErrReportFolder, {folder.string(), Why(ENOTDIR, folder)});
  // Creating the temporary file and renaming it need write and search permission on the folder;
  // the permissions of an existing report play no part.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return FormatText(text::kErrReportFolder, {folder.string(), Why(errno, folder)});
  }
  // Set as the very last step, so after any refusal on a fresh object named() stays false and
  // Finish writes nothing.
  path_ = path;
  return "";
}

std::string ReportFile::Write(std::string_view document) const {
  const fs::path folder = path_.parent_path();
  // Must be in the target's own folder, since rename works only within one file system. For
  // report.json and process 4321 the name is .report.json.tmp-4321.
  const fs::path temp = folder / ("." + path_.filename().string() + ".tmp-" + std::to_string(::getpid()));
  // Takes the error by value: the caller's errno is read before unlink runs, which could overwrite
  // it.
  const auto failed = [&](int error) {
    ::unlink(temp.c_str());
    return FormatText(text::kErrReportWrite, {shown_, Why(error, path_)});
  };
  platform::Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() < 0) return FormatText(text::kErrReportWrite, {shown_, Why(errno, path_)});
  if (const int error = platform::WriteAll(fd.get(), document); error != 0) return failed(error);
  // The data has to reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  if (::fsync(fd.get()) != 0) return failed(errno);
  // Closing is checked too, because some file systems report a write error only then.
  if (const int error = fd.Close(); error != 0) return failed(error);
  if (::rename(temp.c_str(), path_.c_str()) != 0) return failed(errno);
  platform::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The result is ignored on purpose of the order: the new report is already in place, so a folder
  // that cannot be synced does not make the write a failure.
  if (dir.get() >= 0) ::fsync(dir.get());
  return "";
}

int ReportFile::Finish(RunReport& report, int exitCode, std::ostream& err) const {
  if (!named()) return exitCode;
  // Has to be set before ReportDocument runs, which derives the result word from it.
  report.exitCode = exitCode;
  report.duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - report.started);
  const std::string failed = Write(ReportDocument(report));
  if (failed.empty()) return exitCode;
  err << text::kProgramPrefix << failed << "\n";
  err.flush();
  // Only a success is turned into a failure; any other code already tells why the run ended and is
  // kept.
  return exitCode == kExitInstalled ? kExitFailed : exitCode;
}

}  // namespace tvk
