// An installation started from the window: the progress page is shown while
// files are copied and the window ends on the finish page.
#include <filesystem>

#include "gui_fixture.h"

namespace tvk::testing {
namespace {

TEST_F(WizardWindowTest, InstallationShowsProgressThenFinish) {
  OpenOnReadyPage();
  ASSERT_EQ(Page(), 3);

  // Runs at the first pending-message pass of the installation.
  int pageDuringWork = -1;
  bool progressShown = false, navigationHidden = false;
  QTimer::singleShot(0, [&] {
    pageDuringWork = Page();
    progressShown = Shown("tsPostep");
    navigationHidden = !Shown("bNext") && !Shown("bPrev") && !Shown("BtnNext");
  });
  UnexpectedModals modals;
  StartInstallation();

  ASSERT_TRUE(modals.texts.empty()) << modals.texts.front().toStdString();
  EXPECT_EQ(pageDuringWork, 4);
  EXPECT_TRUE(progressShown);
  EXPECT_TRUE(navigationHidden);
  EXPECT_EQ(Page(), 7);
  EXPECT_TRUE(Shown("tsFinish"));
  EXPECT_EQ(Text("LabelFinish"), QString::fromUtf8("Instalacja programu Tervo_K V17 została zakończona pomyślnie."));
  EXPECT_TRUE(Shown("bFinish"));
  EXPECT_FALSE(Shown("CloseButton"));
  EXPECT_FALSE(Shown("bHelp"));
  EXPECT_TRUE(std::filesystem::is_regular_file(
      cad_.prefix().Host("C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17\\gcad.lsp")));

  // "Koniec" closes the window.
  ClickOn("bFinish");
  EXPECT_TRUE(w().terminating());
}

}  // namespace
}  // namespace tvk::testing
