// Writes a generated installation medium into a folder, for demos and
// manual runs: make_medium DIR [--files-per-folder N] [--files-per-archive N]
// [--file-bytes N] [--version N] [--store]
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/sample/medium.h"

// Reads the whole command line into a MediumOptions before MakeMedium is called, so a bad option
// ends the run with code 2 and no medium generated. The first argument is taken as the folder
// whatever it looks like. An option that is left out keeps its default, and for a repeated one the
// last value counts.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_medium DIR [--files-per-folder N] [--files-per-archive N] "
                 "[--file-bytes N] [--version N] [--store]\n";
    return 2;
  }
  tvk::testing::MediumOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Captures i by reference and steps it onto the value, so the loop's own ++i lands on the next
    // option. With "DIR --version 3 --store", i goes from 2 to 3 here and the loop goes on at 4.
    const auto number = [&]() -> long long {
      if (i + 1 >= argc) {
        std::cerr << arg << " needs a number\n";
        std::exit(2);
      }
      return std::atoll(argv[++i]);
    };
    if (arg == "--files-per-folder") options.filesPerFolder = static_cast<int>(number());
    else if (arg == "--files-per-archive") options.filesPerArchive = static_cast<int>(number());
    else if (arg == "--file-bytes") options.fileBytes = static_cast<std::uint64_t>(number());
    else if (arg == "--version") options.version = static_cast<int>(number());
    else if (arg == "--store") options.compress = false;
    else {
      std::cerr << "unknown option " << arg << "\n";
      return 2;
    }
  }
  const auto files = tvk::testing::MakeMedium(argv[1], options);
  std::cout << files.size() << " files written to " << argv[1] << "\n";
  return 0;
}
