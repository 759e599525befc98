// The CAD programs the product is installed into, one descriptor each:
// everything that differs between them (release buttons and their Tag
// arithmetic, registry roots, medium folders, loader file, settings entry,
// shortcut name, installation sequence) lives in this table and nowhere
// else. Fields with a default are what a program without that feature has.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/release.h"

namespace tvk {

// AutoCAD release numbers by Tag (key name "R" + entry).
inline constexpr std::array<std::string_view, 22> AcadReleaseTable = {
    "15.0", "16.0", "16.1", "16.2", "17.0", "17.1", "17.2", "18.0",
    "18.1", "18.2", "19.0", "19.1", "20.0", "20.1", "21.0", "22.0",
    "23.0", "23.1", "24.0", "24.1", "24.2", "24.3"};

// GstarCAD release key parts by Tag - 4 (key name "R" + entry).
inline constexpr std::array<std::string_view, 12> GstarReleaseTable = {
    "13.0", "15.0", "16.0", "17.0", "18", "19", "20", "21", "22", "23", "24", "25"};

// Table lookups; empty for a Tag outside the table.
std::string_view AcadReleaseOf(int acadTag);
std::string_view GstarReleaseOf(int gstarTag);

// How the release page decides which release buttons can be clicked.
enum class ReleaseScan : std::uint8_t {
  AsDesigned,     // the buttons keep the state the page was built with
  Listed,         // the release's key is listed under the machine root
  ListedForUser,  // listed, registered for the current user and carried by the medium
};

// Where the CAD folder and the profile's folders are looked up.
enum class FolderLookup : std::uint8_t { Browse, Acad, Brics, Gstar };
enum class ProfileLookup : std::uint8_t { None, Acad, Brics, Gstar };

struct CadProgram {
  int environment;               // the environment button's tab order, "Srodowisko"
  std::string_view name;         // "AutoCAD LT", as the pages name it
  std::string_view groupWord;    // the word in the folder group's caption, "AutoCAD "
  std::string_view environmentButton;  // "rbAcFull"
  bool environmentButtonClicks = true;  // checking it from the command line runs its handler
  std::string_view executable;   // the main program file without ".exe"
  std::int32_t InstallerState::*chosenTag;  // where the release page keeps the Tag
  // Entering the release page shows Next for a release chosen there earlier.
  bool offersEarlierChoice = false;

  // Release buttons: `buttonPrefix` + the release number; the command line
  // may choose the Tags firstTag..lastTag.
  std::string_view buttonPrefix;
  std::string_view commandLinePrefix = "";  // accepted in front of the number ("V"), or empty
  int firstTag, lastTag;
  int (*number)(int tag);  // the release's year or version number

  // Release page: Tags disabledFrom..disabledTo are disabled, Tags
  // scanFrom..scanTo enabled as `scan` finds them.
  ReleaseScan scan = ReleaseScan::AsDesigned;
  int disabledFrom = 0, disabledTo = -1, scanFrom = 0, scanTo = -1;
  std::string_view machineRoot = "";  // HKLM key whose sub-keys are the installed releases
  std::vector<std::string> InstallerState::*releaseList = nullptr;  // where those names are kept
  std::string (*releaseKey)(int tag) = [](int) { return std::string(); };  // its sub-key name ("R24.3", "V24x64")
  std::string_view sharedMediumFolder = "";  // ListedForUser: a folder the medium must carry too

  FolderLookup folderLookup = FolderLookup::Browse;
  ProfileLookup profileLookup = ProfileLookup::None;

  // The medium's folders: release folder inside "x64", library folder,
  // menu subfolder inside "_mnu" (empty: none) and the FAS folder.
  std::string (*mediumFolder)(int tag);
  std::string (*libraryFolder)(int tag);
  std::string (*menuSubfolder)(int tag) = [](int) { return std::string(); };
  std::string_view fasFolder, fasFolderWithExtender;

  // The release entry of the product's "tvk.ini", when the release has one;
  // `toolkit` is whether the AutoCAD LT add-on CADSTA Max was chosen.
  std::optional<std::pair<std::string, std::string>> (*settingsEntry)(int tag, bool toolkit);
  std::string (*shortcutName)(int tag);  // the desktop shortcut's name without ".lnk"
  std::optional<LoaderFile> (*loader)(int tag) = [](int) -> std::optional<LoaderFile> { return std::nullopt; };
  bool loaderIndented = false;  // the adaptation block ends with the indentation of the call

  std::span<const SequenceStep> sequence = {};  // empty: the program has no installation
};

// The five programs, in the order of the environment buttons.
std::span<const CadProgram> CadPrograms();
// The program of an environment number; nullptr for a number no button has.
const CadProgram* ProgramOf(int environment);

// The release whose button shows `number` ("2024", "V24", "8") among the
// Tags the command line may choose; nullopt when there is none.
std::optional<Release> ReleaseNumbered(const CadProgram& program, int number);

}  // namespace tvk
