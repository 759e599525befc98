/*
 * Runs the wizard window between the opening and the closing of its log and report. The log is
 * opened first, then the report file is checked, then the display, so that later refusals can be
 * recorded. Each ending after the report check closes the log first and hands the resulting code
 * to the report. Builds without the window only print an error.
 */
#include "app/window_choices.h"

#include <chrono>
#include <filesystem>
#include <iostream>

#include "app/display.h"
#include "platform/prefix/machine.h"
#include "resources/strings/unattended.h"
#include "resources/strings/wizard.h"
#include "shell/unattended.h"
#include "support/text_format.h"

#if TVK_WITH_WINDOW

#include <utility>

#include "gui/run_window.h"
#include "shell/run_report.h"
#include "shell/unattended_ui.h"
#include "shell/wizard_log.h"

namespace tvk::app {

int RunWizard(int argc, char** argv, const CommandLine& line) {
  if (!line.ignored.empty()) {
    std::string ignored;
    // Each argument brings its own leading space because the note has none before its %s: "a" and
    // "b" give "argumenty: a b".
    for (const std::string& arg : line.ignored) ignored += " " + arg;
    std::cerr << text::kProgramPrefix << FormatText(text::kNoteIgnoredArguments, {ignored}) << "\n";
  }
  // The log is opened as an unattended run opens it, before anything else.
  RunReport report;
  report.started = std::chrono::system_clock::now();
  UnattendedLog file;
  // Nothing has been opened for the report yet, so a log that cannot be opened ends the run with
  // the exit code alone.
  if (!OpenCommandLineLog(line, file, std::cerr)) return kExitBadCommandLine;
  ReportFile reportFile;
  if (line.report) {
    const std::string refused = reportFile.Check(*line.report, platform::Machine::DefaultPrefixDir());
    if (!refused.empty()) {
      // The outcome line has to be written before Close; the refused report file is not finished
      // on this path.
      file.Line(FormatText(text::kLogOutcome, {refused, std::to_string(kExitBadCommandLine)}));
      std::cerr << text::kProgramPrefix << refused << "\n";
      return file.Close(kExitBadCommandLine, std::cerr);
    }
  }
  report.log = line.log;
  report.releaseGiven = line.release;
  if (!DisplayAvailable()) {
    std::cerr << text::kProgramPrefix << text::kErrNoDisplay << "\n";
    report.message = std::string(text::kErrNoDisplay);
    return reportFile.Finish(report, file.Close(kExitBadCommandLine, std::cerr), std::cerr);
  }
  WizardLog log(file);
  if (reportFile.named()) log.ReportInto(report);
  gui::WizardStart start;
  start.args = line.WizardArguments();
  // A release given without an environment is still recorded in the report above, but does not
  // preselect anything in the window.
  if (line.environment) start.release = line.release;
  start.commandLine.assign(argv + 1, argv + argc);
  if (log.kept()) start.log = &log;
  // Suppressed boxes are told on standard error by the unattended answers;
  // the window's log records them with every other box.
  UnattendedLog notLogged;
  UnattendedUi answers({line.backup}, notLogged, std::cerr);
  if (line.NoMessageBoxes()) {
    // The lambda holds a reference to a local, as start.log holds a pointer; both stay valid
    // because the window call below returns before this function's locals are destroyed.
    start.answerer = [&answers](MsgType type, std::string_view text, MsgButtons buttons) {
      return answers.MessageBox(type, text, buttons);
    };
  }
  const int code = file.Close(gui::RunWizardWindow(argc, argv, std::move(start)), std::cerr);
  return reportFile.Finish(report, code, std::cerr);
}

}  // namespace tvk::app
#else
namespace tvk::app {
int RunWizard(int, char**, const CommandLine&) {
  std::cerr << text::kProgramPrefix << text::kErrNoDisplay << "\n";
  return kExitBadCommandLine;
}
}  // namespace tvk::app
#endif
