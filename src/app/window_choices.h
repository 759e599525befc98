// Choices of the command line applied to the wizard window: started with an
// environment and /RELEASE (without /SILENT or /VERYSILENT), the window
// opens on the release page with that release chosen; with
// /SUPPRESSMSGBOXES its message boxes are not shown but answered as an
// unattended run answers them, and told on standard error and in the /LOG
// file.
#pragma once

#include <string>

#include "shell/command_line.h"

namespace tvk::app {

// Runs the wizard window with the command line's choices; `argc`/`argv` as
// main() received them. Returns the exit code.
int RunWizard(int argc, char** argv, const CommandLine& line);

}  // namespace tvk::app
