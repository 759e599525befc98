// tervok-setup: until the wizard window exists, prepares the machine prefix
// (the embedded sandbox unless WINEPREFIX is set) and describes it.
#include <cstdio>
#include <exception>
#include <iostream>

#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/machine.h"

int main() {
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
