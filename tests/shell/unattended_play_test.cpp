#include "shell/unattended_play.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "platform/files.h"
#include "shell/unattended.h"
#include "shell/unattended_signals.h"
#include "testkit/sample.h"
#include "testkit/temp_prefix.h"

namespace tvk {
namespace {

class WizardPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeSampleMachine();
    testing::MakeSampleMedium(medium_.path());
    input_.mediumWindows = platform::WindowsPath(medium_.path()).value();
    input_.wizardArgs = {"3"};
    input_.release = "2024";
  }
  testing::TempPrefix prefix_;
  testing::TempDir medium_;
  PlayInput input_;
  UnattendedLog log_;
  std::ostringstream err_;
};

TEST_F(WizardPlayerTest, FolderWithoutTheCadProgramStopsOnTheOwnerPage) {
  input_.dirWindows = "C:\\windows";
  UnattendedUi ui({}, log_, err_);
  TfMain main(ui);
  ui.Attach(main.session());
  WizardPlayer player(main, ui, log_);
  EXPECT_EQ(player.PlayToReady(input_), kExitNotReady);
  EXPECT_EQ(main.page(), kPageOwner);
  EXPECT_EQ(main.st().sCadDir, "C:\\windows\\");
  EXPECT_FALSE(main.form()["bNext"].visible);
}

TEST_F(WizardPlayerTest, ReachesTheReadyPageWithTheChoicesMade) {
  input_.owner = "Biuro";
  UnattendedUi ui({}, log_, err_);
  TfMain main(ui);
  ui.Attach(main.session());
  WizardPlayer player(main, ui, log_);
  EXPECT_EQ(player.PlayToReady(input_), std::nullopt) << player.reason();
  EXPECT_EQ(main.page(), kPageReady);
  EXPECT_EQ(main.st().GstarTag, 14);
  EXPECT_EQ(main.st().sOwner, "Biuro");
  EXPECT_EQ(main.form()["LabelFolderLast"].caption,
            std::string(testing::kSampleGstarFolder) + "\\TervoK V17");
}

TEST_F(WizardPlayerTest, SignalBeforeTheInstallationEndsTheRunAsAborted) {
  UnattendedUi ui({}, log_, err_);
  TfMain main(ui);
  ui.Attach(main.session());
  WizardPlayer player(main, ui, log_);
  InstallAbortSignalHandlers();
  std::raise(SIGINT);
  EXPECT_EQ(player.PlayToReady(input_), kExitAborted);
  EXPECT_EQ(player.reason(), "Przerwano sygnałem 2 przed rozpoczęciem instalacji");
  EXPECT_EQ(main.page(), kPageSrodowisko);
  ClearAbortSignal();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

TEST_F(WizardPlayerTest, WindowPreselectionStopsOnTheReleasePageWithTheChoiceMade) {
  UnattendedUi ui({}, log_, err_);
  TfMain main(ui);
  main.FormCreate({"3"}, input_.mediumWindows);
  main.FormShow();
  PreselectRelease(main, "2024");
  EXPECT_EQ(main.page(), kPageWersja);
  EXPECT_TRUE(main.form()["rbGstar2024"].checked);
  EXPECT_EQ(main.st().GstarTag, 14);
  EXPECT_TRUE(main.form()["bNext"].visible);
  // A release that cannot be chosen leaves the user on the page to choose.
  TfMain other(ui);
  other.FormCreate({"3"}, input_.mediumWindows);
  other.FormShow();
  PreselectRelease(other, "2022");
  EXPECT_EQ(other.page(), kPageWersja);
  EXPECT_EQ(other.st().GstarTag, -1);
  EXPECT_FALSE(other.form()["bNext"].visible);
}

}  // namespace
}  // namespace tvk
