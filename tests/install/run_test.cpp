// The installation run through its entry point: a full installation, the
// log it leaves, the backup question, the abort, and every way out.
#include "install/install.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "install/install_fixture.h"
#include "platform/files/files.h"
#include "support/helpers.h"
#include "testkit/faults.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;

// What a run that installs reports, whichever environment it installs for.
const std::vector<std::string> kInstalledPhases = {"Preparing",      "Installing",         "SequenceStarted",
                                                   "CopyingFiles",   "FilesDone",          "CadIntegration",
                                                   "CadIntegrationDone", "StepsDone"};

// The literal is split before the d because a hex escape takes in every hex digit that follows,
// and d would become part of \x85.
const std::string kCopyFailed = "B\xc5\x82\xc4\x85" "d podczas kopiowania plik\xc3\xb3w. Instalacja zostanie przerwana!";

// Gives the plan a medium and both CAD folders, templates and support, so that a run also has
// copies to make outside the product's own folders.
class RunTest : public InstallTest {
 protected:
  void SetUp() override {
    MakeMedium();
    fs::create_directories(prefix.Host(kTemplateDir));
    fs::create_directories(prefix.Host(kSupportDir));
    plan.cadTemplateFolder = kTemplateDir;
    plan.cadSupportFolder = kSupportDir;
  }
  // Every installed file in the order of the file set, for GstarCAD 2024.
  std::vector<LogRecord> ExpectedFiles() const {
    const std::string p = kProductDir;
    const std::string c = CommonFolder() + "\\";
    const std::string u = UserFolder() + "\\ShapeFile_Ini\\";
    std::vector<LogRecord> r;
    // Expects two files for each medium folder: "x64\\_acxG24" gives acxG24_001.dat and
    // acxG24_002.dat in the target folder, in that order.
    const auto two = [&](int kind, const std::string& folder, const std::string& medium) {
      for (int i = 1; i <= 2; ++i) r.push_back({kind, folder + MediumFileName(medium, i)});
    };
    // The order of these lines is part of the expectation, because the log is compared record by
    // record.
    two(10, p, "x64\\_acxG24");
    two(10, p, "x64\\_dllG23\\_dll.zxt");
    two(11, u, "_ini");
    two(10, c + "arkusze\\", "_ark\\_ark.zxt");
    two(12, c + "bloki\\", "_dwg\\_dwg.zxt");
    two(10, p, "_exe");
    r.push_back({10, p + "shapelib.dll"});
    r.push_back({10, p + "unitres.dll"});
    two(12, c + "ElmHelpK1\\", "_hlpK\\_hlpK.zxt");
    two(12, c + "Wskazniki\\", "_wskazniki\\_wskazniki.zxt");
    two(10, p + "_mnu\\", "_mnu");
    two(12, c, "_com");
    two(12, c + "Szablony\\", "_tmp");
    two(12, c + "Szablony\\ArkuszEwidencyjnyBudynku\\", "_Szablony\\_aeb");
    two(12, c + "Szablony\\KartaRejestruPrzewodu\\", "_Szablony\\_krp");
    two(10, p + "Dokumentacja\\", "Dokumentacja");
    two(10, p, "_fasG");
    // The further copies begin here. From this point an abort cuts the folder copies short but
    // still lets the single files through; the folder copies above belong to the required files,
    // where it ends the run.
    two(10, std::string(kTemplateDir) + "\\", "_tmp");
    r.push_back({10, p + "Dokumentacja\\Czytaj aktualizacje.pdf"});
    for (const char* f : {"TvkV17.exe", "Uninstall.exe", "XCRun.dll"}) r.push_back({10, p + f});
    two(10, std::string(kSupportDir) + "\\", "_mnu");
    for (const char* f : {"shapelib.dll", "unitres.dll"}) r.push_back({10, std::string(kSupportDir) + "\\" + f});
    two(10, p + "_mnu\\", "_mnu\\_gs");
    two(10, std::string(kSupportDir) + "\\", "_mnu\\_gs");
    r.push_back({13, DataFolder() + "\\TvkV17.ico"});
    return r;
  }
  // The log without what the desktop shortcut step appends after the files.
  std::vector<LogRecord> LogWithoutShortcut() const {
    // Only records at the end are removed, so a shortcut record between the files would still fail
    // the comparison. The product folder's record of kind 0 stops the loop at the latest.
    std::vector<LogRecord> log = Log();
    while (!log.empty() && log.back().kind == 1) log.pop_back();
    return log;
  }

