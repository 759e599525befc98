// The ready page's Next starts the installation run: the wizard walks from
// the environment page to the finish page on a machine with GstarCAD 2024.
#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "shell/wizard_fixture.h"
#include "tools/sample/medium.h"

namespace tvk {
namespace {

using testing::WizardTest;

TEST_F(WizardTest, NextOnTheReadyPageInstallsAndEndsOnTheFinishPage) {
  testing::MakeMedium(m_.MediumHost());
  ToOwnerPage();
  main_.EditChanged("eFirma", "Biuro Testowe");
  main_.Click("bNext");
  ASSERT_EQ(main_.page(), kPageReady);
  main_.Click("bNext");

  EXPECT_EQ(main_.page(), kPageFinish);
  EXPECT_FALSE(NextShown());
  EXPECT_FALSE(PrevShown());
  EXPECT_FALSE(C("bHelp").visible);
  EXPECT_FALSE(C("CloseButton").visible);
  EXPECT_TRUE(st().normalnyKoniec);
  EXPECT_EQ(main_.outcome().result, RunResult::Installed);
  EXPECT_EQ(st().plan.targetFolder, "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17");
  EXPECT_TRUE(platform::FileExists("C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17\\Uninstall.dat"));
  EXPECT_FALSE(ui_.terminated);
}

}  // namespace
}  // namespace tvk
