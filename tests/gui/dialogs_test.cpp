// The window as the logic's boundary to the user: message boxes with Polish
// buttons, the close question, the document viewer and the folder dialog.
#include <QAction>
#include <QTest>
#include <QTreeWidget>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>

#include "gui/folder_dialog.h"
#include "gui/news_window.h"
#include "gui_fixture.h"

namespace tvk::testing {
namespace {

// A one-page PDF with a correct cross-reference table.
std::string OnePagePdf() {
  // The position in this vector fixes the object number: entry 0 becomes object 1. The references
  // inside the strings (2 0 R, 3 0 R, 1 0 R in the trailer) rely on that order, so reordering the
  // entries breaks the document.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the object's number. The
    // header is 9 bytes, so object 1 starts at 9; its 49 bytes put object 2 at 58.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The table covers objects 0 to 3, object 0 being the mandatory free entry. Another object means
  // raising this 4 and the trailer's /Size together.
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    // A cross-reference entry is exactly 20 bytes, including the space before the newline: offset
    // 9 gives "0000000009 00000 n ". With the terminating zero that is 21 bytes, which fits in 24.
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Records the next message box and presses the button with `press` as its
// caption (empty: Escape).
void AnswerNextBox(SeenBox& seen, const QString& press) {
  // Must be called before the action that opens the box, because that action blocks until the box
  // is answered. The caption is copied into the lambda, which runs later; `seen` is held by
  // reference and has to outlive the box.
  WhenBoxOpens(seen, [press](QMessageBox* box) {
    if (press.isEmpty()) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(box, &escape);
      return;
    }
    // Captions are compared whole, with the accelerator mark: "&Nie" matches, "Nie" does not.
    // Without a match nothing is pressed and the box stays open.
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == press) b->click();
    }
  });
}

TEST_F(WizardWindowTest, MessageBoxesSpeakPolish) {
  Open();
  struct Row {
    MsgType type;
    MsgButtons buttons;
    QString press;
    MsgResult result;
    QMessageBox::Icon icon;
    QString title;
    QStringList captions;
  };
  const QString app = QString::fromUtf8("Tervo_K V17 Instalator");
  // The two rows with an empty caption check what Escape returns: Ok when that is the sole button,
  // No for a Yes/No box. The Plain row expects no icon and the application's name as the title.
  const Row rows[] = {
      {MsgType::Error, MsgButtons::Ok, "OK", MsgResult::Ok, QMessageBox::Critical, QString::fromUtf8("Błąd"), {"OK"}},
      {MsgType::Warning, MsgButtons::OkCancel, "Anuluj", MsgResult::Cancel, QMessageBox::Warning,
       QString::fromUtf8("Ostrzeżenie"), {"OK", "Anuluj"}},
      {MsgType::Information, MsgButtons::Ok, "", MsgResult::Ok, QMessageBox::Information, "Informacja", {"OK"}},
      {MsgType::Confirmation, MsgButtons::YesNoCancel, "&Nie", MsgResult::No, QMessageBox::Question,
       QString::fromUtf8("Potwierdź"), {"&Tak", "&Nie", "Anuluj"}},
      {MsgType::Confirmation, MsgButtons::YesNo, "&Tak", MsgResult::Yes, QMessageBox::Question,
       QString::fromUtf8("Potwierdź"), {"&Tak", "&Nie"}},
      {MsgType::Plain, MsgButtons::YesNo, "", MsgResult::No, QMessageBox::NoIcon, app, {"&Tak", "&Nie"}},
  };
  for (const Row& r : rows) {
    // A fresh record for each row, since captions are appended to the list and would otherwise
    // pile up from box to box.
    SeenBox seen;
    AnswerNextBox(seen, r.press);
    EXPECT_EQ(w().MessageBox(r.type, "Pierwsza linia\rDruga: zażółć gęślą jaźń", r.buttons), r.result);
    EXPECT_EQ(seen.icon, r.icon);
    EXPECT_EQ(seen.title, r.title);
    // The carriage return in the message has to arrive as a newline, and the UTF-8 bytes as Polish
    // letters.
    EXPECT_EQ(seen.text, QString::fromUtf8("Pierwsza linia\nDruga: zażółć gęślą jaźń"));
    // Both lists are sorted, so the check covers which buttons exist and not the order in which Qt
    // returns them.
    seen.buttons.sort();
    QStringList expected = r.captions;
    expected.sort();
    EXPECT_EQ(seen.buttons, expected);
  }
}