  // Both folders are written without a final backslash, so ExpectedFiles adds one before the file
  // names.
  static constexpr const char* kTemplateDir = "C:\\users\\Public\\CadTemplates";
  static constexpr const char* kSupportDir = "C:\\CadSupport";
};

TEST_F(RunTest, AFullGstarCadRunInstallsEverythingLogsItAndShowsTheFinishPage) {
  ScopedWorkingDirectory cwd(MediumHost());
  const RunOutcome outcome = RunInstallation(plan, ctx);

  // The product folder's own record precedes all files, because the log is opened for that folder
  // before anything is copied into it.
  std::vector<LogRecord> expected = {{0, kProductDir}};
  for (const auto& r : ExpectedFiles()) expected.push_back(r);
  EXPECT_EQ(LogWithoutShortcut(), expected);
  // Leaves room for one record beyond the files, the shortcut's.
  EXPECT_LE(Log().size(), expected.size() + 1);
  for (const auto& r : expected) {
    // Kind 0 names a folder, which a file check would not find.
    if (r.kind != 0) {
      EXPECT_TRUE(platform::FileExists(r.path)) << r.path;
    }
  }
  const std::string common = CommonFolder();
  // The file list above has no entry in ElmHelpMZ2015, so this check alone shows that the run
  // creates that folder.
  for (const std::string& folder :
       {common + "\\arkusze", common + "\\Szablony",
        std::string(kProductDir) + "Dokumentacja", common + "\\ElmHelpMZ2015", UserFolder() + "\\ShapeFile_Ini\\",
        common + "\\ElmHelpK1", common + "\\Wskazniki", common + "\\bloki\\"})
    EXPECT_TRUE(platform::DirectoryExists(folder)) << folder;
  // `expected` holds the folder record and 47 files, so 48 - 1 = 47 files must be reported as
  // copied.
  EXPECT_EQ(outcome.filesCopied, static_cast<int>(expected.size()) - 1);
  // The progress total is a figure of its own, 38 here against 47 logged files, so the two cannot
  // be derived from each other.
  EXPECT_EQ(progress.Of("total"), std::vector<std::string>{"38"});
  EXPECT_EQ(progress.Last("copied"), "38");
  EXPECT_EQ(progress.Of("phase"), kInstalledPhases);
  EXPECT_EQ(outcome.result, RunResult::Installed);
  EXPECT_EQ(outcome.shortcut, ResolveFolder("Desktop") + "\\Tervo_K V17 GstarCAD 2024 x64.lnk");
  EXPECT_TRUE(outcome.cutShort.empty());
  EXPECT_FALSE(ui.terminated);
  for (const auto& m : ui.messages) EXPECT_NE(m.type, MsgType::Error) << m.text;
}

TEST_F(RunTest, AnAbortDuringAFolderEndsTheInstallerAfterTheCurrentFile) {
  ScopedWorkingDirectory cwd(MediumHost());
  // Requests the stop as soon as the progress names the first file. That file is still finished
  // and logged, but the second is not started, which leaves the folder record and one file in the
  // log.
  ui.onProcessMessages = [&](int) {
    if (progress.Last("file") == "acxG24_001.dat") stop.Request();
  };
  const RunOutcome outcome = RunInstallation(plan, ctx);
  EXPECT_EQ(Log(), (std::vector<LogRecord>{{0, kProductDir}, {10, std::string(kProductDir) + "acxG24_001.dat"}}));
  EXPECT_FALSE(platform::FileExists(std::string(kProductDir) + "acxG24_002.dat"));
  EXPECT_EQ(Texts(), std::vector<std::string>{kCopyFailed});
  EXPECT_EQ(ui.messages[0].type, MsgType::Plain);
  // The front end ends the installer on this outcome; the run only says so.
  EXPECT_EQ(outcome.result, RunResult::Aborted);
  EXPECT_EQ(outcome.message, kCopyFailed);
  EXPECT_FALSE(ui.terminated);
  // The progress page stays until the installer ends.
  EXPECT_EQ(progress.Of("phase"), (std::vector<std::string>{"Preparing", "Installing", "SequenceStarted",
                                                             "CopyingFiles", "FilesDone", "StepsDone"}));
}

// ---- An abort request by where it arrives ---------------------------------------

