// The uninstall (/UNINSTALL[=NAME]): chooses the installation, takes the
// prefix's installation lock, asks for confirmation where a window shows
// it, takes the installation's changes back and reports what it undid and
// what it left as it was. The exit code tells how it ended.
#pragma once

#include "shell/unattended.h"

namespace tvk {

// Runs the uninstall the command line asks for on the current machine
// prefix (WINEPREFIX or the embedded sandbox): without a view nothing is
// shown; with one (`run.view`) the confirmation box and the progress page.
// Returns the exit code.
int RunUninstall(const UnattendedRun& run);

}  // namespace tvk
