// tervok-setup: reads the command line and starts the front end it asks
// for: the usage text (/?), an unattended installation (/SILENT with its
// progress window, /VERYSILENT), the check of an installation (/VERIFY), a description of the machine prefix
// (--describe), or the wizard window on the machine prefix (the embedded
// sandbox unless WINEPREFIX is set).
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/silent_choice.h"
#include "app/window_choices.h"
#include "platform/text/codepage.h"
#include "platform/prefix/environment.h"
#include "platform/prefix/machine.h"
#include "resources/strings/unattended.h"
#include "shell/command_line.h"
#include "shell/unattended.h"
#include "shell/verify_run.h"
#include "support/launcher.h"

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

std::filesystem::path ProgramFolder(const char* argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0, ec);
  return exe.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  tvk::PinLocalTimeZone();
  if (argc > 1 && std::string_view(argv[1]) == "--describe") return DescribeMachine();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const tvk::CommandLineResult parsed = tvk::ParseCommandLine(args);
  if (!parsed.ok()) {
    std::cerr << tvk::text::kProgramPrefix << parsed.error << "\n";
    return tvk::kExitBadCommandLine;
  }
  const tvk::CommandLine& line = parsed.line;
  if (line.help) {
    std::cout << tvk::text::kUsage;
    return tvk::kExitInstalled;
  }
  if (line.verify) {
    tvk::UnattendedRun run{line, args, ProgramFolder(argv[0]), &std::cout, &std::cerr};
    return tvk::RunVerify(run);
  }
  if (line.uninstall) {
    tvk::UnattendedRun run{line, args, ProgramFolder(argv[0]), &std::cout, &std::cerr};
    return tvk::app::RunUninstallFrontEnd(run, argc, argv);
  }
  if (line.Unattended()) {
    tvk::UnattendedRun run{line, args, ProgramFolder(argv[0]), &std::cout, &std::cerr};
    return tvk::app::RunWithoutWizardPages(run, argc, argv);
  }
  return tvk::app::RunWizard(argc, argv, line);
}