struct AbortCase {
  const char* name;
  // The write during which the request arrives: the first whose path holds
  // this text.
  std::string during;
  std::vector<std::string> messages;  // boxes shown
  std::vector<std::string> cutShort;  // further copies named as cut short
  bool completed;                     // the run recorded the installation
  // GoogleTest finds this friend by argument type and prints the case name instead of the raw
  // bytes of the structure.
  friend void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }
};

class AbortTest : public RunTest, public ::testing::WithParamInterface<AbortCase> {};

// The failure table of the installation run: an abort during the required
// files ends the installer with the copy failure and none of the records;
// during the further files it cuts their folder copies short, single files
// are still copied and the installation completes; once the files are in
// place it stops nothing.
TEST_P(AbortTest, EndsOrCutsShortByWhereItArrives) {
  const AbortCase& c = GetParam();
  ScopedWorkingDirectory cwd(MediumHost());
  bool arrived = false;
  // Sends one request at the first write whose path contains c.during. Later matching writes are
  // ignored, so the place of arrival is exact.
  tvk::testing::Faults(prefix.machine()).SetWriteObserver([&](std::string_view path) {
    if (arrived || path.find(c.during) == std::string_view::npos) return;
    arrived = true;
    stop.Request();
  });
  const RunOutcome outcome = RunInstallation(plan, ctx);
  tvk::testing::Faults(prefix.machine()).Clear();
  // Without this check a case such as AfterTheFileSet would pass even if its text matched no
  // write, because it expects the same result as an undisturbed run.
  ASSERT_TRUE(arrived);
  EXPECT_EQ(Texts(), c.messages);
  EXPECT_EQ(outcome.cutShort, c.cutShort);
  std::vector<std::string> noted;
  // Each copy cut short must also have left one note, in the same order. The entries in c.cutShort
  // are the middle part of that note, source and target in quotes.
  for (const std::string& step : c.cutShort) {
    noted.push_back("Przerwano na \xc5\xbc\xc4\x85" "danie kopiowanie plik\xc3\xb3w z " + step +
                    "; instalacja jest kontynuowana");
  }
  std::vector<std::string> cutNotes;
  // Other notes of the run are left out of the comparison; only those beginning with "Przerwano"
  // count.
  for (const std::string& note : ui.notes) {
    if (note.starts_with("Przerwano")) cutNotes.push_back(note);
  }
  EXPECT_EQ(cutNotes, noted);
  EXPECT_EQ(outcome.result, c.completed ? RunResult::Installed : RunResult::Aborted);
  EXPECT_FALSE(ui.terminated);
  // An aborted run skips both CadIntegration phases but still reports FilesDone and StepsDone.
  const std::vector<std::string> endedPhases = {"Preparing",    "Installing", "SequenceStarted",
                                                "CopyingFiles", "FilesDone",  "StepsDone"};
  EXPECT_EQ(progress.Of("phase"), c.completed ? kInstalledPhases : endedPhases);
  // Compares two conditions: the version value must be missing exactly when the run was not
  // completed. The checks below tie tvk.ini, gcad.lsp and the shortcut to completion in the same
  // way.
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\Velmark\\tvk17", "Ver").empty(), !c.completed);
  EXPECT_EQ(platform::FileExists(std::string(kProductDir) + "tvk.ini"), c.completed);
  EXPECT_EQ(platform::FileExists(std::string(kProductDir) + "gcad.lsp"), c.completed);
  EXPECT_EQ(!outcome.shortcut.empty(), c.completed);
  // Single files come after the first further copy and are copied whenever
  // the run gets there.
  const bool further = !c.cutShort.empty() || c.completed;
  // In the two Required cases `further` is false and none of these files may exist. In
  // FurtherSingleFile the request arrives while TvkV17.exe is written, and all three must still be
  // there.
  for (const char* file : {"TvkV17.exe", "Uninstall.exe", "XCRun.dll"}) {
    EXPECT_EQ(platform::FileExists(std::string(kProductDir) + file), further) << file;
  }
  // Holds for aborted runs too: a file that is in the log must exist. Kinds below 10, the folder
  // and the shortcut, are passed over.
  for (const auto& r : Log()) {
    if (r.kind >= 10) {
      EXPECT_TRUE(platform::FileExists(r.path)) << r.path;
    }
  }
}

// The case table stands outside the fixture and cannot name its protected kProductDir, so it needs
// this copy. Both must stay equal.
const std::string kProduct = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17\\";
// Must follow kProduct, since objects at namespace scope in one source file are initialised in the
// order of their definitions.
const std::string kMenuTarget = kProduct + "_mnu";

