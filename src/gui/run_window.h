// Starts the installer's windows: the application object with the light
// look, then the wizard window or the progress window of a /SILENT run.
#pragma once

#include "gui/message_box.h"
#include "shell/unattended.h"

namespace tvk::gui {

// `argv` as main() received it; the first argument after the program name
// preselects the environment. With an `answerer` (/SUPPRESSMSGBOXES) no
// message box is shown: it answers them. Returns the process exit code.
int RunWizardWindow(int argc, char** argv, MessageBoxAnswerer answerer = {});

// Runs an unattended /SILENT installation with its progress window on
// screen. Returns the run's exit code.
int RunWithProgressWindow(int argc, char** argv, UnattendedRun run);

}  // namespace tvk::gui
