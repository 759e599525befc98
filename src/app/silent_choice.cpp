#include "app/silent_choice.h"

#include "app/display.h"
#include "resources/strings/unattended.h"
#if TVK_WITH_WINDOW
#include "gui/run_window.h"
#endif

namespace tvk::app {

int RunWithoutWizardPages(const UnattendedRun& run, int argc, char** argv) {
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

}  // namespace tvk::app