TEST_F(WizardWindowTest, CloseAsksAndEndsOnlyOnTak) {
  Open();
  SeenBox seen;
  AnswerNextBox(seen, "&Nie");
  ClickOn("CloseButton");
  EXPECT_EQ(seen.text, QString::fromUtf8("Czy na pewno zakończyć działanie instalatora ?"));
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_FALSE(w().terminating());

  // An armed answer serves one box, so the second question needs its own. The record is reused
  // because its text and icon are overwritten.
  AnswerNextBox(seen, "&Tak");
  ClickOn("CloseButton");
  EXPECT_TRUE(w().terminating());
  // The terminating flag is expected as soon as the click returns; the window's disappearance is
  // checked after pending events have run.
  QCoreApplication::processEvents();
  EXPECT_FALSE(w().isVisible());
}

TEST_F(WizardWindowTest, HelpShowsTheGuideInItsOwnViewerEachTime) {
  cad_.MediumFile("Instalacja programu.pdf", OnePagePdf());
  Open();
  std::vector<QString> titles;
  for (int i = 0; i < 2; ++i) {
    // The checks run inside the viewer's own event loop, while the click on "bHelp" below is still
    // waiting. Closing the viewer at the end lets that click return.
    WhenModalOpens([&](QWidget* modal) {
      auto* news = qobject_cast<gui::NewsWindow*>(modal);
      ASSERT_NE(news, nullptr);
      int viewers = 0;
      for (QWidget* top : QApplication::topLevelWidgets()) viewers += qobject_cast<gui::NewsWindow*>(top) != nullptr;
      // The count must be 1 on the second pass too, so the first viewer may not linger as a hidden
      // top-level window.
      EXPECT_EQ(viewers, 1);
      titles.push_back(news->windowTitle());
      EXPECT_EQ(news->size(), QSize(599, 578));
      EXPECT_EQ(news->view()->geometry(), news->rect());
      EXPECT_EQ(news->document()->status(), QPdfDocument::Status::Ready);
      EXPECT_EQ(news->document()->pageCount(), 1);
      news->close();
    });
    ClickOn("bHelp");
  }
  EXPECT_EQ(titles, (std::vector<QString>{"Instalacja", "Instalacja"}));
  // Deferred deletions are not carried out by an ordinary processEvents call, so they are
  // delivered explicitly before checking that no viewer is left.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<gui::NewsWindow*>(top), nullptr);
}

TEST_F(WizardWindowTest, HelpWithoutTheGuideSaysWhichFileIsMissing) {
  Open();
  SeenBox seen;
  AnswerNextBox(seen, "OK");
  ClickOn("bHelp");
  EXPECT_EQ(seen.text, QString::fromUtf8("Nie odnaleziony plik \"Instalacja programu.pdf\"!"));
  EXPECT_EQ(seen.title, QString::fromUtf8("Błąd"));
  EXPECT_EQ(Page(), 0);
}

