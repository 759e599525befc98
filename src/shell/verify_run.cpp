/*
 * Compares one installation with what is known of it and turns the result into an exit code.
 * Execute opens the log, checks the report path, works out the planned name, and looks at the
 * prefix and its lock before opening the machine and selecting an installation. Check then
 * collects the differences and passes them to the log, the output and the report. Except when the
 * log cannot be opened, a run ends through Finish, which closes the log before it completes the
 * report.
 */
#include "shell/verify_run.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "lifecycle/record.h"
#include "lifecycle/verify.h"
#include "platform/prefix/install_lock.h"
#include "platform/prefix/machine.h"
#include "resources/strings/install.h"
#include "resources/strings/lifecycle.h"
#include "resources/strings/unattended.h"
#include "shell/run_report.h"
#include "shell/unattended_log.h"
#include "support/helpers.h"
#include "support/text_format.h"

namespace tvk {
namespace fs = std::filesystem;
namespace {

class VerifyRun {
 public:
  explicit VerifyRun(const UnattendedRun& run) : run_(run), err_(*run.err) {}
  int Execute();
  // An exception gets the code of an unusable prefix or record, so a script cannot mistake it for
  // a comparison that found differences.
  int Fail(const std::string& what) { return Finish(kExitBadCommandLine, EscapeControls(what, true)); }

 private:
  int Finish(int code, const std::string& message);
  std::optional<std::string> PlannedName();
  int Check(platform::Machine& machine, const lifecycle::Selection& selection);

