// The uninstall in the process, after an installation played as
// /VERYSILENT plays it: the window's confirmation box and "Przerwij..." (a
// view that answers from a script), and a disk that stops it again and
// again: each run undoes what fits and stops at the write that does not,
// naming the full disk; the next run goes on where it stopped, until the
// machine is as it was before the installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "lifecycle/record.h"
#include "platform/prefix/install_lock.h"
#include "platform/prefix/machine.h"
#include "shell/unattended_play.h"
#include "shell/unattended_ui.h"
#include "testkit/faults.h"
#include "testkit/fake_ui.h"
#include "testkit/machine_snapshot.h"
#include "testkit/temp_prefix.h"
#include "tools/sample/sample.h"
#include "shell/fake_view.h"
#include "shell/uninstall_run.h"
#include "uninstall/from_record.h"

namespace tvk {
namespace {

namespace fs = std::filesystem;

const std::string kName = "Tervo_K V17 GstarCAD 2024 x64";

class UninstallRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MediumOptions options;
    options.filesPerFolder = 1;
    options.filesPerArchive = 1;
    options.fileBytes = 300;
    testing::MakeSampleMedium(medium_.path(), options);
    testing::MakeSampleMachine();
    before_ = testing::TakeSnapshot(prefix_.dir(), prefix_.machine().registry());
    // The installation, as /VERYSILENT plays it.
    const fs::path start = fs::current_path();
    UnattendedLog log;
    std::ostringstream err;
    UnattendedUi ui({}, log, err);
    TfMain main(ui);
    WizardPlayer player(main, ui, log);
    PlayInput input;
    input.mediumWindows = platform::WindowsPath(medium_.path()).value();
    input.wizardArgs = {"3"};
    input.release = "2024";
    fs::current_path(medium_.path());
    ASSERT_EQ(player.PlayToReady(input), std::nullopt) << player.reason();
    ASSERT_EQ(player.Install(), 0) << player.reason();
    fs::current_path(start);
  }
  // /UNINSTALL (or the arguments given) run in this process through `view`.
  int Uninstall(testing::FakeView& view, const std::vector<std::string>& args = {"/UNINSTALL"}) {
    UnattendedRun run{ParseCommandLine(args).line, args, medium_.path(), &out_, &err_, &view};
    return RunUninstall(run);
  }
  void ExpectAsBefore() {
    prefix_.machine().registry().Invalidate();
    const testing::MachineSnapshot after = testing::TakeSnapshot(prefix_.dir(), prefix_.machine().registry());
    EXPECT_EQ(testing::Differences(before_.files, after.files), std::vector<std::string>{});
    EXPECT_EQ(testing::Differences(before_.keys, after.keys), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(prefix_.dir() / "tervok-records"));
  }

  testing::TempPrefix prefix_;
  testing::ScopedWinePrefix winePrefix_{prefix_.dir()};
  testing::TempDir medium_;
  testing::MachineSnapshot before_;
  std::ostringstream out_, err_;
};

const std::string kConfirm =
    "Czy na pewno odinstalować program Tervo_K V17 GstarCAD 2024 x64 ?\rZostaną usunięte jego pliki, skrót na "
    "pulpicie i wpisy w rejestrze; to, co zmieniono po instalacji, pozostanie bez zmian.";

// "Nie" in the confirmation box: nothing is touched, exit code 2.
TEST_F(UninstallRunTest, NoInTheConfirmationBoxTouchesNothing) {
  const testing::MachineSnapshot installed = testing::TakeSnapshot(prefix_.dir(), prefix_.machine().registry());
  testing::FakeView view;
  view.answers = {MsgResult::No};
  EXPECT_EQ(Uninstall(view), kExitCancelled);
  EXPECT_EQ(view.boxes, std::vector<std::string>{kConfirm});
  EXPECT_EQ(view.detachCount, 1);
  prefix_.machine().registry().Invalidate();
  const testing::MachineSnapshot after = testing::TakeSnapshot(prefix_.dir(), prefix_.machine().registry());
  EXPECT_EQ(testing::Differences(installed.files, after.files), std::vector<std::string>{});
  EXPECT_EQ(testing::Differences(installed.keys, after.keys), std::vector<std::string>{});
}