// The folder dialog shows the machine's drives and folders as Windows
// paths, preselects nothing, cannot create a folder, and hands back the
// chosen folder's Windows path.
TEST_F(WizardWindowTest, BrowseShowsTheDrivesAndReturnsAWindowsPath) {
  SetUpGstar2024();
  // A second program folder, which the confirmed half of the test picks in place of the GstarCAD
  // 2024 folder.
  cad_.CadProgram("C:\\Program Files\\GstarCAD Inny", "gcad.exe");
  Open({"3"});
  ClickOn("bNext");
  ClickOn("rbGstar2024");
  ClickOn("bNext");
  ASSERT_EQ(Page(), 2);

  // Cancelled: nothing changes.
  QStringList drives, buttons;
  QString instruction;
  // Both start with the opposite of the expected value, so the checks below fail if the dialog
  // never opens.
  bool preselected = true, okEnabled = true;
  WhenModalOpens([&](QWidget* modal) {
    auto* dialog = qobject_cast<gui::FolderDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < dialog->tree()->topLevelItemCount(); ++i) drives << dialog->tree()->topLevelItem(i)->text(0);
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons << b->text();
    for (QLabel* l : dialog->findChildren<QLabel*>()) instruction += l->text();
    preselected = !dialog->tree()->selectedItems().isEmpty();
    okEnabled = ButtonCalled(dialog, "OK")->isEnabled();
    // No actions in the dialog means there is no toolbar or menu command, such as one for creating
    // a folder.
    EXPECT_TRUE(dialog->findChildren<QAction*>().isEmpty());
    QTest::mouseClick(ButtonCalled(dialog, "Anuluj"), Qt::LeftButton);
  });
  ClickOn("BtnPrzegl");
  EXPECT_EQ(drives, QStringList({"C:\\", "Z:\\"}));
  EXPECT_EQ(buttons, QStringList({"OK", "Anuluj"}));
  EXPECT_EQ(instruction, QString::fromUtf8("Wskaż lokalizację GstarCAD"));
  EXPECT_FALSE(preselected);
  // With nothing selected there is no folder to return, so OK has to be disabled.
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(Text("LabelFolder"), QString("C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\"));

  // Confirmed: the folder comes back as its Windows path.
  WhenModalOpens([&](QWidget* modal) {
    auto* dialog = qobject_cast<gui::FolderDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    ChooseFolder(*dialog, {"C:\\", "Program Files", "GstarCAD Inny"});
    QTest::mouseClick(ButtonCalled(dialog, "OK"), Qt::LeftButton);
  });
  ClickOn("BtnPrzegl");
  // The label shows the chosen folder with a trailing backslash, and the installation folder below
  // is that path plus "TervoK V17".
  EXPECT_EQ(Text("LabelFolder"), QString("C:\\Program Files\\GstarCAD Inny\\"));
  EXPECT_EQ(Text("LabelFolderLast"), QString("C:\\Program Files\\GstarCAD Inny\\TervoK V17"));
  EXPECT_TRUE(Shown("bNext"));
}

// Only the drives the prefix has are listed; a drive root comes back with
// its backslash.
TEST_F(WizardWindowTest, TheFolderDialogListsTheDrivesOfThePrefix) {
  Open();
  // The drive links are changed before the dialog is constructed, because its top-level items are
  // read straight after construction. The relative target resolves from "dosdevices", which makes
  // D: the users folder of drive C.
  std::filesystem::remove(cad_.prefix().dir() / "dosdevices" / "z:");
  std::filesystem::create_directory_symlink("../drive_c/users", cad_.prefix().dir() / "dosdevices" / "d:");
  std::optional<std::string> chosen;
  gui::FolderDialog dialog(QString::fromUtf8("Wskaż"), &w());
  QStringList drives;
  for (int i = 0; i < dialog.tree()->topLevelItemCount(); ++i) drives << dialog.tree()->topLevelItem(i)->text(0);
  EXPECT_EQ(drives, QStringList({"C:\\", "D:\\"}));
  // Shown without exec(), so the test keeps control; the tree must be visible for the mouse clicks
  // in ChooseFolder to land on its items.
  dialog.show();
  ChooseFolder(dialog, {"D:\\"});
  EXPECT_EQ(dialog.chosen(), "D:\\");
  ChooseFolder(dialog, {"D:\\", "tester"});
  // The root already ends in a backslash, so joining a subfolder must not add another: "D:\" and
  // "tester" give "D:\tester".
  EXPECT_EQ(dialog.chosen(), "D:\\tester");
}

}  // namespace
}  // namespace tvk::testing
