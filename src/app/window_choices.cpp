#include "app/window_choices.h"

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
#include "shell/unattended_ui.h"
#include "shell/wizard_log.h"

namespace tvk::app {

int RunWizard(int argc, char** argv, const CommandLine& line) {
  if (!line.ignored.empty()) {
    std::string ignored;
    for (const std::string& arg : line.ignored) ignored += " " + arg;
    std::cerr << text::kProgramPrefix << FormatText(text::kNoteIgnoredArguments, {ignored}) << "\n";
  }
  // The log is opened as an unattended run opens it, before anything else.
  UnattendedLog file;
  if (!OpenCommandLineLog(line, file, std::cerr)) return kExitBadCommandLine;
  if (!DisplayAvailable()) {
    std::cerr << text::kProgramPrefix << text::kErrNoDisplay << "\n";
    return file.Close(kExitBadCommandLine, std::cerr);
  }
  WizardLog log(file);
  gui::WizardStart start;
  start.args = line.WizardArguments();
  if (line.environment) start.release = line.release;
  start.commandLine.assign(argv + 1, argv + argc);
  if (file.open()) start.log = &log;
  // Suppressed boxes are told on standard error by the unattended answers;
  // the window's log records them with every other box.
  UnattendedLog notLogged;
  UnattendedUi answers({line.backup}, notLogged, std::cerr);
  if (line.NoMessageBoxes()) {
    start.answerer = [&answers](MsgType type, std::string_view text, MsgButtons buttons) {
      return answers.MessageBox(type, text, buttons);
    };
  }
  return file.Close(gui::RunWizardWindow(argc, argv, std::move(start)), std::cerr);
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
