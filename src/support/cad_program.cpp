#include "support/cad_program.h"

#include <array>

#include "support/state.h"

namespace tvk {
namespace {

using Entry = std::optional<std::pair<std::string, std::string>>;

std::string Text(int n) { return std::to_string(n); }

// AutoCAD: Tags 4..21 are the years 2007..2024.
int AcadYear(int tag) { return tag + 2003; }

std::string AcadMediumFolder(int tag) {
  if (tag == 0) return "_acx00";
  if (tag >= 1 && tag <= 3) return "_acx04";
  if (tag >= 4 && tag <= 6) return "_acx07";
  if (tag == 7) return "_acx10";
  if (tag == 8) return "_acx11";
  if (tag == 9) return "_acx12";
  if (tag >= 10 && tag <= 11) return "_acx13";
  if (tag >= 12 && tag <= 13) return "_acx15";
  if (tag >= 14 && tag <= 21) return "_acx" + Text(AcadYear(tag) % 100);
  return "";
}

constexpr SequenceStep kAcadSequence[] = {
    {InstallStep::FileSet},
    {InstallStep::RemoveOldLspFiles},
    // The support path entry exists from AutoCAD 2016 (Tag 13) on.
    {InstallStep::AcadSupportPath, true, 13},
    {InstallStep::AcadLoader, true},
    {InstallStep::AcadWorkspace, true},
};

// AutoCAD LT: Tags 2..11 are the years 2007..2016.
int LtYear(int tag) { return tag + 2005; }

std::string LtMediumFolder(int tag) {
  if (tag >= 0 && tag <= 1) return "_acx04";
  if (tag >= 2 && tag <= 4) return "_acx07";
  if (tag >= 5 && tag <= 6) return "_acx10";
  if (tag == 7) return "_acx12";
  if (tag >= 8 && tag <= 9) return "_acx13";
  if (tag == 10) return "_acx15";
  return "";
}

// AutoCAD LT has no loader file and no profile settings: the file set only.
constexpr SequenceStep kLtSequence[] = {
    {InstallStep::FileSet},
    {InstallStep::RemoveOldLspFiles},
};

// Bricscad: Tags 4..16 are the versions V13..V25.
int BricsVersion(int tag) { return tag + 9; }
bool BricsKnown(int tag) { return tag >= 1 && tag <= 16; }

constexpr SequenceStep kBricsSequence[] = {
    {InstallStep::FileSet},
    {InstallStep::RemoveOldLspFiles},
    {InstallStep::BricsLoader, true},
};

// GstarCAD: Tag 4 is GstarCAD 8; Tags 5..15 are the years 2015..2025.
int GstarNumber(int tag) { return tag == 4 ? 8 : tag + 2010; }

std::string GstarMediumFolder(int tag) {
  if (tag >= 1 && tag <= 3) return "_acxG1" + Text(tag - 1);
  if (tag >= 5 && tag <= 15) return "_acxG" + Text(tag + 10);
  return "";
}

std::string GstarLibraryFolder(int tag) {
  if (tag == 4) return "x64\\_dllG8";
  if (tag >= 5 && tag <= 6) return "x64\\_dllG16";
  if (tag >= 7 && tag <= 9) return "x64\\_dllG";
  if (tag >= 10 && tag <= 12) return "x64\\_dllG20";
  if (tag >= 13 && tag <= 15) return "x64\\_dllG23";
  return "x86\\_dllG";
}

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

constexpr std::string_view kShortcutHead = "Tervo_K V17 ";

const std::array<CadProgram, 5> kPrograms = {{
    {
        .environment = 0,
        .name = "AutoCAD",
        .groupWord = "AutoCAD ",
        .environmentButton = "rbAcFull",
        .executable = "acad",
        .chosenTag = &InstallerState::AcadTag,
        .offersEarlierChoice = true,
        .buttonPrefix = "rb",
        .firstTag = 8,
        .lastTag = 21,
        .number = AcadYear,
        .scan = ReleaseScan::Listed,
        .disabledFrom = 4,
        .disabledTo = 7,
        .scanFrom = 8,
        .scanTo = 21,
        .machineRoot = "\\Software\\Autodesk\\AutoCAD",
        .releaseList = &InstallerState::slAcFull,
        .releaseKey = [](int tag) { return "R" + std::string(AcadReleaseOf(tag)); },
        .folderLookup = FolderLookup::Acad,
        .profileLookup = ProfileLookup::Acad,
        .mediumFolder = AcadMediumFolder,
        .libraryFolder = [](int) { return std::string("x64\\_dllA"); },
        .menuSubfolder = [](int tag) { return std::string(tag >= 7 ? "_ac" : "_ac9"); },
        .fasFolder = "_fasA",
        .fasFolderWithExtender = "_fasA",
        .settingsEntry = [](int tag, bool) -> Entry { return std::pair{"AcadVer", Text(AcadYear(tag))}; },
        .shortcutName = [](int tag) { return std::string(kShortcutHead) + "AutoCAD " + Text(AcadYear(tag)); },
        .loader = [](int) -> std::optional<LoaderFile> { return LoaderFile{"acaddoc.lsp", "(tvk_init)"}; },
        .loaderIndented = true,
        .sequence = kAcadSequence,
    },
    {
        .environment = 1,
        .name = "AutoCAD LT",
        .groupWord = "AutoCAD ",
        .environmentButton = "rbAcLT",
        .executable = "acadlt",
        .chosenTag = &InstallerState::LtTag,
        .buttonPrefix = "rbLT",
        .firstTag = 2,
        .lastTag = 11,
        .number = LtYear,
        .profileLookup = ProfileLookup::Acad,
        .mediumFolder = LtMediumFolder,
        .libraryFolder = [](int) { return std::string("x64\\_dllA"); },
        .fasFolder = "_fasLC",
        .fasFolderWithExtender = "_fasLE",
        .settingsEntry = [](int, bool toolkit) -> Entry {
          return std::pair{"LT", toolkit ? "CADSTA" : "Extender"};
        },
        .shortcutName = [](int tag) { return std::string(kShortcutHead) + "AutoCAD LT " + Text(LtYear(tag)); },
        .sequence = kLtSequence,
    },
    {
        .environment = 2,
        .name = "Bricscad",
        .groupWord = "Bricscad ",
        .environmentButton = "rbBrics",
        .executable = "bricscad",
        .chosenTag = &InstallerState::BricsTag,
        .offersEarlierChoice = true,
        .buttonPrefix = "rbBrics",
        .commandLinePrefix = "V",
        .firstTag = 4,
        .lastTag = 16,
        .number = BricsVersion,
        .scan = ReleaseScan::Listed,
        .scanFrom = 4,
        .scanTo = 16,
        .machineRoot = "\\SOFTWARE\\Bricsys\\Bricscad",
        .releaseList = &InstallerState::slBrics,
        .releaseKey = [](int tag) { return "V" + Text(BricsVersion(tag)) + "x64"; },
        .folderLookup = FolderLookup::Brics,
        .profileLookup = ProfileLookup::Brics,
        .mediumFolder = [](int tag) { return BricsKnown(tag) ? "_acxB" + Text(BricsVersion(tag)) : std::string(); },
        .libraryFolder = [](int) { return std::string("x64\\_dllB"); },
        .menuSubfolder = [](int) { return std::string("_br"); },
        .fasFolder = "_fasB",
        .fasFolderWithExtender = "_fasB",
        .settingsEntry = [](int tag, bool) -> Entry {
          if (!BricsKnown(tag)) return std::nullopt;
          return std::pair{"Brics", "V" + Text(BricsVersion(tag))};
        },
        .shortcutName = [](int tag) { return std::string(kShortcutHead) + "Bricscad V" + Text(BricsVersion(tag)); },
        // Versions before V19 (Tag 10) run the call through (command).
        .loader = [](int tag) -> std::optional<LoaderFile> {
          return LoaderFile{"on_doc_load.lsp", tag <= 9 ? "(command \"(tvk_init)\")" : "(tvk_init)"};
        },
        .sequence = kBricsSequence,
    },
    {
        .environment = 3,
        .name = "GstarCAD",
        .groupWord = "GstarCAD ",
        .environmentButton = "rbGstar",
        .executable = "gcad",
        .chosenTag = &InstallerState::GstarTag,
        .offersEarlierChoice = true,
        .buttonPrefix = "rbGstar",
        .firstTag = 4,
        .lastTag = 15,
        .number = GstarNumber,
        .scan = ReleaseScan::ListedForUser,
        .disabledFrom = 5,
        .disabledTo = 11,
        .scanFrom = 12,
        .scanTo = 15,
        .machineRoot = "\\Software\\Gstarsoft\\GstarCAD",
        .releaseList = &InstallerState::slGstar8,
        .releaseKey = [](int tag) { return "R" + std::string(GstarReleaseOf(tag)); },
        .sharedMediumFolder = "x64\\_dllG20",
        .folderLookup = FolderLookup::Gstar,
        .profileLookup = ProfileLookup::Gstar,
        .mediumFolder = GstarMediumFolder,
        .libraryFolder = GstarLibraryFolder,
        .menuSubfolder = [](int) { return std::string("_gs"); },
        .fasFolder = "_fasG",
        .fasFolderWithExtender = "_fasG",
        .settingsEntry = [](int tag, bool) -> Entry {
          if (tag < 5 || tag > 15) return std::nullopt;
          return std::pair{"Gstar", Text(GstarNumber(tag))};
        },
        .shortcutName = [](int tag) {
          return std::string(kShortcutHead) + "GstarCAD " + Text(GstarNumber(tag)) + " x64";
        },
        .loader = [](int) -> std::optional<LoaderFile> { return LoaderFile{"gcad.lsp", "(tvk_init)"}; },
        .sequence = kGstarSequence,
    },
    {
        .environment = 4,
        .name = "ZwCAD",
        .groupWord = "",
        .environmentButton = "rbZwCAD",
        .environmentButtonClicks = false,
        .executable = "ZWCAD",
        .chosenTag = &InstallerState::ZwTag,
        .buttonPrefix = "rbZwCAD",
        .firstTag = 0,
        .lastTag = -1,  // no release is chosen from the command line
        .number = [](int) { return 2017; },
        .mediumFolder = [](int tag) { return tag == 0 ? std::string("_acxZ17") : std::string(); },
        .libraryFolder = [](int) { return std::string("x64\\_dllZ"); },
        .fasFolder = "_fasZ",
        .fasFolderWithExtender = "_fasZ",
        .settingsEntry = [](int tag, bool) -> Entry {
          if (tag != 0) return std::nullopt;
          return std::pair{"ZwCAD", "2017"};
        },
        .shortcutName = [](int) { return std::string(kShortcutHead) + "ZwCAD 2017"; },
        // No sequence: the wizard never reaches the ready page with ZwCAD.
    },
}};

}  // namespace

std::string_view AcadReleaseOf(int acadTag) {
  if (acadTag < 0 || acadTag >= static_cast<int>(AcadReleaseTable.size())) return {};
  return AcadReleaseTable[static_cast<std::size_t>(acadTag)];
}

std::string_view GstarReleaseOf(int gstarTag) {
  const int i = gstarTag - 4;
  if (i < 0 || i >= static_cast<int>(GstarReleaseTable.size())) return {};
  return GstarReleaseTable[static_cast<std::size_t>(i)];
}

std::span<const CadProgram> CadPrograms() { return kPrograms; }

const CadProgram* ProgramOf(int environment) {
  for (const CadProgram& program : kPrograms) {
    if (program.environment == environment) return &program;
  }
  return nullptr;
}

int Release::Environment() const { return program ? program->environment : -1; }
std::string_view Release::Name() const { return program ? program->name : std::string_view(); }
int Release::Number() const { return program ? program->number(tag) : 0; }
std::string Release::ButtonName() const {
  return program ? std::string(program->buttonPrefix) + Text(Number()) : std::string();
}
std::string Release::ReleaseKey() const { return program ? program->releaseKey(tag) : std::string(); }
std::string Release::MediumFolder() const { return program ? program->mediumFolder(tag) : std::string(); }
std::string Release::LibraryFolder() const { return program ? program->libraryFolder(tag) : std::string(); }
std::string Release::MenuSubfolder() const { return program ? program->menuSubfolder(tag) : std::string(); }
std::string Release::FasFolder(bool extender) const {
  if (!program) return {};
  return std::string(extender ? program->fasFolderWithExtender : program->fasFolder);
}
std::optional<std::pair<std::string, std::string>> Release::SettingsEntry(bool toolkit) const {
  return program ? program->settingsEntry(tag, toolkit) : std::nullopt;
}
std::string Release::ShortcutName() const { return program ? program->shortcutName(tag) : std::string(); }
std::optional<LoaderFile> Release::Loader() const { return program ? program->loader(tag) : std::nullopt; }

std::vector<SequenceStep> Release::Sequence() const {
  std::vector<SequenceStep> steps;
  if (!program) return steps;
  for (const SequenceStep& step : program->sequence) {
    if (tag >= step.fromTag) steps.push_back(step);
  }
  return steps;
}

Release ReleaseOf(int environment, int tag) { return Release{ProgramOf(environment), tag}; }

Release ChosenRelease(const InstallerState& st) {
  const CadProgram* program = ProgramOf(st.Srodowisko);
  return Release{program, program ? st.*(program->chosenTag) : -1};
}

std::optional<Release> ReleaseNumbered(const CadProgram& program, int number) {
  for (int tag = program.firstTag; tag <= program.lastTag; ++tag) {
    if (program.number(tag) == number) return Release{&program, tag};
  }
  return std::nullopt;
}

}  // namespace tvk