  const UnattendedRun& run_;
  std::ostream& err_;
  UnattendedLog log_;
  ReportFile reportFile_;
  RunReport report_;
};

int VerifyRun::Finish(int code, const std::string& message) {
  log_.Line(FormatText(text::kLogOutcome, {message, std::to_string(code)}));
  // These two codes mean that the comparison was completed, so the message is a result and goes to
  // the output, if there is one. Any other end is an error and goes to the error stream with the
  // program's prefix.
  if (code == kExitInstalled || code == kExitDiffers) {
    if (run_.out != nullptr) *run_.out << WithLineBreaks(message) << "\n" << std::flush;
  } else {
    err_ << text::kProgramPrefix << WithLineBreaks(message) << "\n";
  }
  err_.flush();
  report_.message = message;
  // The exit code is what the report file returns, which in turn is given what closing the log
  // returned. The message must be in the report before this call.
  return reportFile_.Finish(report_, log_.Close(code, err_), err_);
}

// The installation that ENV and /RELEASE name, when both are given.
std::optional<std::string> VerifyRun::PlannedName() {
  // Fills the report as far as it gets: a known environment is noted even when no release is given
  // and no name results.
  const CommandLine& line = run_.line;
  std::int32_t environment = -1;
  if (!line.environment || !ParseIntOrZero(*line.environment, environment)) return std::nullopt;
  const CadProgram* program = ProgramOf(run_.programs, environment);
  if (program == nullptr) return std::nullopt;
  report_.environment = environment;
  report_.environmentName = std::string(program->name);
  if (!line.release) return std::nullopt;
  // Noted before the release is looked up, so the report keeps the button when the lookup finds
  // nothing.
  report_.releaseButton = ReleaseButtonName(program, *line.release);
  const std::optional<Release> release = ReleaseNamed(program, *line.release);
  if (!release) return std::nullopt;
  return release->ShortcutName();
}

int VerifyRun::Check(platform::Machine& machine, const lifecycle::Selection& selection) {
  report_.installation = selection.name;
  std::vector<lifecycle::Difference> differences;
  if (selection.legacy) {
    log_.Line(FormatText(text::kVerifyLegacy, {EscapeControls(selection.name)}));
    // A product folder that cannot be determined is reported as empty; the comparison goes on.
    report_.target = lifecycle::LegacyProductFolder(machine, selection.name).value_or("");
    differences = lifecycle::CompareLegacy(machine, selection.name);
  } else {
    std::optional<lifecycle::InstallationRecord> record;
    // An unreadable record ends the run as unusable. It must not count as an installation that
    // differs.
    try {
      record = lifecycle::ReadRecord(machine, selection.name);
    } catch (const lifecycle::RecordError& e) {
      return Finish(kExitBadCommandLine, EscapeControls(e.what(), true));
    }
    if (!record) return Finish(kExitNoInstallation, FormatText(text::kVerifyNoSuch, {EscapeControls(selection.name)}));
    report_.target = record->plan.targetFolder;
    differences = lifecycle::CompareWithRecord(machine, *record);
  }
  // Log and output get the same escaped line, while the report takes the differences as they are.
  // Three differences give three lines, then a closing message with the count 3 and the code
  // kExitDiffers.
  for (const lifecycle::Difference& d : differences) {
    const std::string line = EscapeControls(lifecycle::DifferenceLine(d));
    log_.Line(line);
    if (run_.out != nullptr) *run_.out << line << "\n";
  }
  report_.differences = differences;
  if (differences.empty()) return Finish(kExitInstalled, FormatText(text::kVerifyWhole, {EscapeControls(selection.name)}));
  return Finish(kExitDiffers, FormatText(text::kVerifyDiffers,
                                         {EscapeControls(selection.name), std::to_string(differences.size())}));
}

int VerifyRun::Execute() {
  const CommandLine& line = run_.line;
  report_.mode = "verify";
  report_.started = std::chrono::system_clock::now();
  if (!OpenCommandLineLog(line, log_, err_)) return kExitBadCommandLine;
  std::string args;
  // Each argument is escaped on its own and preceded by a blank: "/VERIFY" and "/LOG=a.txt" become
  // " /VERIFY /LOG=a.txt".
  for (const std::string& arg : run_.args) args += " " + EscapeControls(arg);
  log_.Line(FormatText(text::kVerifyStart, {args}));
  const fs::path prefixDir = platform::Machine::DefaultPrefixDir();
  if (line.report) {
    const std::string refused = reportFile_.Check(*line.report, prefixDir);
    if (!refused.empty()) return Finish(kExitBadCommandLine, refused);
  }
  report_.log = line.log;
  report_.releaseGiven = line.release;
  // Worked out before the prefix is looked at, so the report names the environment even when there
  // is no prefix.
  const std::optional<std::string> planned = PlannedName();
  // A prefix that is not there holds no installation; it is not made.
  if (!PrefixThere(prefixDir)) return Finish(kExitNoInstallation, std::string(text::kVerifyNone));
  // Comparing while another run changes the prefix would report half-finished work as differences.
  // An empty holder text still means that the lock is held, only by an unknown run; no value at
  // all means that it is free.
  if (const std::optional<std::string> holder = platform::InstallLockHolder(prefixDir)) {
    return Finish(kExitNotReady, FormatText(text::kVerifyBusy, {EscapeControls(holder->empty()
                                                                                   ? std::string(text::kInstallLockHolderUnknown)
                                                                                   : *holder)}));
  }
  std::shared_ptr<platform::Machine> machine;
  try {
    machine = platform::Machine::Open(prefixDir);
    // Code that asks for the current machine gets this one from here on.
    platform::Machine::SetCurrent(machine);
  } catch (const std::exception& e) {
    return Finish(kExitBadCommandLine, FormatText(text::kErrPrefix, {EscapeControls(e.what())}));
  }
  log_.Line(FormatText(text::kLogPrefix, {EscapeControls(machine->dir().string())}));
  // The view points into the command line, which belongs to the run and outlives the selection.
  const std::optional<std::string_view> given =
      line.verifyName ? std::optional<std::string_view>(*line.verifyName) : std::nullopt;
  const lifecycle::Selection selection = lifecycle::SelectInstallation(*machine, given, planned);
  switch (selection.status) {
    case lifecycle::Selection::Status::Found: return Check(*machine, selection);
    case lifecycle::Selection::Status::NotFound:
      // With a name given or planned the message says which one was not found; otherwise it says
      // that there is none.
      if (given || planned) return Finish(kExitNoInstallation, FormatText(text::kVerifyNoSuch, {EscapeControls(selection.name)}));
      return Finish(kExitNoInstallation, std::string(text::kVerifyNone));
    case lifecycle::Selection::Status::Several: {
      std::string message(text::kVerifySeveral);
      // The carriage returns become line breaks in Finish, so each candidate stands on its own
      // line.
      for (const std::string& name : selection.candidates) message += "\r" + EscapeControls(name);
      return Finish(kExitBadCommandLine, message);
    }
  }
  // Reached only with a status outside the three cases above.
  return Finish(kExitBadCommandLine, std::string(text::kVerifyNone));
}

}  // namespace

int RunVerify(const UnattendedRun& run) {
  VerifyRun verify(run);
  try {
    return verify.Execute();
  } catch (const std::exception& e) {
    return verify.Fail(e.what());
  }
}

}  // namespace tvk
