#include "shell/unattended_play.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/files.h"
#include "shell/unattended.h"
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

}  // namespace
}  // namespace tvk
