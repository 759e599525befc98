// The CAD programs the product is installed into, one descriptor each:
// everything that differs between them (environment button, release page,
// release rows, registry roots, medium folders, loader file, settings
// entry, shortcut name, installation sequence) lives in this table and
// nowhere else. A program's releases are rows of data: the wizard's release
// buttons, their handlers, the release names of the command line and the
// installation steps' rules are all derived from them. Fields with a
// default are what a program without that feature has.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/release.h"

namespace tvk {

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
  std::string_view executable;   // the main program file without ".exe"

  // The environment button on page "Srodowisko", in the group of the
  // environments; its caption is `name`.
  std::string_view environmentButton;  // "rbAcFull"
  int environmentTop = 0;              // its top edge in the group
  bool environmentShown = true;
  bool environmentEnabled = true;
  bool environmentButtonClicks = true;  // checking it from the command line runs its handler

  // The release page: a tab of the release notebook (captioned `name`),
  // its buttons in columns of `buttonsPerColumn`, one for each row below.
  std::string_view releasePage;  // "tsAutoCAD"
  int buttonsPerColumn = 5;
  // A click on a release button chooses its release; when false, it does
  // nothing at all (the wizard never gets past that program's releases).
  bool releaseChoosable = true;
  // Entering the release page shows Next for a release chosen there earlier.
  bool offersEarlierChoice = false;
  // The page carries the add-ons "LT-Extender" and "CADSTA Max" below its
  // releases; choosing a release chooses CADSTA Max.
  bool addOns = false;
  // The form design gives the release notebook's own click to this
  // program's release handler.
  bool notebookClick = false;

  std::span<const ReleaseRow> releases;

  // The release name the command line and the files use: this prefix and
  // the row's number ("V24"); the command line takes it without the
  // prefix too.
  std::string_view releasePrefix = "";

  // How the release page finds the releases of rows marked `kScanned`.
  ReleaseScan scan = ReleaseScan::AsDesigned;
  std::string_view machineRoot = "";  // HKLM key whose sub-keys are the installed releases
  std::string_view sharedMediumFolder = "";  // ListedForUser: a folder the medium must carry too

  FolderLookup folderLookup = FolderLookup::Browse;
  ProfileLookup profileLookup = ProfileLookup::None;

  // The medium's FAS folder, without and with LT-Extender.
  std::string_view fasFolder, fasFolderWithExtender;

  // The release entry of the product's "tvk.ini": this key and the release
  // name. A program with add-ons names the add-on chosen instead:
  // `toolkitSetting` with CADSTA Max, else `extenderSetting`.
  std::string_view settingsKey;
  std::string_view extenderSetting = "";
  std::string_view toolkitSetting = "";
  // The desktop shortcut: "Tervo_K V17 " + `shortcutWord` + the release
  // name + `shortcutSuffix`.
  std::string_view shortcutWord;
  std::string_view shortcutSuffix = "";
  // The block adapted into the previous version's loader ends with the
  // indentation of the call.
  bool loaderIndented = false;

  std::span<const SequenceStep> sequence = {};  // empty: the program has no installation
};

// The five programs, in the order of the environment buttons.
std::span<const CadProgram> CadPrograms();
// The program of an environment number among `programs` (by default the
// five); nullptr for a number no button has.
const CadProgram* ProgramOf(std::span<const CadProgram> programs, int environment);
const CadProgram* ProgramOf(int environment);

// The row of a program's release button; nullptr when it has none of that name.
const ReleaseRow* RowOfButton(const CadProgram& program, std::string_view button);

// The release whose button shows `number` ("2024", "V24", "8") among the
// rows the command line may choose; nullopt when there is none.
std::optional<Release> ReleaseNumbered(const CadProgram& program, int number);

}  // namespace tvk
