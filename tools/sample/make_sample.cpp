// tervok-sample MEDIUM_DIR SETUP_EXE
// Writes the sample installation medium into MEDIUM_DIR with a copy of
// SETUP_EXE in it (as on a real medium), and registers the sample CAD
// programs on the machine prefix (WINEPREFIX, else the embedded sandbox).
#include <filesystem>
#include <iostream>

#include "platform/prefix/machine.h"
#include "tools/sample/sample.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3) {
    std::cerr << "usage: tervok-sample MEDIUM_DIR SETUP_EXE\n";
    return 1;
  }
  try {
    const fs::path medium = argv[1];
    tvk::testing::MediumOptions options;
    options.filesPerFolder = 3;
    options.filesPerArchive = 3;
    options.fileBytes = 2048;
    tvk::testing::MakeSampleMedium(medium, options);
    fs::copy_file(argv[2], medium / "tervok-setup", fs::copy_options::overwrite_existing);
    const fs::path prefix = tvk::platform::Machine::DefaultPrefixDir();
    fs::create_directories(prefix);
    tvk::platform::Machine::SetCurrent(tvk::platform::Machine::Open(prefix));
    tvk::testing::MakeSampleMachine();
    std::cout << "Sample medium: " << fs::absolute(medium).string() << "\n"
              << "Sample machine: " << prefix.string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tervok-sample: " << e.what() << "\n";
    return 1;
  }
}