// The expected lists follow from the copy order. An abort in CadTemplates hits the first further
// folder, so all four folder copies are cut short. TvkV17.exe comes after that folder is done, so
// only the remaining three are named.
INSTANTIATE_TEST_SUITE_P(
    Stretches, AbortTest,
    ::testing::Values(
        AbortCase{"RequiredFolder", "\\" + MediumFileName("_exe", 1), {kCopyFailed}, {}, false},
        // The extraction shows its own box first.
        AbortCase{"RequiredArchive",
                  "\\VelmarkTmp\\",
                  {"Wyst\xc4\x85pi\xc5\x82 problem z wyodr\xc4\x99" "bnieniem pliku: "
                   "C:\\medium\\x64\\_dllG23\\_dll.zxt\r" + kProduct,
                   kCopyFailed},
                  {},
                  false},
        AbortCase{"FurtherFolder",
                  "\\CadTemplates\\",
                  {},
                  {"\"C:\\medium\\_tmp\" do \"C:\\users\\Public\\CadTemplates\"",
                   "\"C:\\medium\\_mnu\" do \"C:\\CadSupport\"",
                   "\"C:\\medium\\_mnu\\_gs\" do \"" + kMenuTarget + "\"",
                   "\"C:\\medium\\_mnu\\_gs\" do \"C:\\CadSupport\""},
                  true},
        AbortCase{"FurtherSingleFile",
                  "\\TvkV17.exe",
                  {},
                  {"\"C:\\medium\\_mnu\" do \"C:\\CadSupport\"",
                   "\"C:\\medium\\_mnu\\_gs\" do \"" + kMenuTarget + "\"",
                   "\"C:\\medium\\_mnu\\_gs\" do \"C:\\CadSupport\""},
                  true},
        AbortCase{"AfterTheFileSet", "\\gcad.lsp", {}, {}, true},
        AbortCase{"AtTheShortcut", ".lnk", {}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, AnEarlierLogIsReplacedAndAnEscapingErrorClosesTheLog) {
  // Old content that must be gone afterwards: the comparison of Log() below allows nothing but the
  // new run's two records.
  prefix.WriteFile(std::string(kProductDir) + "Uninstall.dat", std::string(520, 'x'));
  // A folder under the name of the second file makes that copy fail, after the first file has been
  // written and logged.
  fs::create_directories(prefix.Host(std::string(kProductDir) + "acxG24_002.dat"));
  ui.answers.push_back(MsgResult::No);  // overwrite the existing folder
  EXPECT_THROW(RunInstallation(plan, ctx), platform::IoError);
  EXPECT_EQ(Log(), (std::vector<LogRecord>{{0, kProductDir}, {10, std::string(kProductDir) + "acxG24_001.dat"}}));
  // FilesDone is still reported although the error escapes, but StepsDone is not, unlike in a run
  // that returns an outcome.
  EXPECT_EQ(progress.Of("phase"),
            (std::vector<std::string>{"Preparing", "Installing", "SequenceStarted", "CopyingFiles", "FilesDone"}));
}

TEST_F(RunTest, ALogThatCannotBeCreatedEndsTheInstaller) {
  // The product folder lies inside this one, so with it read-only the run can create neither the
  // folder nor the log in it.
  tvk::testing::Faults(prefix.machine()).SetFolderReadOnly("C:\\Program Files\\Gstarsoft\\GstarCAD 2024");
  const RunOutcome outcome = RunInstallation(plan, ctx);
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "Brak wystarczaj\xc4\x85" "cych uprawnie\xc5\x84 do instalacji programu!\rProsimy o "
                         "zapoznanie si\xc4\x99 z plikiem \"Instalacja programu.pdf\". Nast\xc4\x85pi "
                         "zako\xc5\x84" "czenie pracy instalatora."});
  EXPECT_EQ(ui.messages[0].type, MsgType::Error);
  EXPECT_EQ(outcome.result, RunResult::Failed);
  // The outcome repeats the text of the box, so the caller can learn the reason without looking at
  // the messages.
  EXPECT_EQ(outcome.message, Texts().front());
}

