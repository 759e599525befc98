/*
 * Keeps the table of CAD programs with their releases and installation steps, and answers
 * questions about one release from it. A Release is a program pointer and a tag; its methods find
 * the matching row anew on each call and combine it with the program's own fields. A lookup
 * without a result gives null, an empty value, 0 or -1 instead of an error, so a wizard in which
 * nothing is chosen yet can be asked too. Lookups run over the built-in table or over a list the
 * caller passes, and the pointers they return stay tied to that list.
 */
#include "support/cad_program.h"

#include <array>

#include "support/state.h"

namespace tvk {
namespace {

std::string Text(int n) { return std::to_string(n); }

// A loader is a file name and the call that belongs in it. The release rows hold pointers to these
// objects, so they must stay at namespace scope and live as long as the tables.
constexpr LoaderFile kAcadLoader{"acaddoc.lsp", "(tvk_init)"};
// Versions before V19 run the call through (command).
constexpr LoaderFile kBricsCommandLoader{"on_doc_load.lsp", "(command \"(tvk_init)\")"};
// Same file name as for the versions before V19; only the form of the call differs. V18 and V19
// are therefore told apart by the pointer in their rows, not by the file.
constexpr LoaderFile kBricsLoader{"on_doc_load.lsp", "(tvk_init)"};
constexpr LoaderFile kGstarLoader{"gcad.lsp", "(tvk_init)"};

// The rows of each program's release page, in the order of its buttons:
// Tag, number, button, caption, registry release key, medium folder,
// library folder, menu subfolder, loader, flags.

// AutoCAD: the years 2007..2024; the four oldest are neither shown nor
// offered.
constexpr ReleaseRow kAcadReleases[] = {
    {4, 2007, "rb2007", "2007", "R17.0", "_acx07", "x64\\_dllA", "_ac9", &kAcadLoader, kHidden | kNeverOffered},
    {5, 2008, "rb2008", "2008", "R17.1", "_acx07", "x64\\_dllA", "_ac9", &kAcadLoader, kHidden | kNeverOffered},
    {6, 2009, "rb2009", "2009", "R17.2", "_acx07", "x64\\_dllA", "_ac9", &kAcadLoader, kHidden | kNeverOffered},
    {7, 2010, "rb2010", "2010", "R18.0", "_acx10", "x64\\_dllA", "_ac", &kAcadLoader, kHidden | kNeverOffered},
    {8, 2011, "rb2011", "2011", "R18.1", "_acx11", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace},
    {9, 2012, "rb2012", "2012", "R18.2", "_acx12", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace},
    {10, 2013, "rb2013", "2013", "R19.0", "_acx13", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kCurVerProduct},
    {11, 2014, "rb2014", "2014", "R19.1", "_acx13", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kCurVerProduct},
    {12, 2015, "rb2015", "2015", "R20.0", "_acx15", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kCurVerProduct},
    {13, 2016, "rb2016", "2016", "R20.1", "_acx15", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kSupportPath | kCurVerProduct},
    {14, 2017, "rb2017", "2017", "R21.0", "_acx17", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kSupportPath | kCurVerProduct},
    {15, 2018, "rb2018", "2018", "R22.0", "_acx18", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kSupportPath | kCurVerProduct},
    {16, 2019, "rb2019", "2019", "R23.0", "_acx19", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kSupportPath | kCurVerProduct},
    {17, 2020, "rb2020", "2020", "R23.1", "_acx20", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kSupportPath | kCurVerProduct},
    {18, 2021, "rb2021", "2021", "R24.0", "_acx21", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kSupportPath | kCurVerProduct},
    {19, 2022, "rb2022", "2022", "R24.1", "_acx22", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kSupportPath | kCurVerProduct},
    {20, 2023, "rb2023", "2023", "R24.2", "_acx23", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kSupportPath | kCurVerProduct},
    {21, 2024, "rb2024", "2024", "R24.3", "_acx24", "x64\\_dllA", "_ac", &kAcadLoader, kScanned | kNamed | kSetsWorkspace | kSupportPath | kCurVerProduct},
};

// The order is the order in which Release::Sequence returns the steps. The support path step
// depends on a flag: the 2015 row lacks kSupportPath and gets four steps, the 2016 row has it and
// gets five.
constexpr SequenceStep kAcadSequence[] = {
    {InstallStep::FileSet},
    {InstallStep::RemoveOldLspFiles},
    {InstallStep::AcadSupportPath, true, kSupportPath},
    {InstallStep::AcadLoader, true},
    {InstallStep::AcadWorkspace, true},
};

// AutoCAD LT: the years 2007..2016, all offered as designed.
constexpr ReleaseRow kLtReleases[] = {
    {2, 2007, "rbLT2007", "2007", "", "_acx07", "x64\\_dllA", "", nullptr, kNamed},
    {3, 2008, "rbLT2008", "2008", "", "_acx07", "x64\\_dllA", "", nullptr, kNamed},
    {4, 2009, "rbLT2009", "2009", "", "_acx07", "x64\\_dllA", "", nullptr, kNamed},
    {5, 2010, "rbLT2010", "2010", "", "_acx10", "x64\\_dllA", "", nullptr, kNamed},
    {6, 2011, "rbLT2011", "2011", "", "_acx10", "x64\\_dllA", "", nullptr, kNamed},
    {7, 2012, "rbLT2012", "2012", "", "_acx12", "x64\\_dllA", "", nullptr, kNamed},
    {8, 2013, "rbLT2013", "2013", "", "_acx13", "x64\\_dllA", "", nullptr, kNamed},
    {9, 2014, "rbLT2014", "2014", "", "_acx13", "x64\\_dllA", "", nullptr, kNamed},
    {10, 2015, "rbLT2015", "2015", "", "_acx15", "x64\\_dllA", "", nullptr, kNamed},
    {11, 2016, "rbLT2016", "2016", "", "", "x64\\_dllA", "", nullptr, kNamed},
};

// AutoCAD LT has no loader file and no profile settings: the file set only.
constexpr SequenceStep kLtSequence[] = {
    {InstallStep::FileSet},
    {InstallStep::RemoveOldLspFiles},
};

// Bricscad: the versions V13..V25.
constexpr ReleaseRow kBricsReleases[] = {
    {4, 13, "rbBrics13", "V13", "V13x64", "_acxB13", "x64\\_dllB", "_br", &kBricsCommandLoader, kScanned | kNamed},
    {5, 14, "rbBrics14", "V14", "V14x64", "_acxB14", "x64\\_dllB", "_br", &kBricsCommandLoader, kScanned | kNamed},
    {6, 15, "rbBrics15", "V15", "V15x64", "_acxB15", "x64\\_dllB", "_br", &kBricsCommandLoader, kScanned | kNamed},
    {7, 16, "rbBrics16", "V16", "V16x64", "_acxB16", "x64\\_dllB", "_br", &kBricsCommandLoader, kScanned | kNamed},
    {8, 17, "rbBrics17", "V17", "V17x64", "_acxB17", "x64\\_dllB", "_br", &kBricsCommandLoader, kScanned | kNamed | kCurrentProfile},
    {9, 18, "rbBrics18", "V18", "V18x64", "_acxB18", "x64\\_dllB", "_br", &kBricsCommandLoader, kScanned | kNamed | kCurrentProfile},
    {10, 19, "rbBrics19", "V19", "V19x64", "_acxB19", "x64\\_dllB", "_br", &kBricsLoader, kScanned | kNamed | kBrxModules | kCurrentProfile},
    {11, 20, "rbBrics20", "V20", "V20x64", "_acxB20", "x64\\_dllB", "_br", &kBricsLoader, kScanned | kNamed | kBrxModules | kCurrentProfile},
    {12, 21, "rbBrics21", "V21", "V21x64", "_acxB21", "x64\\_dllB", "_br", &kBricsLoader, kScanned | kNamed | kBrxModules | kCurrentProfile},
    {13, 22, "rbBrics22", "V22", "V22x64", "_acxB22", "x64\\_dllB", "_br", &kBricsLoader, kScanned | kNamed | kBrxModules | kCurrentProfile},
    {14, 23, "rbBrics23", "V23", "V23x64", "_acxB23", "x64\\_dllB", "_br", &kBricsLoader, kScanned | kNamed | kBrxModules | kCurrentProfile},
    {15, 24, "rbBrics24", "V24", "V24x64", "_acxB24", "x64\\_dllB", "_br", &kBricsLoader, kScanned | kNamed | kBrxModules | kCurrentProfile},
    {16, 25, "rbBrics25", "V25", "V25x64", "_acxB25", "x64\\_dllB", "_br", &kBricsLoader, kScanned | kNamed | kBrxModules | kCurrentProfile},
};

// No step depends on a flag, so V13 to V25 share these three. What differs between the versions,
// such as the loader's call, comes from the release row.
constexpr SequenceStep kBricsSequence[] = {
    {InstallStep::FileSet},
    {InstallStep::RemoveOldLspFiles},
    {InstallStep::BricsLoader, true},
};

// GstarCAD: GstarCAD 8 and the years 2015..2025; only the releases from
// 2022 on, which register themselves per user, can be chosen on the page.
constexpr ReleaseRow kGstarReleases[] = {
    {4, 8, "rbGstar8", "V8", "R13.0", "", "x64\\_dllG8", "_gs", &kGstarLoader, kHidden | kNamed | kNoSettingsEntry},
    {5, 2015, "rbGstar2015", "2015", "R15.0", "_acxG15", "x64\\_dllG16", "_gs", &kGstarLoader, kHidden | kNeverOffered | kNamed},
    {6, 2016, "rbGstar2016", "2016", "R16.0", "_acxG16", "x64\\_dllG16", "_gs", &kGstarLoader, kHidden | kNeverOffered | kNamed},
    {7, 2017, "rbGstar2017", "2017", "R17.0", "_acxG17", "x64\\_dllG", "_gs", &kGstarLoader, kNeverOffered | kNamed},
    {8, 2018, "rbGstar2018", "2018", "R18", "_acxG18", "x64\\_dllG", "_gs", &kGstarLoader, kNeverOffered | kNamed},
    {9, 2019, "rbGstar2019", "2019", "R19", "_acxG19", "x64\\_dllG", "_gs", &kGstarLoader, kNeverOffered | kNamed},
    {10, 2020, "rbGstar2020", "2020", "R20", "_acxG20", "x64\\_dllG20", "_gs", &kGstarLoader, kNeverOffered | kNamed},
    {11, 2021, "rbGstar2021", "2021", "R21", "_acxG21", "x64\\_dllG20", "_gs", &kGstarLoader, kNeverOffered | kNamed},
    {12, 2022, "rbGstar2022", "2022", "R22", "_acxG22", "x64\\_dllG20", "_gs", &kGstarLoader, kScanned | kNamed},
    {13, 2023, "rbGstar2023", "2023", "R23", "_acxG23", "x64\\_dllG23", "_gs", &kGstarLoader, kScanned | kNamed},
    {14, 2024, "rbGstar2024", "2024", "R24", "_acxG24", "x64\\_dllG23", "_gs", &kGstarLoader, kScanned | kNamed},
    {15, 2025, "rbGstar2025", "2025", "R25", "_acxG25", "x64\\_dllG23", "_gs", &kGstarLoader, kScanned | kNamed},
};

// Modules of earlier versions are removed before the new files arrive and
// once more after them, as the archives may bring old names back.
constexpr SequenceStep kGstarSequence[] = {
    {InstallStep::RemoveOldLspFiles},
    {InstallStep::FileSet},
    {InstallStep::RemoveOldLspFiles},
    {InstallStep::GstarLoader, true},
    {InstallStep::GstarProfile, true},
    {InstallStep::GstarSupportPath, true},
};

// ZwCAD: one release, shown but never chosen.
constexpr ReleaseRow kZwReleases[] = {
    {0, 2017, "rbZwCAD2017", "2017", "", "_acxZ17", "x64\\_dllZ", "", nullptr, 0},
};

// ProgramOf searches by the environment number and not by position, so the numbers must stay
// unique, or a later entry with the same number would never be found. Releases keep pointers to
// these elements, which is why they live in a fixed array. Fields that are left out take the
// defaults of the type, and some of them steer the code below: an empty extender setting, for one,
// makes SettingsEntry use the release name.
const std::array<CadProgram, 5> kPrograms = {{
    {
        .environment = 0,
        .name = "AutoCAD",
        .groupWord = "AutoCAD ",
        .executable = "acad",
        .environmentButton = "rbAcFull",
        .environmentTop = 33,
        .releasePage = "tsAutoCAD",
        .buttonsPerColumn = 5,
        .offersEarlierChoice = true,
        .releases = kAcadReleases,
        .scan = ReleaseScan::Listed,
        .machineRoot = "\\Software\\Autodesk\\AutoCAD",
        .folderLookup = FolderLookup::Acad,
        .profileLookup = ProfileLookup::Acad,
        .fasFolder = "_fasA",
        .fasFolderWithExtender = "_fasA",
        .settingsKey = "AcadVer",
        .shortcutWord = "AutoCAD ",
        .loaderIndented = true,
        .sequence = kAcadSequence,
    },
    {
        .environment = 1,
        .name = "AutoCAD LT",
        .groupWord = "AutoCAD ",
        .executable = "acadlt",
        .environmentButton = "rbAcLT",
        // Lies under the Bricscad button, which comes after it and covers it.
        .environmentTop = 65,
        .environmentEnabled = false,
        .releasePage = "tsAutoCADLT",
        .buttonsPerColumn = 4,
        .addOns = true,
        .releases = kLtReleases,
        .profileLookup = ProfileLookup::Acad,
        .fasFolder = "_fasLC",
        .fasFolderWithExtender = "_fasLE",
        .settingsKey = "LT",
        .extenderSetting = "Extender",
        .toolkitSetting = "CADSTA",
        .shortcutWord = "AutoCAD LT ",
        .sequence = kLtSequence,
    },
    {
        .environment = 2,
        .name = "Bricscad",
        .groupWord = "Bricscad ",
        .executable = "bricscad",
        .environmentButton = "rbBrics",
        .environmentTop = 65,
        .releasePage = "tsBricscad",
        .buttonsPerColumn = 5,
        .offersEarlierChoice = true,
        .releases = kBricsReleases,
        .releasePrefix = "V",
        .scan = ReleaseScan::Listed,
        .machineRoot = "\\SOFTWARE\\Bricsys\\Bricscad",
        .folderLookup = FolderLookup::Brics,
        .profileLookup = ProfileLookup::Brics,
        .fasFolder = "_fasB",
        .fasFolderWithExtender = "_fasB",
        .settingsKey = "Brics",
        .shortcutWord = "Bricscad ",
        .sequence = kBricsSequence,
    },
    {
        .environment = 3,
        .name = "GstarCAD",
        .groupWord = "GstarCAD ",
        .executable = "gcad",
        .environmentButton = "rbGstar",
        .environmentTop = 97,
        .releasePage = "tsGstarCAD",
        .buttonsPerColumn = 3,
        .offersEarlierChoice = true,
        .notebookClick = true,
        .releases = kGstarReleases,
        .scan = ReleaseScan::ListedForUser,
        .machineRoot = "\\Software\\Gstarsoft\\GstarCAD",
        .sharedMediumFolder = "x64\\_dllG20",
        .folderLookup = FolderLookup::Gstar,
        .profileLookup = ProfileLookup::Gstar,
        .fasFolder = "_fasG",
        .fasFolderWithExtender = "_fasG",
        .settingsKey = "Gstar",
        .shortcutWord = "GstarCAD ",
        .shortcutSuffix = " x64",
        .sequence = kGstarSequence,
    },
    {
        .environment = 4,
        .name = "ZwCAD",
        .groupWord = "",
        .executable = "ZWCAD",
        .environmentButton = "rbZwCAD",
        .environmentTop = 129,
        .environmentShown = false,
        .environmentEnabled = false,
        .environmentButtonClicks = false,
        .releasePage = "tsZwCAD",
        .releaseChoosable = false,
        .releases = kZwReleases,
        .fasFolder = "_fasZ",
        .fasFolderWithExtender = "_fasZ",
        .settingsKey = "ZwCAD",
        .shortcutWord = "ZwCAD ",
        // No sequence: the wizard never reaches the ready page with ZwCAD.
    },
}};

// Begins each shortcut name, and the uninstall and the check search for installations by that name
// when ENV and /RELEASE are given. With another text here, the planned name would no longer equal
// the names of installations made before the change.
constexpr std::string_view kShortcutHead = "Tervo_K V17 ";

// A text of the release's row; empty without a row.
std::string RowText(const Release& release, std::string_view ReleaseRow::*field) {
  // The column is chosen by a member pointer, so one lookup serves the five plain text getters
  // below. An empty result has two possible causes: no row, or a row whose column is empty.
  const ReleaseRow* row = release.Row();
  return row ? std::string(row->*field) : std::string();
}

}  // namespace

// A view of the built-in table, valid for the whole life of the program.
std::span<const CadProgram> CadPrograms() { return kPrograms; }

// The first entry with this number wins. The pointer leads into the caller's list and is valid
// only as long as that list. A number that is not in the list, such as the -1 callers start from,
// gives null.
const CadProgram* ProgramOf(std::span<const CadProgram> programs, int environment) {
  for (const CadProgram& program : programs) {
    if (program.environment == environment) return &program;
  }
  return nullptr;
}

// Looks only in the built-in table. A caller that was handed its own list must use the form above,
// or it gets a pointer into a different table.
const CadProgram* ProgramOf(int environment) { return ProgramOf(kPrograms, environment); }

// The name must match exactly, and only this program's rows are searched: "rb2018" finds tag 15 in
// AutoCAD and nothing in Bricscad.
const ReleaseRow* RowOfButton(const CadProgram& program, std::string_view button) {
  for (const ReleaseRow& row : program.releases) {
    if (row.button == button) return &row;
  }
  return nullptr;
}

// A tag has meaning only together with its program: tag 4 is 2007 in AutoCAD, 2009 in AutoCAD LT,
// V13 in Bricscad and V8 in GstarCAD. A tag of -1 matches no row, which is how a release that is
// not chosen yet is expressed.
const ReleaseRow* Release::Row() const {
  if (!program) return nullptr;
  for (const ReleaseRow& row : program->releases) {
    if (row.tag == tag) return &row;
  }
  return nullptr;
}

// All the given flags must be set, not just one of them. For kScanned | kNamed the GstarCAD 2022
// row gives true, while 2021 gives false because it has only kNamed. Without a row the answer is
// false even for no flags at all, so Sequence has to test for unconditional steps itself.
bool Release::Has(std::uint32_t flags) const {
  const ReleaseRow* row = Row();
  return row != nullptr && (row->flags & flags) == flags;
}

// Without a program the result is -1, a number that no entry of the built-in table uses.
int Release::Environment() const { return program ? program->environment : -1; }
std::string_view Release::Name() const { return program ? program->name : std::string_view(); }

// 0 marks a release without a row; no row in the tables has that number.
int Release::Number() const {
  const ReleaseRow* row = Row();
  return row ? row->number : 0;
}

// Built from the prefix and the number, not from the caption on the button. Bricscad with tag 15
// gives "V" and 24, so "V24". A row found here implies a program, so the prefix can be read
// without a further test.
std::string Release::ReleaseName() const {
  const ReleaseRow* row = Row();
  return row ? std::string(program->releasePrefix) + Text(row->number) : std::string();
}

std::string Release::ButtonName() const { return RowText(*this, &ReleaseRow::button); }
// Empty for AutoCAD LT and ZwCAD, whose rows have no registry key.
std::string Release::ReleaseKey() const { return RowText(*this, &ReleaseRow::releaseKey); }

// The relative form drops one leading backslash, for a path that is given below a root key.
// AutoCAD 2018 gives "\Software\Autodesk\AutoCAD\R22.0", or "Software\Autodesk\AutoCAD\R22.0" when
// relative. With a program but no matching row the path ends in the backslash, so a caller that
// needs a release key has to make sure there is a row.
std::string Release::KeyPath(bool relative) const {
  if (!program) return {};
  std::string_view root = program->machineRoot;
  if (relative && !root.empty() && root.front() == '\\') root.remove_prefix(1);
  return std::string(root) + "\\" + ReleaseKey();
}

// Can be empty for an existing release as well: AutoCAD LT 2016 and GstarCAD 8 have no medium
// folder of their own.
std::string Release::MediumFolder() const { return RowText(*this, &ReleaseRow::mediumFolder); }
std::string Release::LibraryFolder() const { return RowText(*this, &ReleaseRow::libraryFolder); }
std::string Release::MenuSubfolder() const { return RowText(*this, &ReleaseRow::menuFolder); }

// Depends on the program alone; the tag plays no part. Only AutoCAD LT has two different folders,
// "_fasLE" with the extender and "_fasLC" without; the other programs name the same folder twice.
std::string Release::FasFolder(bool extender) const {
  if (!program) return {};
  return std::string(extender ? program->fasFolderWithExtender : program->fasFolder);
}

// The key and the value of the release's settings entry. Rows with kNoSettingsEntry, such as
// GstarCAD 8, have none, and neither has a release without a row.
std::optional<std::pair<std::string, std::string>> Release::SettingsEntry(bool toolkit) const {
  const ReleaseRow* row = Row();
  if (row == nullptr || (row->flags & kNoSettingsEntry) != 0) return std::nullopt;
  std::string value = ReleaseName();
  // A program with an extender setting stores which add-on is used instead of the release. AutoCAD
  // LT gives "LT" with "CADSTA" for the toolkit and "LT" with "Extender" otherwise, whatever the
  // year; Bricscad V24 gives "Brics" with "V24".
  if (!program->extenderSetting.empty()) {
    value = std::string(toolkit ? program->toolkitSetting : program->extenderSetting);
  }
  return std::pair{std::string(program->settingsKey), value};
}

// Also serves as the installation's name when the uninstall or the check looks for it, so the
// spelling must stay the same down to the blanks. A program without a matching row still gives a
// text, only with no release in it; an empty result means that there is no program.
std::string Release::ShortcutName() const {
  if (!program) return {};
  // For Bricscad V24 the parts are "Tervo_K V17 ", "Bricscad " and "V24", followed by the
  // program's suffix. The blanks between them belong to the table texts, and none are added here.
  return std::string(kShortcutHead) + std::string(program->shortcutWord) + ReleaseName() +
         std::string(program->shortcutSuffix);
}

// Empty for AutoCAD LT and ZwCAD, whose rows have a null loader. Otherwise the result is a copy,
// so the caller does not depend on the table.
std::optional<LoaderFile> Release::Loader() const {
  const ReleaseRow* row = Row();
  if (row == nullptr || row->loader == nullptr) return std::nullopt;
  return *row->loader;
}

// Keeps the order and the repetitions of the table: GstarCAD removes old files twice on purpose.
// When the tag has no row, the steps tied to a flag drop out and the unconditional ones remain, so
// a filled list does not prove that the release exists.
std::vector<SequenceStep> Release::Sequence() const {
  std::vector<SequenceStep> steps;
  if (!program) return steps;
  for (const SequenceStep& step : program->sequence) {
    if (step.onlyWith == 0 || Has(step.onlyWith)) steps.push_back(step);
  }
  return steps;
}

// The tag is not checked here; a wrong one shows only later, when Row finds nothing.
Release ReleaseOf(int environment, int tag) { return Release{ProgramOf(environment), tag}; }

// Uses the programs of the wizard's state and not the built-in table, so the result must not
// outlive that list. The tag is the one chosen for this environment, and -1 when the environment
// is unknown.
Release ChosenRelease(const InstallerState& st) {
  const CadProgram* program = ProgramOf(st.programs, st.Srodowisko);
  return Release{program, program ? st.ChosenTag(program->environment) : -1};
}

// Finds only rows that carry kNamed; being hidden or never offered does not matter. AutoCAD 2010
// lacks the flag and gives nothing, while GstarCAD 2015 is hidden but is found with tag 5. The
// result points to the program passed in, which must therefore outlive it.
std::optional<Release> ReleaseNumbered(const CadProgram& program, int number) {
  for (const ReleaseRow& row : program.releases) {
    if ((row.flags & kNamed) != 0 && row.number == number) return Release{&program, row.tag};
  }
  return std::nullopt;
}

}  // namespace tvk
