/*
 * Chooses between a window and a plain run, for installing and for uninstalling, and passes on the
 * exit code of whichever ran. Builds without TVK_WITH_WINDOW always take the plain run.
 */
#include "app/silent_choice.h"

#include "app/display.h"
#include "resources/strings/unattended.h"
#include "shell/uninstall_run.h"
#if TVK_WITH_WINDOW
#include "gui/run_window.h"
#endif

namespace tvk::app {

int RunWithoutWizardPages(const UnattendedRun& run, int argc, char** argv) {
  // NothingShown() overrides silent, so such a run skips both the window and the note about its
  // absence.
  if (run.line.silent && !run.line.NothingShown()) {
#if TVK_WITH_WINDOW
    if (DisplayAvailable()) return gui::RunWithProgressWindow(argc, argv, run);
#else
    (void)argc;
    (void)argv;
#endif
    *run.err << text::kProgramPrefix << text::kNoteSilentWithoutWindow << "\n";
  }
  return RunUnattended(run);
}

int RunUninstallFrontEnd(const UnattendedRun& run, int argc, char** argv) {
#if TVK_WITH_WINDOW
  if (!run.line.Unattended() && DisplayAvailable()) return gui::RunUninstallWindow(argc, argv, run);
#else
  (void)argc;
  (void)argv;
#endif
  return RunUninstall(run);
}

}  // namespace tvk::app
