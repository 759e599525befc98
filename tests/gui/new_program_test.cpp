// A sixth CAD program, described in the test kit alone, in the window: its
// environment button, its release page and the folder chosen in the folder
// dialog take the wizard from the first page to the finish page.
#include <filesystem>

#include "gui_fixture.h"
#include "testkit/test_cad.h"

namespace tvk::testing {
namespace {

TEST_F(WizardWindowTest, ASixthProgramGoesThroughEveryPage) {
  SetUpInstallableMedium();
  cad_.Key(platform::RegRoot::LocalMachine, kTestCadReleaseKey);
  cad_.CadProgram("C:\\TestCAD", "testcad.exe");
  ShellSettings settings = ShellSettings::Defaults();
  settings.programs = ProgramsWithTestCad();
  window_ = std::make_unique<gui::MainWindow>(std::vector<std::string>{}, cad_.MediumDir(), settings);
  window_->show();
  QCoreApplication::processEvents();

  EXPECT_EQ(W("rbTestCad")->geometry(), QRect(25, 161, 200, 25));
  ClickOn("rbTestCad");
  EXPECT_EQ(w().logic().st().Srodowisko, kTestCad);
  ClickOn("BtnNext");
  ASSERT_EQ(Page(), 1);
  EXPECT_TRUE(Shown("tsTestCAD"));
  EXPECT_FALSE(Shown("tsGstarCAD"));
  EXPECT_EQ(qobject_cast<gui::GroupBoxWidget*>(W("gbWersja"))->title(), QString(" TestCAD "));
  EXPECT_TRUE(W("rbTestCad2031")->isEnabled());  // its key is listed under its root
  EXPECT_FALSE(Shown("bNext"));
  ClickOn("rbTestCad2031");
  EXPECT_EQ(w().logic().st().ChosenTag(kTestCad), 3);
  ClickOn("bNext");
  ASSERT_EQ(Page(), 2);
  EXPECT_EQ(qobject_cast<gui::GroupBoxWidget*>(W("gbFolder"))->title(), QString(" Folder programu TestCAD "));
  EXPECT_EQ(Text("LabelFolder"), QString());  // nothing to look the folder up in: the user browses

  WhenModalOpens([&](QWidget* modal) {
    auto* dialog = qobject_cast<gui::FolderDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    ChooseFolder(*dialog, {"C:\\", "TestCAD"});
    QTest::mouseClick(ButtonCalled(dialog, "OK"), Qt::LeftButton);
  });
  ClickOn("BtnPrzegl");
  EXPECT_EQ(Text("LabelFolder"), QString("C:\\TestCAD\\"));
  Type("eFirma", "Biuro");
  ClickOn("bNext");
  ASSERT_EQ(Page(), 3);
  EXPECT_EQ(Text("LabelFolderLast"), QString("C:\\TestCAD\\TervoK V17"));

  UnexpectedModals modals;
  StartInstallation();
  ASSERT_TRUE(modals.texts.empty()) << modals.texts.front().toStdString();
  EXPECT_EQ(Page(), 7);
  EXPECT_TRUE(std::filesystem::is_regular_file(cad_.prefix().Host("C:\\TestCAD\\TervoK V17\\acaddoc.lsp")));
  EXPECT_NE(cad_.prefix().ReadFile("C:\\TestCAD\\TervoK V17\\tvk.ini").find("\r\nTestCAD=2031\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tvk::testing
