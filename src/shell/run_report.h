// The run's report for programs (/REPORT=FILE): one JSON document that
// says what a run of tervok-setup was asked to do, how it ended and what it
// wrote, in the layout that resources/schema/report.schema.json describes.
// The Polish log and the short printed report are for a person; this is
// for a rollout tool, which must never read a half-written document: the
// file is replaced as a whole, or left as it was.
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lifecycle/verify.h"
#include "shell/unattended_report.h"

namespace tvk {

inline constexpr int kReportSchemaVersion = 1;

// Something the run would otherwise have done and left as it was.
struct LeftAsIs {
  std::string what;    // "folderCopy"
  std::string item;    // what was left, as the log names it
  std::string reason;  // "abortRequested"
};

// Something an uninstall took back.
struct Undone {
  std::string what;  // "file", "value", "folder", "key", "shortcut", ...
  std::string item;  // its Windows path or registry path
};

struct RunReport {
  std::string mode = "install";
  int environment = -1;  // -1: none that exists
  std::string environmentName;  // the CAD program's name, as the pages give it
  std::optional<std::string> releaseGiven;  // the /RELEASE text
  std::string releaseButton;  // empty: no button for it (or none chosen)
  std::string target;         // empty: not known yet
  int exitCode = 0;
  std::string message;        // the outcome as the log gives it
  std::chrono::system_clock::time_point started;
  std::chrono::milliseconds duration{0};
  std::optional<RunRecord> record;  // what the run wrote, once it ran
  std::vector<LeftAsIs> leftAsIs;
  // What an uninstall took back; null in the document for other modes.
  std::vector<Undone> undone;
  std::optional<std::string> log;  // the /LOG file as given
  // /VERIFY, /UNINSTALL: the installation (its uninstall entry name);
  // /VERIFY: what differs from its record. Null in the document where they
  // do not apply.
  std::optional<std::string> installation;
  std::optional<std::vector<lifecycle::Difference>> differences;
};

// The result word of an exit code ("installed", "failed", ...); an
// uninstall's 0 is "uninstalled"; /VERIFY's words for its own codes
// ("whole", "differs", "notFound").
std::string_view ResultOf(int exitCode, std::string_view mode = "install");

// The document, UTF-8 JSON, indented, ending with a line break. Texts that
// are not valid UTF-8 carry U+FFFD where their bytes were not.
std::string ReportDocument(const RunReport& report);

// The report file named on the command line, checked before the run does
// anything and written when it ends.
class ReportFile {
 public:
  // Checks `given` (relative to the working folder now) for a run on the
  // machine prefix `prefixDir`. Returns "" when the report may be written
  // there, else the reason it is refused (the run then ends with exit code
  // 1, nothing touched):
  // - an empty name;
  // - a registry file of the prefix, whatever path names it;
  // - a folder or any other file that is not a regular file;
  // - an existing regular file that is neither empty nor an earlier report;
  // - a folder that does not exist or may not be written.
  std::string Check(std::string_view given, const std::filesystem::path& prefixDir);
  bool named() const { return !path_.empty(); }

  // Replaces the file with `document`: written beside it under a temporary
  // name, synced, renamed over it, the folder synced. Returns "" when done,
  // else what failed (the file is then as it was).
  std::string Write(std::string_view document) const;

  // Ends `report` with the run's exit code and writes it when a file is
  // named. Returns the exit code: one that would have been 0 becomes 4
  // when the report could not be written (said on `err`), since the run's
  // record is lost for whoever rolls it out.
  int Finish(RunReport& report, int exitCode, std::ostream& err) const;

 private:
  std::string shown_;
  std::filesystem::path path_;
};

}  // namespace tvk
