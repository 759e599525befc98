// The file set: the update rule and its version files, the choice of release,
// library, menu and FAS folders, the steps that depend on the working
// directory, the progress range and the removal of obsolete LISP files.
#include "install/file_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "install/install_fixture.h"
#include "platform/files/files.h"
#include "support/helpers.h"
#include "testkit/faults.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;

// ---- The update rule ------------------------------------------------------

struct RuleCase {
  // Used as the test name, so it must be unique and free of spaces and punctuation other than
  // underscores.
  const char* label;
  // Goes into plan.productInstalled. While it is false the versions do not matter, as the first
  // row shows with 5 against 5.
  bool jestTervo;
  // Goes into plan.reinstallAll, which overrides the version comparison.
  bool ponownie;
  const char* sourceInf;  // nullptr: no file
  const char* targetInf;
  bool installs;
};
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.label; }

class ShouldInstallTest : public InstallTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ShouldInstallTest, ComparesTheContentVersions) {
  const RuleCase& c = GetParam();
  // Both folders exist in every row, so a null version means a missing file and not a missing
  // folder.
  fs::create_directories(prefix.Host("C:\\src"));
  fs::create_directories(prefix.Host("C:\\dst"));
  if (c.sourceInf) prefix.WriteFile("C:\\src\\Version17.inf", c.sourceInf);
  if (c.targetInf) prefix.WriteFile("C:\\dst\\Version17.inf", c.targetInf);
  plan.productInstalled = c.jestTervo;
  plan.reinstallAll = c.ponownie;
  EXPECT_EQ(ShouldInstall(run, "C:\\src", "C:\\dst"), c.installs);
}

// Taken together, the rows skip a folder only when the product is installed, a full reinstall is
// not asked for, the source version is not zero and it is not above the target's. A source of zero
// installs even over a higher target: "5\r\n" reads as 0 and still installs over 9. A target of
// zero loses to 5 by plain comparison.
INSTANTIATE_TEST_SUITE_P(
    Versions, ShouldInstallTest,
    ::testing::Values(RuleCase{"first_installation", false, false, "5", "5", true},
                      RuleCase{"same_version_skips", true, false, "5", "5", false},
                      RuleCase{"older_target_installs", true, false, "5", "4", true},
                      RuleCase{"newer_target_skips", true, false, "4", "5", false},
                      RuleCase{"missing_target_file", true, false, "5", nullptr, true},
                      RuleCase{"missing_source_file", true, false, nullptr, "5", true},
                      RuleCase{"line_break_source_is_zero", true, false, "5\r\n", "9", true},
                      RuleCase{"line_break_target_is_zero", true, false, "5", "5\r\n", true},
                      RuleCase{"copy_all_again", true, true, "5", "5", true}),
    [](const auto& info) { return std::string(info.param.label); });

// The whole content must be the number. A trailing space or line break, a leading letter, an empty
// file and a missing file all give 0, so callers cannot tell these apart from a real version 0.
// This is what the line-break rows of the update rule depend on.
TEST_F(InstallTest, ReadVersionInfTakesExactlyOneInteger) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"5", 5}, {"17", 17}, {"5\r\n", 0}, {"5 ", 0}, {"x5", 0}, {"", 0}};
  for (const auto& [content, expected] : cases) {
    prefix.WriteFile("C:\\v\\Version17.inf", content);
    EXPECT_EQ(ReadVersionInf("C:\\v"), expected) << '"' << content << '"';
  }
  EXPECT_EQ(ReadVersionInf("C:\\nothing"), 0);
}

// ---- Release, library, menu and FAS folders --------------------------------

struct ReleaseCase {
  const char* label;
  int environment;
  // Counted separately for each environment, so it means nothing alone: 13 is the 2016 release for
  // kAutoCAD and the 2023 release for kGstarCAD.
  int tag;
  // Matters for the kAutoCADLT rows, where true goes with _fasLE and false with _fasLC.
  bool extender;
  std::string release;  // medium folder installed into the product folder
  // Folder holding the _dll.zxt archive whose files go into the product folder.
  std::string library;
  std::string menu;  // "" when the environment has no menu subfolder
  // Medium folder whose files are the last ones expected in the product folder.
  std::string fas;
};
void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.label; }

class ReleaseChoiceTest : public InstallTest, public ::testing::WithParamInterface<ReleaseCase> {};

