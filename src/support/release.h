// A chosen release: a CAD program and the Tag of its release button, with
// every conversion the installer needs (button name, release number,
// registry key, medium folders, settings entry, shortcut name, loader,
// installation sequence), all read from the program's row of that Tag.
// What differs between the programs is in their descriptors
// (support/cad_program.h); this is all a plan needs to hold one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvk {

struct InstallerState;
struct CadProgram;

// The startup loader file the product writes into its folder.
struct LoaderFile {
  std::string_view name;    // "acaddoc.lsp"
  std::string_view marker;  // the call the previous version's loader is adapted in front of
};

// The steps an installation sequence is made of. The table names them;
// the installation run maps each to the work it does.
enum class InstallStep : std::uint8_t {
  RemoveOldLspFiles,  // deletes the obsolete LISP modules from the product folder
  FileSet,            // the product's files; a failure ends the sequence
  AcadSupportPath,
  AcadLoader,
  AcadWorkspace,
  BricsLoader,
  GstarLoader,
  GstarProfile,
  GstarSupportPath,
};

// What a release row says of its release beyond its texts and folders.
enum ReleaseFlag : std::uint32_t {
  kHidden = 1u << 0,        // its button is not shown on the release page
  kNeverOffered = 1u << 1,  // the release page disables its button
  kScanned = 1u << 2,       // the release page enables its button exactly when it finds the release
  kNamed = 1u << 3,         // the command line may choose it (/RELEASE)
  kNoSettingsEntry = 1u << 4,  // "tvk.ini" gets no release entry for it
  kSupportPath = 1u << 5,   // the product folder goes onto the CAD's support path
  kSetsWorkspace = 1u << 6,  // the product's workspace is made the current one
  // The loader loads the product's BRX modules and calls the product
  // directly; without it the call runs through (command).
  kBrxModules = 1u << 7,
  // The CAD names its product key in the user's "CurVer" and its folder in
  // "Location"; without it the first user sub-key and "AcadLocation".
  kCurVerProduct = 1u << 8,
  // The profile folders are read from the current profile ("CurProfile");
  // without it from the profile "Default".
  kCurrentProfile = 1u << 9,
};

// One release of a CAD program: one button of its release page.
struct ReleaseRow {
  int tag;                        // the button's Tag
  int number;                     // the year or version number (2024, 8, 24)
  std::string_view button;        // "rb2024"
  std::string_view caption;       // "2024"
  std::string_view releaseKey;    // its key under the machine root ("R24.3"); empty: none
  std::string_view mediumFolder;  // its folder inside the medium's "x64"; empty: none
  std::string_view libraryFolder;  // the medium's library folder ("x64\\_dllG20")
  std::string_view menuFolder;    // its subfolder inside "_mnu"; empty: none
  const LoaderFile* loader;       // the loader file it gets; nullptr: none
  std::uint32_t flags;            // ReleaseFlag bits
};

// One step of a sequence. The file steps run one after another; the CAD
// integration steps follow them, each only while no abort was requested,
// and each only for the releases whose row has every flag of `onlyWith`.
struct SequenceStep {
  InstallStep step;
  bool integration = false;
  std::uint32_t onlyWith = 0;
};

struct Release {
  const CadProgram* program = nullptr;
  int tag = -1;

  // The row of its Tag; nullptr without a program or for a Tag no row has.
  const ReleaseRow* Row() const;
  // Whether its row has every flag of `flags` (false without a row).
  bool Has(std::uint32_t flags) const;
  // The environment number; -1 without a program.
  int Environment() const;
  std::string_view Name() const;
  // The year or version number of the release ("2024", "8", "24").
  int Number() const;
  // The name the command line and the product's files use ("2024", "V24").
  std::string ReleaseName() const;
  std::string ButtonName() const;
  std::string ReleaseKey() const;
  // Its key under the program's machine root ("\\Software\\...\\R24.3");
  // `relative` drops the root's leading backslash.
  std::string KeyPath(bool relative) const;
  std::string MediumFolder() const;
  std::string LibraryFolder() const;
  std::string MenuSubfolder() const;
  std::string FasFolder(bool extender) const;
  std::optional<std::pair<std::string, std::string>> SettingsEntry(bool toolkit) const;
  std::string ShortcutName() const;
  std::optional<LoaderFile> Loader() const;
  // The steps of the installation sequence that apply to this release, in order.
  std::vector<SequenceStep> Sequence() const;
};

// The release of a given environment and Tag (no program for an unknown
// environment).
Release ReleaseOf(int environment, int tag);
// The release the pages have chosen: the program of the environment and
// the Tag its release page keeps.
Release ChosenRelease(const InstallerState& st);
}  // namespace tvk