TEST_F(RunTest, AutoCadLtInstallsItsFileSetAndRecordsTheInstallation) {
  Choose(kAutoCADLT, 7);
  plan.extender = true;
  ScopedWorkingDirectory cwd(MediumHost());
  const RunOutcome outcome = RunInstallation(plan, ctx);
  const auto log = LogWithoutShortcut();
  ASSERT_GE(log.size(), 2u);
  // Record 0 is the product folder, so the first installed file is record 1.
  EXPECT_EQ(log[1], (LogRecord{10, std::string(kProductDir) + "acx12_001.dat"}));
  EXPECT_TRUE(platform::FileExists(std::string(kProductDir) + "fasLE_001.dat"));
  EXPECT_EQ(outcome.result, RunResult::Installed);
  // No CAD step, but the same stretches as every environment.
  EXPECT_EQ(progress.Of("phase"), kInstalledPhases);
  EXPECT_FALSE(ui.terminated);
}

// The log is opened before a sequence is looked for, so it already holds the folder record. The
// box is the same as after an abort, but the result is Failed, and the phases CopyingFiles and
// FilesDone are absent.
TEST_F(RunTest, ZwCadHasNoSequenceAndEndsWithTheCopyFailure) {
  Choose(kZwCAD, 0);
  const RunOutcome outcome = RunInstallation(plan, ctx);
  EXPECT_EQ(Texts(), std::vector<std::string>{kCopyFailed});
  EXPECT_EQ(outcome.result, RunResult::Failed);
  EXPECT_EQ(outcome.message, kCopyFailed);
  EXPECT_EQ(Log(), (std::vector<LogRecord>{{0, kProductDir}}));
  EXPECT_EQ(progress.Of("phase"), (std::vector<std::string>{"Preparing", "Installing", "SequenceStarted", "StepsDone"}));
}

// ---- The question about an existing installation ------------------------------

std::string Question(std::string_view version, std::string_view folder) {
  // An empty version leaves nothing between "numerze: " and the line break; BackupTest expects
  // that form.
  return "Instalator wykry\xc5\x82 zainstalow\xc4\x85 wersj\xc4\x99 programu Tervo_K V17, o numerze: " +
         std::string(version) + "\rznajduj\xc4\x85" "c\xc4\x85 si\xc4\x99 w folderze: " + std::string(folder) +
         "\rWybierz przycisk [Tak], aby zachowa\xc4\x87 kopi\xc4\x99 tej wersji,\rprzycisk [Nie], aby nadpisa\xc4\x87 "
         "program albo przycisk [Anuluj], aby wr\xc3\xb3" "ci\xc4\x87 do poprzedniego okna.";
}

TEST_F(RunTest, CancelReturnsToTheReadyPageWithoutWritingAndALaterRunStartsAfresh) {
  // The question shows the folder without its final backslash.
  const std::string folder = std::string(kProductDir).substr(0, std::string(kProductDir).size() - 1);
  prefix.WriteFile(std::string(kProductDir) + "old.txt", "old");
  // The version in the question comes from this value, so it must be written before the run.
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, "Software\\Velmark\\tvk17", "Ver", "17.24.10.1"));
  ui.answers.push_back(MsgResult::Cancel);

  const RunOutcome cancelled = RunInstallation(plan, ctx);

  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].type, MsgType::Warning);
  EXPECT_EQ(ui.messages[0].buttons, MsgButtons::YesNoCancel);
  EXPECT_EQ(ui.messages[0].text, Question("17.24.10.1", folder));
  EXPECT_EQ(progress.Of("phase"), std::vector<std::string>{"Preparing"});
  EXPECT_EQ(cancelled.result, RunResult::Cancelled);
  // No log file means that the cancelled run stopped before it opened anything in the product
  // folder.
  EXPECT_FALSE(platform::FileExists(std::string(kProductDir) + "Uninstall.dat"));
  EXPECT_FALSE(ui.terminated);

  ui.answers.push_back(MsgResult::No);
  ScopedWorkingDirectory cwd(MediumHost());
  // Drops the first run's "Preparing"; otherwise the phases below would hold both runs.
  progress.events.clear();
  EXPECT_EQ(RunInstallation(plan, ctx).result, RunResult::Installed);
  EXPECT_EQ(progress.Of("phase"), kInstalledPhases);
  // Overwriting replaces the files of the set but does not empty the folder, so a file the set
  // does not know survives.
  EXPECT_EQ(prefix.ReadFile(std::string(kProductDir) + "old.txt"), "old");
  EXPECT_EQ(Log()[0], (LogRecord{0, kProductDir}));
}

struct BackupCase {
  const char* label;
  std::vector<std::string> existing;  // runs of marks already taken
  std::string marks;                  // the run the copy gets
};
void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.label; }

