// Waiting in the window for another installation of the same machine: a
// box that names it, closes by itself when it ends, and "Anuluj" to give up.
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

#include "gui/message_box.h"
#include "gui_fixture.h"
#include "platform/prefix/install_lock.h"

namespace tvk::testing {
namespace {

using Outcome = platform::InstallLock::Outcome;

// The return value tells the two endings apart: Ok when the predicate turns false, Cancel when the
// button is clicked.
TEST_F(WizardWindowTest, AWaitBoxClosesByItselfWhenTheWaitEndsAndAnulujGivesUp) {
  Open();
  bool waiting = true;
  SeenBox seen;
  // The hook presses nothing and only flips the flag that the predicate reads, so the Ok can't
  // come from a click.
  WhenBoxOpens(seen, [&](QMessageBox*) { waiting = false; });
  EXPECT_EQ(w().WaitBox(MsgType::Information, "Czekam\rna koniec", [&] { return waiting; }), MsgResult::Ok);
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  EXPECT_EQ(seen.title, "Informacja");
  // The carriage return passed in comes out as a line feed in the box.
  EXPECT_EQ(seen.text, "Czekam\nna koniec");
  EXPECT_EQ(seen.buttons, QStringList{"Anuluj"});

  // Here the predicate stays true for good, so the click on the box's single button is what ends
  // the wait.
  WhenBoxOpens(seen, [](QMessageBox* box) { box->buttons().front()->click(); });
  EXPECT_EQ(w().WaitBox(MsgType::Information, "Czekam", [] { return true; }), MsgResult::Cancel);

  // Nothing to wait for: no box at all.
  UnexpectedModals modals;
  EXPECT_EQ(w().WaitBox(MsgType::Information, "Czekam", [] { return false; }), MsgResult::Ok);
  EXPECT_TRUE(modals.texts.empty());
}

using WaitForInstallationTest = WizardWindowTest;

TEST_F(WaitForInstallationTest, NextOnTheReadyPageWaitsForAnotherInstallationThenInstalls) {
  OpenOnReadyPage();
  ASSERT_EQ(Page(), 3);

  const std::string other = "proces 4242: AutoCAD, folder C:\\CAD\\TervoK V17";
  platform::InstallLock lock;
  std::string holder;
  // The test itself plays the other installation: it holds the lock on the window's own prefix
  // before the run starts.
  ASSERT_EQ(lock.TryTake(cad_.prefix().dir(), other, holder), Outcome::Taken);
  const std::filesystem::path product =
      cad_.prefix().Host("C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17");
  SeenBox seen;
  bool untouchedWhileWaiting = false;
  int pageWhileWaiting = -1;
  WhenBoxOpens(seen, [&](QMessageBox*) {
    // Both values are read while the box is open. After the run the folder exists and the page is
    // 7, so later checks couldn't show that it had waited.
    untouchedWhileWaiting = !std::filesystem::exists(product);
    pageWhileWaiting = Page();
    // Nobody clicks "Anuluj" in this test, so this release is what lets the run go on.
    lock.Release();  // the other installation ends
  });
  StartInstallation();

  EXPECT_EQ(seen.text, QString::fromUtf8("Na tym komputerze trwa inna instalacja programu Tervo_K V17 (") +
                           QString::fromStdString(other) +
                           QString::fromUtf8(").\nInstalacja rozpocznie się, gdy tamta się zakończy. "
                                             "Wybierz \"Anuluj\", aby zrezygnować."));
  EXPECT_TRUE(untouchedWhileWaiting);
  EXPECT_EQ(pageWhileWaiting, 3);
  EXPECT_EQ(Page(), 7);
  // An installed file shows that the run really copied, beyond just reaching the last page.
  EXPECT_TRUE(std::filesystem::is_regular_file(product / "gcad.lsp"));
}

TEST_F(WaitForInstallationTest, GivingUpTheWaitReturnsToTheReadyPage) {
  OpenOnReadyPage();
  ASSERT_EQ(Page(), 3);

  platform::InstallLock lock;
  std::string holder;
  ASSERT_EQ(lock.TryTake(cad_.prefix().dir(), "proces 4242", holder), Outcome::Taken);
  SeenBox seen;
  WhenBoxOpens(seen, [](QMessageBox* box) { box->buttons().front()->click(); });
  StartInstallation();

  EXPECT_EQ(seen.buttons, QStringList{"Anuluj"});
  // The lock was not released by the test, so the run came back because of the click.
  EXPECT_EQ(Page(), 3);
  EXPECT_TRUE(Shown("bNext"));
  EXPECT_TRUE(Shown("bPrev"));
  EXPECT_FALSE(std::filesystem::exists(cad_.prefix().Host("C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17")));
  EXPECT_FALSE(w().terminating());
}

}  // namespace
}  // namespace tvk::testing
