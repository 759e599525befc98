// An uninstall from the record that the disk stops again and again: each
// run undoes what fits and stops at the write that does not, naming the
// full disk; the next run goes on where it stopped, until the machine is
// as it was before the installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "lifecycle/record.h"
#include "platform/prefix/machine.h"
#include "shell/unattended_play.h"
#include "shell/unattended_ui.h"
#include "testkit/faults.h"
#include "testkit/fake_ui.h"
#include "testkit/machine_snapshot.h"
#include "testkit/temp_prefix.h"
#include "tools/sample/sample.h"
#include "uninstall/from_record.h"

namespace tvk {
namespace {

namespace fs = std::filesystem;

const std::string kName = "Tervo_K V17 GstarCAD 2024 x64";

TEST(UninstallFaultsTest, FullDiskStopsItAndEachNextRunGoesOn) {
  testing::TempPrefix prefix;
  testing::TempDir medium;
  testing::MediumOptions options;
  options.filesPerFolder = 1;
  options.filesPerArchive = 1;
  options.fileBytes = 300;
  testing::MakeSampleMedium(medium.path(), options);
  testing::MakeSampleMachine();
  const testing::MachineSnapshot before = testing::TakeSnapshot(prefix.dir(), prefix.machine().registry());

  // The installation, as /VERYSILENT plays it.
  const fs::path start = fs::current_path();
  UnattendedLog log;
  std::ostringstream err;
  {
    UnattendedUi ui({}, log, err);
    TfMain main(ui);
    WizardPlayer player(main, ui, log);
    PlayInput input;
    input.mediumWindows = platform::WindowsPath(medium.path()).value();
    input.wizardArgs = {"3"};
    input.release = "2024";
    fs::current_path(medium.path());
    ASSERT_EQ(player.PlayToReady(input), std::nullopt) << player.reason();
    ASSERT_EQ(player.Install(), 0) << player.reason();
    fs::current_path(start);
  }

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
