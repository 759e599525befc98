// Starts the installer's windows: the application object with the light
// look, then the wizard window or the progress window of a /SILENT run.
#pragma once

#include "gui/message_box.h"
#include <optional>
#include <string>
#include <vector>

#include "shell/unattended.h"
#include "shell/wizard_log.h"

namespace tvk::gui {

struct WizardStart {
  // The wizard's own arguments: the first preselects the environment.
  std::vector<std::string> args;
  // With an environment, the release whose button the wizard clicks once
  // its window has been shown and its own first-show step has run.
  std::optional<std::string> release;
  // With an answerer (/SUPPRESSMSGBOXES) no message box is shown: it
  // answers them.
  MessageBoxAnswerer answerer;
  // The /LOG of the run (nullptr: none), with the whole command line for
  // its first entry.
  WizardLog* log = nullptr;
  std::vector<std::string> commandLine;
};

// `argc`/`argv` as main() received them, for the application object.
// Returns the process exit code: 1 when the machine prefix cannot be used,
// else the wizard's (see WizardExitCode).
int RunWizardWindow(int argc, char** argv, WizardStart start);

// Runs an unattended /SILENT installation (or another `body` that shows the
// progress page) with its progress window on screen. Returns the run's
// exit code.
int RunWithProgressWindow(int argc, char** argv, UnattendedRun run,
                          int (*body)(const UnattendedRun&) = &RunUnattended);

// Runs /UNINSTALL with its confirmation box and progress page on screen.
// Returns the exit code.
int RunUninstallWindow(int argc, char** argv, UnattendedRun run);

}  // namespace tvk::gui
