// Where an unattended run shows itself: /SILENT opens the progress window
// when a display is available; without one it tells so on standard error
// and writes the progress there as lines instead. /VERYSILENT shows
// nothing.
#pragma once

#include "shell/unattended.h"

namespace tvk::app {

// Runs the installation; `argc`/`argv` as main() received them, for the
// window's application object. Returns the exit code.
int RunWithoutWizardPages(const UnattendedRun& run, int argc, char** argv);

// Runs /UNINSTALL: in a window showing the confirmation box and the
// progress page when a display is available and neither /SILENT nor
// /VERYSILENT is given, else without any window. Returns the exit code.
int RunUninstallFrontEnd(const UnattendedRun& run, int argc, char** argv);

}  // namespace tvk::app
