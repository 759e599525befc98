// /UNINSTALL as a separate process on the sample machine: which
// installation it chooses, the lock it holds, and an installation made
// before installations left a record, taken back from its Uninstall.dat.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

#include "testkit/machine_snapshot.h"
#include "platform/prefix/install_lock.h"
#include "setup_fixture.h"
#include "testkit/case_names.h"

namespace tvk::testing {
namespace {

using platform::RegRoot;

// Ends with a backslash so that an installation's name can be appended directly to give the key of
// its uninstall entry.
constexpr std::string_view kEntries = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// This text is compared exactly in several places: as the key below kEntries, as the
// "installation" member of the report, in log lines, and with ".json" appended as the record's
// file name in tervok-records. It belongs to environment "3", kAcad to environment "0";
// UninstallChoiceTest relies on that pairing.
const std::string kGstar = "Tervo_K V17 GstarCAD 2024 x64";
const std::string kAcad = "Tervo_K V17 AutoCAD 2024";

// Report() reads whatever lies at the path ReportSwitch() names, so a test has to pass that switch
// to the run it wants to examine. Registry lookups go through the fixture's own machine object,
// which Finish invalidates after each run so that it sees what the separate process wrote.
class UninstallTest : public SetupTest {
 protected:
  // The members of the /REPORT document of the last run.
  QJsonObject Report() {
    // Parse errors are not checked here. A missing or broken file gives an empty object, so the
    // caller's comparisons of its members fail instead.
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadHostFile(root_.path() / "report.json"))).object();
  }
  std::string ReportSwitch() { return "/REPORT=" + (root_.path() / "report.json").string(); }
  // The lines of the log after its header, without times.
  static std::vector<std::string> LinesWith(const std::string& log, std::string_view part) {
    // Keeps each line that contains `part` anywhere, in log order and with repeats, so comparing
    // the result with a list also checks order and count. std::getline drops the line break, so
    // expected texts have none; of a message spread over several lines, just the lines that
    // contain `part` are returned.
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.find(part) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  bool EntryExists(const std::string& name) {
    return machine().registry().KeyExists(RegRoot::LocalMachine, std::string(kEntries) + name);
  }
};

// One command line for /UNINSTALL against a machine with zero, one or two installations. The cases
// do not affect one another: each gets a new fixture, and so a new prefix.
struct ChoiceCase {
  std::string name;
  // The test body maps "3" to kGstar and "0" to kAcad when it works out which entries should
  // exist; another environment here would need a mapping there too.
  std::vector<std::string> installs;  // ENV of each installation made first (release 2024)
  std::vector<std::string> args;      // after /UNINSTALL... /VERYSILENT
  int exitCode;
  // Compared when exitCode is not 0; a successful case leaves it empty and its standard error goes
  // unchecked.
  std::string message;                // the outcome's reason on standard error
  std::string removed;                // the entry removed; empty: none
};

class UninstallChoiceTest : public UninstallTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(UninstallChoiceTest, ChoosesTheInstallationTheCommandLineNames) {
  const ChoiceCase& c = GetParam();
  for (const std::string& environment : c.installs) {
    // The installations are made one after another on the same prefix, and a failure ends the
    // case, since the choice below would then be made among the wrong candidates.
    ASSERT_EQ(Run({environment, "/VERYSILENT", "/RELEASE=2024"}).exitCode, 0);
  }
  std::vector<std::string> args = c.args;
  // Appended at the end so that a leading environment number, as in {"3", "/UNINSTALL",
  // "/RELEASE=2024"}, stays the first argument.
  args.push_back("/VERYSILENT");
  const SetupResult r = Run(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err << r.log;
  if (c.exitCode != 0) {
    // The whole of standard error is compared, so a refusal must print its reason and nothing
    // more.
    EXPECT_EQ(r.err, "tervok-setup: " + c.message + "\n");
  }
  // Both entries are checked in every case, also the one that was not installed. With installs
  // {"3", "0"} and removed = kAcad, kGstar is expected to exist and kAcad not; in a refused case
  // whatever was installed must still be there.
  for (const std::string& entry : {kGstar, kAcad}) {
    const bool installed = (entry == kGstar && std::count(c.installs.begin(), c.installs.end(), "3")) ||
                           (entry == kAcad && std::count(c.installs.begin(), c.installs.end(), "0"));
    EXPECT_EQ(EntryExists(entry), installed && entry != c.removed) << entry;
  }
}

// Exit code 7 means that no matching installation was found, 1 that the command line is wrong or
// leaves the choice open. A name is matched without regard to case. When several installations are
// found, the message lists AutoCAD before GstarCAD although GstarCAD was installed first, so the
// list does not follow the order of installation.
INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallChoiceTest,
    ::testing::Values(
        ChoiceCase{"none at all", {}, {"/UNINSTALL"}, 7, "Na tej maszynie nie ma instalacji programu Tervo_K V17", ""},
        ChoiceCase{"the only one", {"3"}, {"/UNINSTALL"}, 0, "", kGstar},
        ChoiceCase{"by name in another case", {"3", "0"}, {"/UNINSTALL=tervo_k v17 autocad 2024"}, 0, "", kAcad},
        ChoiceCase{"by environment and release", {"3", "0"}, {"3", "/UNINSTALL", "/RELEASE=2024"}, 0, "", kGstar},
        ChoiceCase{"several without a name", {"3", "0"}, {"/UNINSTALL"}, 1,
                   "Na tej maszynie jest kilka instalacji programu Tervo_K V17; wskaż jedną przełącznikiem "
                   "/UNINSTALL=NAZWA:\nTervo_K V17 AutoCAD 2024\nTervo_K V17 GstarCAD 2024 x64",
                   ""},
        ChoiceCase{"a name not installed", {"3"}, {"/UNINSTALL=Tervo_K V17 Bricscad V24"}, 7,
                   "Nie znaleziono instalacji programu Tervo_K V17: Tervo_K V17 Bricscad V24", ""},
        ChoiceCase{"an empty name", {"3"}, {"/UNINSTALL="}, 1, "Przełącznik /UNINSTALL= wymaga nazwy instalacji", ""},
        ChoiceCase{"an unknown switch", {"3"}, {"/UNINSTALL", "/KEEP"}, 1, "Nieznany przełącznik: /KEEP", ""}),
    ByCaseName());

// Another installation or uninstall holds the prefix's lock: nothing is
// touched and the holder is named.
TEST_F(UninstallTest, WaitsForNoOneWhileTheLockIsHeld) {
  // Without an installation the run could end with "nothing installed" (exit code 7) and the lock
  // would not be tested.
  ASSERT_EQ(Run({"3", "/VERYSILENT", "/RELEASE=2024"}).exitCode, 0);
  // Taken after the installation, unlike in the tests that uninstall successfully: here the
  // installed state is what must survive.
  const MachineSnapshot before = TakeSnapshot(prefixDir_, machine().registry());
  platform::InstallLock lock;
  std::string holder;
  // The test process holds the lock itself, and `lock` stays in scope until the test ends. The
  // holder's text is free; it must come back unchanged in the error message below.
  ASSERT_EQ(lock.TryTake(prefixDir_, "4242: GstarCAD C:\\CAD", holder), platform::InstallLock::Outcome::Taken);
  // No window limit is set, so Finish waits without bound: a program that waited for the lock
  // would hang this test rather than fail it.
  const SetupResult r = Run({"/UNINSTALL", "/VERYSILENT"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "tervok-setup: Na tym prefiksie trwa inna instalacja lub odinstalowanie:\n4242: GstarCAD "
                   "C:\\CAD\nOdinstalowanie nie zostało rozpoczęte; nic nie zmieniono.\n");
  const MachineSnapshot after = TakeSnapshot(prefixDir_, machine().registry());
  // Comparing with an empty list instead of testing for emptiness makes a failure print the
  // differing paths.
  EXPECT_EQ(Differences(before.files, after.files), std::vector<std::string>{});
  EXPECT_EQ(Differences(before.keys, after.keys), std::vector<std::string>{});
}

// An installation without a record: what Uninstall.dat lists, the settings
// files and the registration go, folders left empty go; the CAD profile's
// values and the loader lines are named as not undone.
TEST_F(UninstallTest, InstallationWithoutRecordIsUndoneFromItsLog) {
  const MachineSnapshot before = TakeSnapshot(prefixDir_, machine().registry());
  ASSERT_EQ(Run({"3", "/VERYSILENT", "/RELEASE=2024"}).exitCode, 0);
  std::error_code ec;
  // Takes away the record of changes, so that the uninstall has to fall back on Uninstall.dat. The
  // error code overload does not throw; if the folder stayed, the log line about the missing
  // record, expected below, would not appear.
  fs::remove_all(prefixDir_ / "tervok-records", ec);
  const SetupResult r = Run({"/UNINSTALL", "/VERYSILENT", ReportSwitch()});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  const MachineSnapshot after = TakeSnapshot(prefixDir_, machine().registry());
  EXPECT_EQ(Differences(before.files, after.files), std::vector<std::string>{});
  // Only the CAD profile's keys differ.
  for (const std::string& key : Differences(before.keys, after.keys)) {
    // "~" marks a key whose values changed and "+" one that was added. Any other difference, or a
    // key outside this profile, fails.
    EXPECT_TRUE(key.starts_with("~ HKEY_CURRENT_USER\\Software\\Gstarsoft\\GstarCAD\\R24\\") ||
                key.starts_with("+ HKEY_CURRENT_USER\\Software\\Gstarsoft\\GstarCAD\\R24\\"))
        << key;
  }
  // The order counts, and the report's leftAsIs array below must have the same one; "nieznane" in
  // the log corresponds to the reason "notRecorded" there. gcad.lsp is listed although the file
  // comparison above found no difference: the program states what it cannot know, not what it
  // found changed.
  const std::vector<std::string> left = {
      "Pozostawiono bez zmian: HKEY_CURRENT_USER\\Software\\Gstarsoft\\GstarCAD\\R24 (nieznane: instalacja nie "
      "zostawiła zapisu zmian)",
      "Pozostawiono bez zmian: gcad.lsp (nieznane: instalacja nie zostawiła zapisu zmian)"};
  EXPECT_EQ(LinesWith(r.log, "Pozostawiono bez zmian"), left) << r.log;
  EXPECT_EQ(LinesWith(r.log, "Instalacja nie zostawiła zapisu"),
            std::vector<std::string>{"Instalacja nie zostawiła zapisu zmian: cofane jest to, co wymienia plik "
                                     "Uninstall.dat i wpis dezinstalacji"});
  EXPECT_TRUE(r.log.ends_with("Wynik: odinstalowanie zakończone pomyślnie (kod wyjścia 0)\n")) << r.log;
  const QJsonObject report = Report();
  EXPECT_EQ(report["mode"].toString(), "uninstall");
  EXPECT_EQ(report["installation"].toString().toStdString(), kGstar);
  EXPECT_EQ(report["outcome"].toObject()["result"].toString(), "uninstalled");
  EXPECT_EQ(report["leftAsIs"].toArray(),
            (QJsonArray{QJsonObject{{"what", "cadProfile"},
                                    {"item", "HKEY_CURRENT_USER\\Software\\Gstarsoft\\GstarCAD\\R24"},
                                    {"reason", "notRecorded"}},
                        QJsonObject{{"what", "loaderLines"}, {"item", "gcad.lsp"}, {"reason", "notRecorded"}}}));
  const QJsonArray undone = report["undone"].toArray();
  // Has to stop the test when it fails, because last() may not be called on an empty array.
  ASSERT_FALSE(undone.isEmpty());
  // The key that held the program's own settings closes the list, so it is removed after the other
  // items.
  EXPECT_EQ(undone.last().toObject(),
            (QJsonObject{{"what", "key"}, {"item", "HKEY_LOCAL_MACHINE\\Software\\Velmark"}}));
  EXPECT_EQ(SchemaCheck(root_.path() / "report.json"), 0);
}

// Here `install` is the complete argument list of the installing run, whereas ChoiceCase::installs
// holds just environment numbers.
struct ProgramCase {
  std::string name;
  std::vector<std::string> install;
};

class UninstallProgramTest : public UninstallTest, public ::testing::WithParamInterface<ProgramCase> {};

// Install, then /UNINSTALL: every file of drive_c as before (or absent as
// before), the hives equal key by key and value by value, the record gone.
TEST_P(UninstallProgramTest, LeavesThePrefixAsItWasBefore) {
  // The baseline is the machine before the installation, so any trace left by either run shows up
  // as a difference.
  const MachineSnapshot before = TakeSnapshot(prefixDir_, machine().registry());
  ASSERT_EQ(Run(GetParam().install).exitCode, 0);
  const SetupResult r = Run({"/UNINSTALL", "/VERYSILENT", ReportSwitch()});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  const MachineSnapshot after = TakeSnapshot(prefixDir_, machine().registry());
  EXPECT_EQ(Differences(before.files, after.files), std::vector<std::string>{});
  EXPECT_EQ(Differences(before.keys, after.keys), std::vector<std::string>{});
  // The folder itself must be gone too, not just the record in it.
  EXPECT_FALSE(fs::exists(prefixDir_ / "tervok-records"));
  const QJsonObject report = Report();
  EXPECT_EQ(report["leftAsIs"].toArray(), QJsonArray{});
  // Guards against a pass in which little was installed or listed: 50 undone items would fail, 51
  // pass.
  EXPECT_GT(report["undone"].toArray().size(), 50);
  EXPECT_EQ(SchemaCheck(root_.path() / "report.json"), 0);
  // The shorter search text also catches lines that begin differently from "Pozostawiono bez
  // zmian".
  EXPECT_EQ(LinesWith(r.log, "Pozostawiono"), std::vector<std::string>{}) << r.log;
}

// One case for each of the environments 0 to 3. The LT case is the one that names its target
// folder with /DIR.
INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallProgramTest,
    ::testing::Values(ProgramCase{"GstarCAD 2024", {"3", "/VERYSILENT", "/RELEASE=2024"}},
                      ProgramCase{"AutoCAD 2024", {"0", "/VERYSILENT", "/RELEASE=2024"}},
                      ProgramCase{"Bricscad V24", {"2", "/VERYSILENT", "/RELEASE=V24"}},
                      ProgramCase{"AutoCAD LT 2015",
                                  {"1", "/VERYSILENT", "/RELEASE=2015", "/DIR=" + std::string(kSampleLtFolder) + "\\"}}),
    ByCaseName());

// What the user changed since (a profile value, an installed file) stays
// and is listed; everything else is as before.
TEST_F(UninstallTest, KeepsAndListsWhatWasChangedSince) {
  const MachineSnapshot before = TakeSnapshot(prefixDir_, machine().registry());
  ASSERT_EQ(Run({"3", "/VERYSILENT", "/RELEASE=2024"}).exitCode, 0);
  // Relative to HKEY_CURRENT_USER, so the same string serves the registry call and, with the
  // root's name in front, the expected log, report and snapshot texts.
  const std::string general = "Software\\Gstarsoft\\GstarCAD\\R24\\pl-PL\\Profiles\\Default\\General";
  const std::string product = std::string(kSampleGstarFolder) + "\\TervoK V17";
  machine().registry().OpenOrCreate(RegRoot::CurrentUser, general).key->WriteString("GCAD", "C:\\Moje");
  fs::path edited = Host(product + "\\exe_001.dat");
  // Appending keeps the installed content and adds six bytes. The temporary stream is closed at
  // the end of this statement, so the change is on disk before the file is read back and before
  // the uninstall starts.
  std::ofstream(edited, std::ios::app) << "zmiana";
  const std::string editedBytes = ReadHostFile(edited);
  const SetupResult r = Run({"/UNINSTALL", "/VERYSILENT", ReportSwitch()});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  // The folder comes last and for a reason of its own: it was not changed, but the kept
  // exe_001.dat is still inside it.
  EXPECT_EQ(LinesWith(r.log, "Pozostawiono"),
            (std::vector<std::string>{
                "Pozostawiono bez zmian: HKEY_CURRENT_USER\\" + general + "\\GCAD (zmienione po instalacji)",
                "Pozostawiono bez zmian: " + product + "\\exe_001.dat (zmienione po instalacji)",
                "Pozostawiono bez zmian: " + product + " (zawiera coś, czego instalacja nie utworzyła)"}))
      << r.log;
  EXPECT_EQ(Report()["leftAsIs"].toArray(),
            (QJsonArray{QJsonObject{{"what", "value"},
                                    {"item", QString::fromStdString("HKEY_CURRENT_USER\\" + general + "\\GCAD")},
                                    {"reason", "changedSince"}},
                        QJsonObject{{"what", "file"},
                                    {"item", QString::fromStdString(product + "\\exe_001.dat")},
                                    {"reason", "changedSince"}},
                        QJsonObject{{"what", "folder"}, {"item", QString::fromStdString(product)}, {"reason", "notEmpty"}}}));
  const MachineSnapshot after = TakeSnapshot(prefixDir_, machine().registry());
  const std::string productBelowC = "Program Files/Gstarsoft/GstarCAD 2024/TervoK V17";
  // Snapshot paths are relative to drive C, use forward slashes and end with a slash for a folder.
  // The baseline predates the installation, so the kept file and its folder count as added; any
  // other installed file left behind would appear here as well.
  EXPECT_EQ(Differences(before.files, after.files),
            (std::vector<std::string>{"+ " + productBelowC + "/", "+ " + productBelowC + "/exe_001.dat"}));
  // Being kept is not enough: the file must still hold the user's bytes, as read before the
  // uninstall.
  EXPECT_EQ(after.files.at(productBelowC + "/exe_001.dat"), editedBytes);
  EXPECT_EQ(Differences(before.keys, after.keys),
            std::vector<std::string>{"~ HKEY_CURRENT_USER\\" + general});
  EXPECT_EQ(Reg(RegRoot::CurrentUser, general, "GCAD"), "C:\\Moje");
  // Items left in place do not hold back the record; the uninstall counts as complete.
  EXPECT_FALSE(fs::exists(prefixDir_ / "tervok-records"));
}

// Where a display is available the uninstall runs in the window (the
// progress page); with /SUPPRESSMSGBOXES its confirmation is answered
// "Tak" and logged.
TEST_F(UninstallTest, WindowAsksAndShowsTheProgress) {
  const MachineSnapshot before = TakeSnapshot(prefixDir_, machine().registry());
  ASSERT_EQ(Run({"3", "/VERYSILENT", "/RELEASE=2024"}).exitCode, 0);
  // Set after the installation, since environment_ applies to each run started from then on. The
  // limit ends the run if a window waits for a person after all.
  WithOffscreenDisplay();
  windowLimitSeconds_ = 120;
  const SetupResult r = Run({"/UNINSTALL", "/SUPPRESSMSGBOXES"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  // Question and answer stand together in the log, which shows that the box was answered by the
  // program and that it named the right installation.
  EXPECT_NE(r.log.find("[Pytanie] Czy na pewno odinstalować program " + kGstar +
                       " ?\nZostaną usunięte jego pliki, skrót na pulpicie i wpisy w rejestrze; to, co zmieniono po "
                       "instalacji, pozostanie bez zmian.\nOdpowiedź: Tak\n"),
            std::string::npos)
      << r.log;
  const MachineSnapshot after = TakeSnapshot(prefixDir_, machine().registry());
  EXPECT_EQ(Differences(before.files, after.files), std::vector<std::string>{});
  EXPECT_EQ(Differences(before.keys, after.keys), std::vector<std::string>{});
}

struct KillCase {
  std::string name;
  // Part of the path of the write at which the program stops itself. Two cases end in tvk.ini, so
  // they carry their folders to tell the product's file from the user's.
  std::string stopAt;  // TVK_TEST_STOP_AT_WRITE of the uninstall killed there
};

class UninstallKilledTest : public UninstallTest, public ::testing::WithParamInterface<KillCase> {};

// An uninstall killed (SIGKILL) at a write leaves its record; running it
// again finishes, and the prefix is as it was before the installation.
TEST_P(UninstallKilledTest, RunningItAgainFinishes) {
  const MachineSnapshot before = TakeSnapshot(prefixDir_, machine().registry());
  ASSERT_EQ(Run({"3", "/VERYSILENT", "/RELEASE=2024"}).exitCode, 0);
  // Set after the installation so that it affects the uninstall alone, and erased before the
  // second run. Left in place it could stop that run too, and Finish would then wait forever for a
  // stopped process.
  environment_["TVK_TEST_STOP_AT_WRITE"] = GetParam().stopAt;
  bool killed = false;
  const SetupResult first = Run({"/UNINSTALL", "/VERYSILENT"}, [&](pid_t pid) {
    siginfo_t info{};
    // WSTOPPED reports the stop; WEXITED also ends the wait when the program finishes without
    // reaching that write, which leaves `killed` false. WNOWAIT leaves the state unconsumed, so
    // that Finish can still reap the process.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) return;
    if (info.si_code == CLD_STOPPED) killed = kill(pid, SIGKILL) == 0;
  });
  ASSERT_TRUE(killed) << first.log;
  // Finish reports death by a signal as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(first.exitCode, 128 + SIGKILL);
  EXPECT_TRUE(fs::exists(prefixDir_ / "tervok-records" / (kGstar + ".json")));
  environment_.erase("TVK_TEST_STOP_AT_WRITE");
  const SetupResult second = Run({"/UNINSTALL", "/VERYSILENT"});
  ASSERT_EQ(second.exitCode, 0) << second.err << second.log;
  const MachineSnapshot after = TakeSnapshot(prefixDir_, machine().registry());
  EXPECT_EQ(Differences(before.files, after.files), std::vector<std::string>{});
  EXPECT_EQ(Differences(before.keys, after.keys), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(prefixDir_ / "tervok-records"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallKilledTest,
                         ::testing::Values(KillCase{"first item", "TervoK V17\\tvk.ini"},
                                           KillCase{"shortcut", ".lnk"},
                                           KillCase{"installed file", "exe_002.dat"},
                                           KillCase{"user settings", "Roaming\\Velmark\\TervoK\\tvk.ini"}),
                         ByCaseName());

struct EndedCase {
  std::string name;
  // Also selects how the test breaks the installation: 4 damages an archive, any other value leads
  // to the SIGTERM path.
  int installExit;  // how the installation ended
};

class UninstallEndedTest : public UninstallTest, public ::testing::WithParamInterface<EndedCase> {};

// An installation that failed (a damaged archive) or was aborted (SIGTERM
// during the required files) leaves a record without an uninstall entry:
// /UNINSTALL finds it and takes back what it wrote.
TEST_P(UninstallEndedTest, TakesBackWhatTheInstallationWrote) {
  const EndedCase& c = GetParam();
  const MachineSnapshot before = TakeSnapshot(prefixDir_, machine().registry());
  // Stays empty for the damaged archive; Run calls it only when it is set.
  std::function<void(pid_t)> whileRunning;
  if (c.installExit == 4) {
    // CopyMedium makes a private copy and points medium_ at it, so the medium shared with the
    // other tests stays intact.
    std::ofstream(CopyMedium() / "_ark" / "_ark.zxt", std::ios::binary | std::ios::trunc) << "uszkodzone";
  } else {
    // Stops at the second file rather than the first, so that something has already been written
    // when the signal arrives.
    environment_["TVK_TEST_STOP_AT_WRITE"] = "\\" + MediumFileName("_exe", 2);
    whileRunning = [](pid_t pid) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) return;
      if (info.si_code != CLD_STOPPED) return;
      // The order matters: SIGTERM stays pending while the process is stopped and takes effect as
      // SIGCONT resumes it. The other way round, the program could run on past the chosen write
      // first.
      kill(pid, SIGTERM);
      kill(pid, SIGCONT);
    };
  }
  const SetupResult install = Run({"3", "/VERYSILENT", "/RELEASE=2024"}, whileRunning);
  ASSERT_EQ(install.exitCode, c.installExit) << install.log;
  environment_.erase("TVK_TEST_STOP_AT_WRITE");
  // With no entry in the registry, the uninstall has to find the installation through its record.
  EXPECT_FALSE(EntryExists(kGstar));
  // Shows that the broken installation did write to the product folder; otherwise there might be
  // nothing to take back and the comparison below would prove little.
  ASSERT_TRUE(fs::exists(Host(std::string(kSampleGstarFolder) + "\\TervoK V17\\Uninstall.dat")));
  const SetupResult r = Run({"/UNINSTALL", "/VERYSILENT"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  EXPECT_NE(r.log.find("Odinstalowywana instalacja: " + kGstar + "\n"), std::string::npos) << r.log;
  const MachineSnapshot after = TakeSnapshot(prefixDir_, machine().registry());
  EXPECT_EQ(Differences(before.files, after.files), std::vector<std::string>{});
  EXPECT_EQ(Differences(before.keys, after.keys), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(prefixDir_ / "tervok-records"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallEndedTest,
                         ::testing::Values(EndedCase{"failed", 4}, EndedCase{"aborted", 5}), ByCaseName());

// SIGTERM stops the uninstall between two items (exit code 5, the record
// kept); running it again finishes.
TEST_F(UninstallTest, SignalStopsItAndRunningItAgainFinishes) {
  const MachineSnapshot before = TakeSnapshot(prefixDir_, machine().registry());
  ASSERT_EQ(Run({"3", "/VERYSILENT", "/RELEASE=2024"}).exitCode, 0);
  environment_["TVK_TEST_STOP_AT_WRITE"] = "exe_002.dat";
  // Unlike a killed run, one that is signalled ends by itself, so its exit code, last log line and
  // report can be checked.
  const SetupResult first = Run({"/UNINSTALL", "/VERYSILENT", ReportSwitch()}, [](pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) return;
    if (info.si_code != CLD_STOPPED) return;
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
  });
  EXPECT_EQ(first.exitCode, 5) << first.log;
  EXPECT_TRUE(first.log.ends_with("Wynik: Odinstalowanie zostało przerwane. Ponowne uruchomienie /UNINSTALL je "
                                  "dokończy. (kod wyjścia 5)\n"))
      << first.log;
  EXPECT_EQ(Report()["outcome"].toObject()["result"].toString(), "aborted");
  // The run had reached exe_002.dat but not this file, so it stopped part way instead of finishing
  // despite the signal.
  EXPECT_TRUE(Exists(std::string(kSampleGstarFolder) + "\\TervoK V17\\exe_001.dat"));
  EXPECT_TRUE(fs::exists(prefixDir_ / "tervok-records" / (kGstar + ".json")));
  // The second run must pass the same write without stopping there.
  environment_.erase("TVK_TEST_STOP_AT_WRITE");
  ASSERT_EQ(Run({"/UNINSTALL", "/VERYSILENT"}).exitCode, 0);
  const MachineSnapshot after = TakeSnapshot(prefixDir_, machine().registry());
  EXPECT_EQ(Differences(before.files, after.files), std::vector<std::string>{});
  EXPECT_EQ(Differences(before.keys, after.keys), std::vector<std::string>{});
}

}  // namespace
}  // namespace tvk::testing
