// Generator of installation media for tests, benchmarks and demos: every
// source folder, archive and single file that an installation reads, with
// file counts and sizes chosen by the caller. Plain host paths; the caller
// places the medium where the machine prefix can reach it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tvk::testing {

struct MediumOptions {
  int filesPerFolder = 2;        // generated files in every plain source folder
  int filesPerArchive = 2;       // generated files in every archive
  std::uint64_t fileBytes = 64;  // size of every generated file
  int version = 0;               // content of "Version17.inf" files; 0: none are written
  bool compress = true;          // deflate archive entries (else store them)
  // Decides which medium folders (relative, backslash-separated, such as
  // "x64\_acxG24", "x64\_dllG23", "_fasG", "_mnu\_gs") are generated;
  // empty: all of them.
  std::function<bool(std::string_view folder)> include;
};

// Every folder of the medium that holds plain files, relative to its root.
std::vector<std::string> MediumPlainFolders();
// Every archive of the medium, relative to its root ("_ark\_ark.zxt", ...).
std::vector<std::string> MediumArchives();
// The single files at fixed places ("Czytaj aktualizacje.pdf",
// "x64\TvkV17.exe", "x64\Uninstall.exe", "x64\XCRun.dll", "TvkV17.ico").
std::vector<std::string> MediumSingleFiles();

// Name of the index-th (from 1) generated file of a folder or archive: the
// folder's last name component (for an archive: of the folder holding it)
// without its leading '_', then '_', three digits and ".dat"
// (e.g. "acxG24_001.dat", "dllG23_002.dat" for "x64\_dllG23\_dll.zxt").
std::string MediumFileName(std::string_view folderOrArchive, int index);
// Deterministic content of a generated file (half of it compressible).
std::string MediumFileContent(std::string_view name, std::uint64_t size);

// Writes the medium below `root` (created when missing). Returns the
// relative paths of every file written on disk (archives as one file).
std::vector<std::string> MakeMedium(const std::filesystem::path& root,
                                    const MediumOptions& options = {});

// One entry of a hand-made archive.
struct ZipEntrySpec {
  std::string name;     // stored as given (may be hostile: "../x", "C:\x")
  std::string data;     // file content, or the link target of a symlink
  bool folder = false;  // a folder entry ("name/")
  bool symlink = false; // a Unix symbolic link
  bool cp437 = false;   // the name is stored as CP437 bytes (no UTF-8 flag)
};
// Writes a ZIP archive with these entries, in this order.
void WriteZip(const std::filesystem::path& file, const std::vector<ZipEntrySpec>& entries,
              bool compress = true);

}  // namespace tvk::testing