// "Tak", then "Przerwij..." on the progress page answered "Tak": stopped
// with exit code 5; the next run finishes and says so in its last box.
TEST_F(UninstallRunTest, AbortOnTheProgressPageAndTheNextRunFinishes) {
  testing::FakeView view;
  int progressPasses = 0;
  std::vector<std::string> items;
  std::string itemCaption;
  view.onEvents = [&](TfMain& main) {
    if (main.page() != kPageProgress) return;
    items.push_back(main.form()["lPlik"].caption);
    itemCaption = main.form()["Label16"].caption;
    if (++progressPasses == 3) main.Click("bCopyBrak");
  };
  EXPECT_EQ(Uninstall(view), kExitAborted);
  // The item line names files, folders, keys and values as the log does.
  EXPECT_EQ(itemCaption, "Obiekt:");
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[2], "HKEY_LOCAL_MACHINE\\Software\\Velmark\\tvk17\\Firma");
  ASSERT_EQ(view.boxes.size(), 2u);
  EXPECT_EQ(view.boxes[0], kConfirm);
  EXPECT_EQ(view.boxes[1], "Przerwać odinstalowanie programu?");
  EXPECT_TRUE(fs::exists(prefix_.dir() / "tervok-records"));
  testing::FakeView again;
  EXPECT_EQ(Uninstall(again), kExitInstalled) << err_.str();
  EXPECT_EQ(again.boxes, (std::vector<std::string>{kConfirm, "Program Tervo_K V17 GstarCAD 2024 x64 został odinstalowany."}));
  ExpectAsBefore();
}

// A run that ends before anything is undone tells the user why in the
// window's box, as standard error tells it without one: no such
// installation, none at all, another installation holding the prefix.
TEST_F(UninstallRunTest, TheWindowTellsWhyNothingWasUndone) {
  struct Row {
    const char* label;
    std::vector<std::string> args;
    int code;
    std::string box;
  };
  const std::vector<Row> rows = {
      {"another name", {"/UNINSTALL=Tervo_K V17 AutoCAD 2015"}, kExitNoInstallation,
       "Nie znaleziono instalacji programu Tervo_K V17: Tervo_K V17 AutoCAD 2015"},
      {"boxes suppressed", {"/UNINSTALL=Inna", "/SUPPRESSMSGBOXES"}, kExitNoInstallation, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    testing::FakeView view;
    err_.str("");
    EXPECT_EQ(Uninstall(view, row.args), row.code);
    EXPECT_EQ(view.boxes, row.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.box});
  }
  EXPECT_EQ(err_.str(), "tervok-setup: Nie znaleziono instalacji programu Tervo_K V17: Inna\n");
  // Another installation holds the prefix.
  platform::InstallLock other;
  std::string holder;
  ASSERT_EQ(other.TryTake(prefix_.dir(), "pid 1: inna instalacja", holder), platform::InstallLock::Outcome::Taken);
  testing::FakeView busy;
  EXPECT_EQ(Uninstall(busy), kExitNotReady);
  EXPECT_EQ(busy.boxes, std::vector<std::string>{"Na tym prefiksie trwa inna instalacja lub odinstalowanie:\rpid 1: "
                                                 "inna instalacja\rOdinstalowanie nie zostało rozpoczęte; nic nie "
                                                 "zmieniono."});
  other.Release();
  // Undone, then asked again: none at all.
  testing::FakeView view;
  ASSERT_EQ(Uninstall(view), kExitInstalled) << err_.str();
  testing::FakeView none;
  EXPECT_EQ(Uninstall(none), kExitNoInstallation);
  EXPECT_EQ(none.boxes, std::vector<std::string>{"Na tej maszynie nie ma instalacji programu Tervo_K V17"});
}

TEST_F(UninstallRunTest, FullDiskStopsItAndEachNextRunGoesOn) {
  testing::TempPrefix& prefix = prefix_;
  const testing::MachineSnapshot& before = before_;
  // Room for one save of the larger hive at a time.
  const std::uint64_t room = std::max(fs::file_size(prefix.dir() / "system.reg"), fs::file_size(prefix.dir() / "user.reg")) + 1;
  testing::FakeUi ui;
  QuietProgress progress;
  StopToken stop;
  RunContext ctx(ui, progress, stop);
  int stopped = 0;
  UndoOutcome outcome;
  std::size_t undone = 0;
  do {
    testing::Faults(prefix.machine()).SetWriteBudget(room);
    const std::optional<lifecycle::InstallationRecord> record = lifecycle::ReadRecord(prefix.machine(), kName);
    ASSERT_TRUE(record.has_value());
    outcome = UndoItems(PlanRecordUndo(*record).items, ctx);
    undone += outcome.undone.size();
    if (outcome.result == UndoResult::Failed) {
      ++stopped;
      EXPECT_NE(outcome.message.find(platform::SystemErrorMessage(112)), std::string::npos) << outcome.message;
    }
  } while (outcome.result == UndoResult::Failed && stopped < 50);
  EXPECT_EQ(outcome.result, UndoResult::Undone);
  EXPECT_GE(stopped, 3);
  EXPECT_GT(undone, 50u);
  EXPECT_EQ(outcome.leftAsIs, std::vector<LeftEntry>{});
  testing::Faults(prefix.machine()).Clear();
  RemoveRecord(prefix.machine(), kName);
  const testing::MachineSnapshot after = testing::TakeSnapshot(prefix.dir(), prefix.machine().registry());
  EXPECT_EQ(testing::Differences(before.files, after.files), std::vector<std::string>{});
  EXPECT_EQ(testing::Differences(before.keys, after.keys), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(prefix.dir() / "tervok-records"));
}

}  // namespace
}  // namespace tvk