class BackupTest : public RunTest, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(BackupTest, YesKeepsTheFolderUnderTheShortestFreeRunOfMarks) {
  const std::string folder = std::string(kProductDir).substr(0, std::string(kProductDir).size() - 1);
  prefix.WriteFile(std::string(kProductDir) + "old.txt", "old");
  // Occupies the shorter names first. With "_" and "__" taken, the copy has to go to the folder
  // name followed by "___".
  for (const auto& m : GetParam().existing) fs::create_directories(prefix.Host(folder + m));
  ui.answers.push_back(MsgResult::Yes);
  ScopedWorkingDirectory cwd(MediumHost());
  const RunOutcome outcome = RunInstallation(plan, ctx);
  const std::string copy = folder + GetParam().marks;
  // Stops the test before the second box is read if only the question was shown.
  ASSERT_GE(ui.messages.size(), 2u);
  // This test writes no version to the registry, so the question carries an empty one.
  EXPECT_EQ(ui.messages[0].text, Question("", folder));
  EXPECT_EQ(ui.messages[1].type, MsgType::Information);
  EXPECT_EQ(ui.messages[1].text, "Kopia poprzedniej wersji znajduje si\xc4\x99 w folderze \"" + copy +
                                     "\"\rAby przywr\xc3\xb3" "ci\xc4\x87 poprzedni\xc4\x85 wersj\xc4\x99, wystarczy "
                                     "zmieni\xc4\x87 nazw\xc4\x99 folderu, usuwaj\xc4\x85" "c znaki \"" +
                                     GetParam().marks + "\".");
  EXPECT_EQ(prefix.ReadFile(copy + "\\old.txt"), "old");
  // The old folder was renamed and not duplicated: the new product folder starts without the
  // earlier files.
  EXPECT_FALSE(platform::FileExists(std::string(kProductDir) + "old.txt"));
  EXPECT_EQ(outcome.result, RunResult::Installed);
}

INSTANTIATE_TEST_SUITE_P(Marks, BackupTest,
                         ::testing::Values(BackupCase{"first", {}, "_"}, BackupCase{"second", {"_"}, "__"},
                                           BackupCase{"third", {"_", "__"}, "___"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RunTest, AFailedRenameSaysNoCopyWasMadeAndGoesBack) {
  const std::string folder = std::string(kProductDir).substr(0, std::string(kProductDir).size() - 1);
  prefix.WriteFile(std::string(kProductDir) + "old.txt", "old");
  // Renaming a folder changes the folder that contains it, so making the parent read-only is
  // enough to have the rename refused.
  tvk::testing::Faults(prefix.machine()).SetFolderReadOnly("C:\\Program Files\\Gstarsoft\\GstarCAD 2024");
  ui.answers.push_back(MsgResult::Yes);
  const RunOutcome outcome = RunInstallation(plan, ctx);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].type, MsgType::Error);
  // The reason is taken from SystemErrorMessage, so the expectation follows the platform layer's
  // wording for a denied access.
  EXPECT_EQ(ui.messages[1].text, "Nie wykonano kopii poprzedniej wersji: nie mo\xc5\xbcna zmieni\xc4\x87 nazwy folderu \"" +
                                     folder + "\" na \"" + folder + "_\".\rPrzyczyna: " +
                                     platform::SystemErrorMessage(platform::kErrorAccessDenied) +
                                     "\rZamknij programy, kt\xc3\xb3re u\xc5\xbcywaj\xc4\x85 plik\xc3\xb3w z tego folderu, "
                                     "i spr\xc3\xb3" "buj ponownie.");
  EXPECT_EQ(progress.Of("phase"), std::vector<std::string>{"Preparing"});
  // A failed backup counts as Cancelled and not as Failed: like the Cancel button, it leads back
  // and does not end the installer.
  EXPECT_EQ(outcome.result, RunResult::Cancelled);
  EXPECT_EQ(outcome.message, ui.messages[1].text);
  EXPECT_FALSE(ui.terminated);
  // The old file in its place, no folder with the mark and no log together show that the refused
  // rename left the earlier installation as it was.
  EXPECT_EQ(prefix.ReadFile(std::string(kProductDir) + "old.txt"), "old");
  EXPECT_FALSE(fs::exists(prefix.Host(folder + "_")));
  EXPECT_FALSE(platform::FileExists(std::string(kProductDir) + "Uninstall.dat"));
}

}  // namespace
}  // namespace tvk::testing