// Runs a whole installation and checks two things: the log for what went directly into the product
// folder, in installation order, and the disk for the menu folder. Message boxes are not looked at
// here.
TEST_P(ReleaseChoiceTest, InstallsTheFoldersOfTheChosenRelease) {
  const ReleaseCase& c = GetParam();
  MakeMedium();
  Choose(c.environment, c.tag);
  plan.extender = c.extender;
  PrepareFileSet();
  ASSERT_TRUE(InstallFileSet(run));

  std::vector<std::string> product;  // names installed directly into the product folder
  for (const auto& r : Log()) {
    // Keeps records that start with the product folder and have no further backslash, so files in
    // subfolders drop out. The kind test also drops the opening {0, kProductDir} record, which
    // would otherwise add an empty name.
    if (r.kind == 10 && r.path.rfind(kProductDir, 0) == 0 && r.path.find('\\', std::string(kProductDir).size()) == std::string::npos)
      product.push_back(r.path.substr(std::string(kProductDir).size()));
  }
  // Without a release name the "x64" folder itself is the release folder.
  std::vector<std::string> expected =
      c.release == "x64" ? std::vector<std::string>{"TvkV17.exe", "Uninstall.exe", "XCRun.dll"}
                         : std::vector<std::string>{MediumFileName(c.release, 1), MediumFileName(c.release, 2)};
  // The product list is never sorted, so this fixes the order of the steps too: release folder,
  // library archive, the four files of _exe, then the FAS folder. Moving a step in the installer
  // breaks this comparison even when the same files arrive.
  expected.insert(expected.end(), {MediumFileName(c.library + "\\_dll.zxt", 1),
                                       MediumFileName(c.library + "\\_dll.zxt", 2),
                                       "exe_001.dat", "exe_002.dat", "shapelib.dll", "unitres.dll",
                                   MediumFileName(c.fas, 1), MediumFileName(c.fas, 2)});
  EXPECT_EQ(product, expected);
  std::vector<std::string> menu;
  for (const auto& entry : fs::directory_iterator(prefix.Host(std::string(kProductDir) + "_mnu")))
    menu.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the found names are sorted. The expected list is not: it
  // relies on the environment's own menu names coming before "mnu_". A new menu folder whose names
  // sort later would need the expected list sorted as well.
  std::sort(menu.begin(), menu.end());
  std::vector<std::string> expectedMenu;
  if (!c.menu.empty()) expectedMenu = {MediumFileName(c.menu, 1), MediumFileName(c.menu, 2)};
  expectedMenu.insert(expectedMenu.end(), {"mnu_001.dat", "mnu_002.dat"});
  EXPECT_EQ(menu, expectedMenu);
}

// The release, library and menu folders are chosen independently, so one cannot be derived from
// another. GstarCAD2015 takes release folder _acxG15 but library _dllG16, AutoCAD2009 alone among
// the AutoCAD rows uses _mnu\_ac9, and GstarCAD8 has no release folder of its own and falls back
// to x64. AutoCAD2016 and LT2015Toolkit share _acx15.
INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseChoiceTest,
    ::testing::Values(
        ReleaseCase{"AutoCAD2016", kAutoCAD, 13, false, "x64\\_acx15", "x64\\_dllA", "_mnu\\_ac", "_fasA"},
        ReleaseCase{"AutoCAD2009", kAutoCAD, 6, false, "x64\\_acx07", "x64\\_dllA", "_mnu\\_ac9", "_fasA"},
        ReleaseCase{"AutoCAD2024", kAutoCAD, 21, false, "x64\\_acx24", "x64\\_dllA", "_mnu\\_ac", "_fasA"},
        ReleaseCase{"AutoCAD2011", kAutoCAD, 8, false, "x64\\_acx11", "x64\\_dllA", "_mnu\\_ac", "_fasA"},
        ReleaseCase{"BricscadV25", kBricsCAD, 16, false, "x64\\_acxB25", "x64\\_dllB", "_mnu\\_br", "_fasB"},
        ReleaseCase{"BricscadV13", kBricsCAD, 4, false, "x64\\_acxB13", "x64\\_dllB", "_mnu\\_br", "_fasB"},
        ReleaseCase{"GstarCAD2019", kGstarCAD, 9, false, "x64\\_acxG19", "x64\\_dllG", "_mnu\\_gs", "_fasG"},
        ReleaseCase{"GstarCAD2020", kGstarCAD, 10, false, "x64\\_acxG20", "x64\\_dllG20", "_mnu\\_gs", "_fasG"},
        ReleaseCase{"GstarCAD2023", kGstarCAD, 13, false, "x64\\_acxG23", "x64\\_dllG23", "_mnu\\_gs", "_fasG"},
        ReleaseCase{"GstarCAD2015", kGstarCAD, 5, false, "x64\\_acxG15", "x64\\_dllG16", "_mnu\\_gs", "_fasG"},
        ReleaseCase{"GstarCAD8", kGstarCAD, 4, false, "x64", "x64\\_dllG8", "_mnu\\_gs", "_fasG"},
        ReleaseCase{"LT2012Extender", kAutoCADLT, 7, true, "x64\\_acx12", "x64\\_dllA", "", "_fasLE"},
        ReleaseCase{"LT2015Toolkit", kAutoCADLT, 10, false, "x64\\_acx15", "x64\\_dllA", "", "_fasLC"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Steps that read the working directory ----------------------------------

TEST_F(InstallTest, ProgramFilesMissingFromTheWorkingDirectoryAreReportedAndTheSetGoesOn) {
  MakeMedium();
  PrepareFileSet();
  // Declared before cwd and so destroyed after it: the folder outlives its use as the working
  // directory.
  TempDir elsewhere;
  ScopedWorkingDirectory cwd(elsewhere.path());
  // Success although four single files were not copied; such failures are reported but do not
  // decide the result.
  EXPECT_TRUE(InstallFileSet(run));
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "Problem z kopiowaniem pliku TvkV17.exe", "Problem z kopiowaniem pliku Uninstall.exe",
                         "Problem z kopiowaniem pliku XCRun.dll",
                         "Problem kopiowania plik\xc3\xb3w do folderu: " + run.folders.data}));
  EXPECT_EQ(ui.messages[0].type, MsgType::Error);
  // A missing program file is an error, while the missing icon for the data folder is only a
  // warning.
  EXPECT_EQ(ui.messages[3].type, MsgType::Warning);
  EXPECT_FALSE(fs::exists(prefix.Host(std::string(kProductDir) + "TvkV17.exe")));
}

