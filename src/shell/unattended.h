// The unattended run (/SILENT, /VERYSILENT): the wizard's own handlers are
// driven page by page exactly as a user clicking Next would; this front end
// only plays the clicks and answers the questions. The exit code tells
// where the wizard ended.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/prefix/machine.h"
#include "shell/command_line.h"
#include "shell/run_report.h"
#include "shell/tfmain.h"
#include "shell/unattended_log.h"
#include "shell/unattended_view.h"

namespace tvk {

enum ExitCode : int {
  kExitInstalled = 0,       // the finish page was reached
  kExitBadCommandLine = 1,  // bad command line, or the machine prefix cannot be used
  kExitCancelled = 2,       // cancelled before the installation (/BACKUP=CANCEL)
  kExitNotReady = 3,        // the wizard could not get ready to install
  kExitFailed = 4,          // the installation failed
  kExitAborted = 5,         // the installation was aborted (SIGINT, SIGTERM)
  kExitDiffers = 6,         // /VERIFY: the installation differs from its record
  kExitNoInstallation = 7,  // /VERIFY, /UNINSTALL: no such installation, or none at all
};

struct UnattendedRun {
  CommandLine line;
  std::vector<std::string> args;      // as given, for the log
  std::filesystem::path programFolder;  // host folder of the program file
  std::ostream* out = nullptr;        // the short report
  std::ostream* err = nullptr;        // message boxes, errors, progress
  // The progress window of /SILENT, when there is a display; without it the
  // progress goes to `err` as lines.
  UnattendedView* view = nullptr;
  // The CAD programs the wizard offers (ENV names one of them).
  std::span<const CadProgram> programs = CadPrograms();
};

// Opens the /LOG file of the command line, when it names one. The one place
// where the log is opened, for the unattended run and the wizard window
// alike. False (after telling `err` why) when the file cannot be used.
bool OpenCommandLineLog(const CommandLine& line, UnattendedLog& log, std::ostream& err);

// The arguments as the log gives them: each after a space, its control
// characters escaped.
std::string JoinedArguments(const std::vector<std::string>& args);

// Keeps a view on a wizard for as long as this object lives.
class ViewAttachment {
 public:
  ViewAttachment(UnattendedView* view, TfMain& main);
  ~ViewAttachment();
  ViewAttachment(const ViewAttachment&) = delete;
  ViewAttachment& operator=(const ViewAttachment&) = delete;

 private:
  UnattendedView* view_;
};

// Where a run's end goes: its log, its report and standard error.
struct RunEnd {
  UnattendedLog& log;
  const ReportFile& reportFile;
  RunReport& report;
  std::ostream& err;
};
// Ends a run with `code` and its outcome `shown`: the log's outcome line,
// standard error unless it is 0, the report's message and file. Returns
// the exit code (0 becomes 4 when the log or report could not be written).
int FinishRun(const RunEnd& end, int code, const std::string& shown);

// Opens the current machine prefix (WINEPREFIX or the embedded sandbox,
// created on first use) for a run and makes it the current machine; both
// hives are read, so that one that does not parse stops the run before
// anything is written. nullptr when it cannot be used, `problem` saying why.
// With `rehearse`, nothing is created and the machine is rehearsed
// (Machine::Rehearse): its changes go into an overlay.
// A rehearsal of a prefix that is not there yet rehearses on a prefix made
// from the template in a private temporary folder (as the installation
// would make it), which goes when the program ends; the prefix's place is
// left as it was.
std::shared_ptr<platform::Machine> OpenRunMachine(std::string& problem, bool rehearse = false);

// Whether the prefix `dir` is there: a folder with something in it. A run
// that only reads or undoes does not make one that is not.
bool PrefixThere(const std::filesystem::path& dir);

// Runs the installation on the current machine prefix (WINEPREFIX or the
// embedded sandbox) and returns the exit code.
int RunUnattended(const UnattendedRun& run);

// For a window started with an environment and /RELEASE: passes the
// environment page and clicks the release button, so that the window opens
// on the release page with that choice made. Stops earlier where the wizard
// needs the user (warning page, a release that cannot be chosen).
void PreselectRelease(TfMain& main, std::string_view release);

}  // namespace tvk
