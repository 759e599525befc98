// tervok-setup: the installer. Without switches it opens the wizard window
// on the machine prefix (the embedded sandbox unless WINEPREFIX is set);
// `--describe` prepares the prefix and describes it instead.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string_view>

#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/machine.h"
#if TVK_WITH_WINDOW
#include "gui/run_window.h"
#endif

namespace {

int DescribeMachine() {
  using namespace tvk::platform;
  try {
    auto dir = Machine::DefaultPrefixDir();
    auto machine = Machine::Open(dir);
    Machine::SetCurrent(machine);
    std::cout << "Machine prefix: " << dir.string() << "\n"
              << "  system folder: " << SystemDirectory() << "\n"
              << "  temporary folder: " << TempPath() << "\n"
              << "  APPDATA: " << GetEnvVar("APPDATA").value_or("") << "\n"
              << "  ANSI code page: " << AnsiCodePage() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tervok-setup: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--describe") return DescribeMachine();
#if TVK_WITH_WINDOW
  return tvk::gui::RunWizardWindow(argc, argv);
#else
  std::cerr << "tervok-setup: built without the window; use --describe\n";
  return 2;
#endif
}