// A program file refused as a link leaving the medium says why in its box
// (and so in the log of the wizard, which shows the box), as a folder
// file's refusal does; the set goes on.
TEST_F(InstallTest, AProgramFileThatIsALinkLeavingTheMediumIsNamedWithItsReason) {
  MakeMedium();
  PrepareFileSet();
  const TempDir outside;
  std::ofstream(outside.path() / "obcy.exe") << "obcy";
  // The regular file has to go first, because creating a symlink fails when the name is taken.
  fs::remove(MediumHost() / "x64" / "Uninstall.exe");
  fs::create_symlink(outside.path() / "obcy.exe", MediumHost() / "x64" / "Uninstall.exe");
  // With the medium as working directory the other program files and the icon are found, so the
  // refused link accounts for the only box.
  ScopedWorkingDirectory cwd(MediumHost());
  EXPECT_TRUE(InstallFileSet(run));
  const std::string reason = "Plik jest dowiązaniem prowadzą" "cym poza nośnik instalacyjny.";
  EXPECT_EQ(Texts(), std::vector<std::string>{"Problem z kopiowaniem pliku Uninstall.exe\r" + reason});
  // The note gives the full path on the medium, whereas the box gives just the file name.
  EXPECT_EQ(ui.notes, std::vector<std::string>{"Nie skopiowano pliku \"" + std::string(kMedium) +
                                               "x64\\Uninstall.exe\": " + reason});
  EXPECT_FALSE(fs::exists(prefix.Host(std::string(kProductDir) + "Uninstall.exe")));
}

TEST_F(InstallTest, ProgramFilesAreTakenFromTheWorkingDirectory) {
  MakeMedium();
  PrepareFileSet();
  ScopedWorkingDirectory cwd(MediumHost());
  EXPECT_TRUE(InstallFileSet(run));
  EXPECT_TRUE(ui.messages.empty());
  // The program files lie in x64 below the working directory, the icon directly in it.
  EXPECT_EQ(prefix.ReadFile(std::string(kProductDir) + "XCRun.dll"), MediumFileContent("x64\\XCRun.dll", 64));
  EXPECT_EQ(prefix.ReadFile(JoinPath(run.folders.data, "TvkV17.ico")), MediumFileContent("TvkV17.ico", 64));
  // Copying the icon is the last step that writes to the log, and its record has kind 13 instead
  // of 10.
  EXPECT_EQ(Log().back(), (LogRecord{13, JoinPath(run.folders.data, "TvkV17.ico")}));
}

// ---- Progress, skipped archives, failures ------------------------------------

