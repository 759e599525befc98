// Starts the wizard window: the application object with the light look, the
// machine prefix, the main window; runs until the installer ends.
#pragma once

namespace tvk::gui {

// `argv` as main() received it; the first argument after the program name
// preselects the environment. Returns the process exit code.
int RunWizardWindow(int argc, char** argv);

}  // namespace tvk::gui
