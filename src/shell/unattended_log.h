// The log of a run (/LOG=FILE): UTF-8 text, one entry per line, written
// through at once so that the file is complete up to the last step even
// when the run ends unexpectedly. Without a file the entries are dropped.
//
// Each line of an entry begins with the time it was written, local time in
// ISO 8601 with milliseconds and the offset from UTC, then a space:
// "2026-12-17T14:03:27.512+01:00 Strona 0 ...". An entry of several lines
// gives each of them the same time.
//
// The first line of every log this program writes is text::kLogHeader,
// alone and without a time; it is how a file is known to be a previous
// log (of this version or an earlier one, which wrote no times), the only
// kind of existing file a run replaces.
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace tvk {

class UnattendedLog {
 public:
  UnattendedLog() = default;
  ~UnattendedLog();
  UnattendedLog(const UnattendedLog&) = delete;
  UnattendedLog& operator=(const UnattendedLog&) = delete;

  // Creates (replaces) the log file at a host path, without the checks of
  // OpenRunLog and without a header; false when it cannot.
  bool Open(const std::string& hostPath);
  bool open() const { return fd_ >= 0; }
  // One entry, each of its lines after the time; a '\r' in it (the
  // program's line break) becomes a line break. A failed write is
  // remembered (see Close) and ends the writing.
  void Line(std::string_view text);

  // Ends the log and returns the run's exit code: when a write failed (or
  // the closing did), that is said on `err` and an exit code 0 becomes 4,
  // since the run's record is lost. Any other code stays.
  int Close(int exitCode, std::ostream& err);

 private:
  friend std::string OpenRunLog(UnattendedLog&, std::string_view, const std::filesystem::path&);
  void Adopt(int fd, std::string name);
  void Failed(int error);
  // Writes `bytes` as they are.
  void Write(std::string_view bytes);

  int fd_ = -1;
  std::string name_;  // as given, for the report of a failure
  int error_ = 0;     // errno of the first failed write
};

// Opens the /LOG file `given` (relative to the working folder) for a run on
// the machine prefix `prefixDir`, before anything else of the run happens,
// and writes its header. Returns "" when it is open, else the reason it is
// refused (the run then ends with exit code 1 and nothing is touched):
// - an empty name;
// - a registry file of the prefix (system.reg, user.reg, userdef.reg),
//   whatever path names it: through links, `..`, another spelling of its
//   case, or another hard link to it;
// - an existing regular file that is neither empty nor a previous log;
// - a folder, a pipe without a reader, a file that cannot be opened.
// Other files (a terminal, /dev/null, a pipe being read) are written to as
// they are; the open never blocks.
std::string OpenRunLog(UnattendedLog& log, std::string_view given, const std::filesystem::path& prefixDir);

// The path with its links followed (a last one whose target does not
// exist too) and `..` taken back.
std::filesystem::path ResolvedPath(std::filesystem::path path);
// Whether the path names a registry file of the prefix `prefixDir`
// (system.reg, user.reg, userdef.reg), existing or to be: the same file
// through links, `..` or another hard link, or a file of the prefix's
// folder whose name is a hive's in any case (a folder that ignores case
// would make it that hive).
bool NamesRegistryFile(const std::filesystem::path& path, const std::filesystem::path& prefixDir);

// The program's text with '\r' shown as line breaks.
std::string WithLineBreaks(std::string_view text);

// The time as a log line begins with it: local time, ISO 8601 with
// milliseconds and the offset from UTC ("2026-12-17T14:03:27.512+01:00").
std::string LogTimestamp(std::chrono::system_clock::time_point when);

}  // namespace tvk