TEST_F(InstallTest, ASkippedArchiveStillCountsAndTheBarEndsFull) {
  MediumOptions o;
  o.version = 5;
  MakeMedium(o);
  PrepareFileSet();
  // These two flags and the equal version 5 on both sides are all needed for a skip. Only arkusze
  // gets a version file in its target, so the other archives find none there and are installed.
  plan.productInstalled = true;
  plan.reinstallAll = false;
  prefix.WriteFile(JoinPath(run.folders.common, "arkusze\\Version17.inf"), "5");
  ScopedWorkingDirectory cwd(MediumHost());
  ASSERT_TRUE(InstallFileSet(run));
  for (const auto& r : Log()) EXPECT_EQ(r.path.find("arkusze"), std::string::npos) << r.path;
  // 10 folders: release 2, _ini 2, _exe 4, _mnu 2 + inf + 4 subfolders,
  // _com 2, _tmp 2, _aeb 2, _krp 2, Dokumentacja 2, _fasG 2; 6 archives of
  // 2 files, four of them with a version file.
  EXPECT_EQ(progress.Of("total"), std::vector<std::string>{std::to_string(27 + 16)});
  // The skipped archive's files were counted but not copied: the bar is
  // filled at the end.
  const std::vector<std::string> tail(progress.events.end() - 3, progress.events.end());
  // The real count stops at 41, then one extra event lifts the display to the total of 43 before
  // the phase ends.
  EXPECT_EQ(tail, (std::vector<std::string>{"copied " + std::to_string(run.filesCopied), "copied 43", "phase FilesDone"}));
  // Filling the bar changes only what is shown; the run's own counter keeps the number of files
  // really copied.
  EXPECT_EQ(run.filesCopied, 43 - 2);
  EXPECT_EQ(progress.events.front(), "phase CopyingFiles");
  EXPECT_EQ(progress.Of("phase"), (std::vector<std::string>{"CopyingFiles", "FilesDone"}));
}

TEST_F(InstallTest, AProductFolderThatCannotBeCreatedEndsTheSetWithItsOwnMessage) {
  MakeMedium();
  PrepareFileSet();
  tvk::testing::Faults(prefix.machine()).SetFolderReadOnly("C:\\ro");
  fs::create_directories(prefix.Host("C:\\ro"));
  // The product folder now lies below the read-only folder, so creating it fails before any file
  // is copied.
  run.folders.product = "C:\\ro\\TervoK V17\\";
  EXPECT_FALSE(InstallFileSet(run));
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "Wyst\xc4\x85pi\xc5\x82 problem z utworzeniem folderu: \"C:\\ro\\TervoK V17\\\".\r"
                         "Instalacja nie jest mo\xc5\xbcliwa!"});
  EXPECT_EQ(ui.messages[0].type, MsgType::Error);
  // Another target folder fails silently.
  ui.messages.clear();
  // With the product folder valid again, the failure moves to the common folder. The result is
  // still false, but no box is shown.
  run.folders.product = kProductDir;
  run.folders.common = "C:\\ro\\Common";
  EXPECT_FALSE(InstallFileSet(run));
  EXPECT_TRUE(ui.messages.empty());
  // Neither attempt got as far as logging a file.
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(InstallTest, AnEscapingErrorStillReportsTheEndOfTheFileSet) {
  MakeMedium();
  PrepareFileSet();
  // A folder already bears the name of a file that the default release installs, so that file
  // cannot be created and the copy throws instead of returning false.
  fs::create_directories(prefix.Host(std::string(kProductDir) + "acxG24_002.dat"));
  EXPECT_THROW(InstallFileSet(run), platform::IoError);
  EXPECT_EQ(progress.Of("phase"), (std::vector<std::string>{"CopyingFiles", "FilesDone"}));
  // The end of the phase has to be reported while the exception passes through, otherwise the
  // progress display would stay in the copying phase.
  EXPECT_EQ(progress.events.back(), "phase FilesDone");
}

TEST_F(InstallTest, RemovesOnlyObsoleteLispFilesOfTheProductFolderItself) {
  run.folders.product = kProductDir;
  const std::string p = kProductDir;
  // The first three names are obsolete and must go. The others each differ in one respect: another
  // extension, a name not on the list, and an obsolete name inside a subfolder.
  for (const char* name : {"xPodst.lsp", "#EGiB.lsp", "xD19.lsp", "xPodst.fas", "current.lsp", "sub\\xPodst.lsp"})
    prefix.WriteFile(p + name, name);
  // Found without regard to case; a folder of such a name is no file.
  prefix.WriteFile(p + "XKART.LSP", "x");
  fs::create_directories(prefix.Host(p + "xDodatki.lsp"));
  RemoveOldLspFiles(run);
  std::vector<std::string> left;
  // Only regular files are listed, so the folder named like an obsolete file does not show up here
  // and is checked on its own below.
  for (const auto& e : fs::recursive_directory_iterator(prefix.Host(p)))
    if (e.is_regular_file()) left.push_back(fs::relative(e.path(), prefix.Host(p)).generic_string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"current.lsp", "sub/xPodst.lsp", "xPodst.fas"}));
  EXPECT_TRUE(fs::is_directory(prefix.Host(p + "xDodatki.lsp")));
}

}  // namespace
}  // namespace tvk::testing
