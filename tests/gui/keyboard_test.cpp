// The window from the keyboard, driven through Qt Test's key and mouse
// events as a user's: Return activates the focused button, Escape and the
// accelerator letters answer the message boxes, Tab follows the tab order,
// Alt+F4 is the window's close.
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include "gui_fixture.h"
#include "shell/command_line.h"

namespace tvk::testing {
namespace {

class KeyboardTest : public WizardWindowTest {
 protected:
  void Press(std::string_view name) { QTest::mouseClick(W(name), Qt::LeftButton); }
  // GstarCAD 2024 on the machine, the window opened with GstarCAD chosen
  // and led by mouse clicks to the owner page.
  void OpenOnOwnerPage() {
    SetUpGstar2024();
    Open({"3"});
    Press("BtnNext");
    Press("rbGstar2024");
    Press("BtnNext");
  }
  // Focuses a control as Tab or a click would and presses a key on it.
  void KeyOn(std::string_view name, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    W(name)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(W(name), key, modifiers);
  }
  // Runs `keys` on the message box that opens next, as the active window,
  // and keeps its text. A box the keys leave open fails the test instead of
  // holding it up.
  void OnNextBox(QString& seen, std::function<void(QWidget*)> keys) {
    WhenModalOpens([&seen, keys](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) seen = box->text();
      QApplication::setActiveWindow(modal);
      keys(modal);
      // An accelerator clicks its button animated, a moment later; this
      // guard fires only when nothing has closed the box by then.
      QTimer::singleShot(10000, [open = QPointer<QWidget>(modal)] {
        if (open == nullptr || !open->isVisible()) return;
        ADD_FAILURE() << "the keys did not answer the box";
        qobject_cast<QDialog*>(open.data())->reject();
      });
    });
  }
};

struct ReturnCase {
  const char* name;
  int startPage;
  const char* button;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int pageAfter;
  friend void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }
};

class ReturnTest : public KeyboardTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnTest, ReturnOnTheFocusedButtonActivatesIt) {
  const ReturnCase& c = GetParam();
  SetUpGstar2024();
  Open({"3"});
  if (c.startPage >= 1) Press("BtnNext"), Press("rbGstar2024");
  ASSERT_EQ(Page(), c.startPage);
  ASSERT_TRUE(Shown(c.button));
  KeyOn(c.button, c.key, c.modifiers);
  EXPECT_EQ(Page(), c.pageAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ReturnTest,
    ::testing::Values(ReturnCase{"ReturnOnDalej", 0, "BtnNext", Qt::Key_Return, Qt::NoModifier, 1},
                      ReturnCase{"KeypadEnterOnDalej", 1, "BtnNext", Qt::Key_Enter, Qt::KeypadModifier, 2},
                      ReturnCase{"ReturnOnWstecz", 1, "BtnPrev", Qt::Key_Return, Qt::NoModifier, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, ReturnOnPrzegladajOpensTheFolderDialog) {
  OpenOnOwnerPage();
  ASSERT_EQ(Page(), kPageOwner);
  QString title;
  WhenModalOpens([&](QWidget* modal) {
    title = modal->windowTitle();
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  KeyOn("BtnPrzegl", Qt::Key_Return);
  EXPECT_EQ(title, QString::fromUtf8("Przeglądanie w poszukiwaniu folderu"));
  EXPECT_EQ(Page(), kPageOwner);
}

struct AnswerCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  bool ends;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class CloseQuestionTest : public KeyboardTest, public ::testing::WithParamInterface<AnswerCase> {};

// The close question answered from the keyboard: Escape and "N" keep the
// wizard, "T" (the accelerator of "&Tak") ends it.
TEST_P(CloseQuestionTest, KeysAnswerTheCloseQuestion) {
  const AnswerCase& c = GetParam();
  SetUpGstar2024();
  Open();
  QString seen;
  OnNextBox(seen, [&c](QWidget* box) { QTest::keyClick(box, c.key, c.modifiers); });
  Press("CloseButton");
  EXPECT_EQ(seen, QString::fromUtf8("Czy na pewno zakończyć działanie instalatora ?"));
  EXPECT_EQ(w().terminating(), c.ends);
  QCoreApplication::processEvents();
  EXPECT_EQ(w().isVisible(), !c.ends);
  EXPECT_EQ(w().exitCode(), kExitCancelled);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CloseQuestionTest,
    ::testing::Values(AnswerCase{"Escape", Qt::Key_Escape, Qt::NoModifier, false},
                      AnswerCase{"N", Qt::Key_N, Qt::NoModifier, false},
                      AnswerCase{"AltN", Qt::Key_N, Qt::AltModifier, false},
                      AnswerCase{"T", Qt::Key_T, Qt::NoModifier, true},
                      AnswerCase{"AltT", Qt::Key_T, Qt::AltModifier, true},
                      AnswerCase{"Return", Qt::Key_Return, Qt::NoModifier, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Alt+F4 on a page before the installation asks as the Close button does.
TEST_F(KeyboardTest, AltF4AsksTheCloseQuestion) {
  SetUpGstar2024();
  Open({"3"});
  QString seen;
  OnNextBox(seen, [](QWidget* box) { QTest::keyClick(box, Qt::Key_N); });
  QTest::keyClick(&w(), Qt::Key_F4, Qt::AltModifier);
  EXPECT_EQ(seen, QString::fromUtf8("Czy na pewno zakończyć działanie instalatora ?"));
  EXPECT_FALSE(w().terminating());
  OnNextBox(seen, [](QWidget* box) { QTest::keyClick(box, Qt::Key_T); });
  QTest::keyClick(&w(), Qt::Key_F4, Qt::AltModifier);
  EXPECT_TRUE(w().terminating());
  QCoreApplication::processEvents();
  EXPECT_FALSE(w().isVisible());
  EXPECT_EQ(w().exitCode(), kExitCancelled);
}

// Tab on the owner page: the owner field, "Przeglądaj...", then the footer.
TEST_F(KeyboardTest, TabFollowsTheTabOrder) {
  OpenOnOwnerPage();
  ASSERT_EQ(Page(), kPageOwner);
  Type("eFirma", "Biuro");
  ASSERT_TRUE(Shown("BtnNext"));
  QApplication::setActiveWindow(&w());
  W("eFirma")->setFocus(Qt::TabFocusReason);
  std::vector<QString> order;
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget()->objectName());
  }
  const std::vector<QString> expected = {"BtnPrzegl", "BtnPrev", "BtnNext", "eFirma"};
  EXPECT_EQ(order, expected);
}

// The control that has the keyboard focus ("" when none has it).
QString Focused() {
  QWidget* focus = QApplication::focusWidget();
  return focus == nullptr ? QString() : focus->objectName();
}

// A key as the user presses it: to the control with the focus, or to the
// window when none has it.
void PressKey(QWidget& window, Qt::Key key) {
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus != nullptr ? focus : &window, key);
}

// With no mouse: each page that appears has the focus on its default button
// or, where it is not shown yet, on the control the user needs first; Space
// chooses the release, typing fills the owner, and Return alone goes on,
// from the first page to the finish page, where it is "Koniec".
TEST_F(KeyboardTest, ReturnWalksTheWizardFromTheFirstPageToTheEnd) {
  SetUpGstar2024();
  SetUpInstallableMedium();
  Open({"3"});
  QApplication::setActiveWindow(&w());
  UnexpectedModals modals;
  std::vector<std::pair<int, QString>> seen;
  auto note = [&] { seen.emplace_back(Page(), Focused()); };
  note();
  PressKey(w(), Qt::Key_Return);
  note();
  PressKey(w(), Qt::Key_Space);
  note();
  PressKey(w(), Qt::Key_Return);
  note();
  for (QChar ch : QString("Biuro")) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
  PressKey(w(), Qt::Key_Return);
  note();
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(cad_.prefix().Host(cad_.MediumDir()));
  PressKey(w(), Qt::Key_Return);
  std::filesystem::current_path(previous);
  note();
  PressKey(w(), Qt::Key_Return);
  const std::vector<std::pair<int, QString>> expected = {
      {kPageSrodowisko, "BtnNext"}, {kPageWersja, "rbGstar2024"}, {kPageWersja, "rbGstar2024"},
      {kPageOwner, "eFirma"},       {kPageReady, "BtnNext"},      {kPageFinish, "bFinish"}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(w().logic().st().sOwner, "Biuro");
  EXPECT_TRUE(modals.texts.empty()) << modals.texts.front().toStdString();
  EXPECT_TRUE(w().terminating());
  EXPECT_EQ(w().exitCode(), kExitInstalled);
}

// Return on page 0 goes forward once: the focus does not fall to "<< Wstecz"
// when "Dalej >>" hides, so a second Return does not go back.
TEST_F(KeyboardTest, TwoReturnsOnTheFirstPageDoNotGoBack) {
  SetUpGstar2024();
  Open({"3"});
  QApplication::setActiveWindow(&w());
  PressKey(w(), Qt::Key_Return);
  ASSERT_EQ(Page(), kPageWersja);
  PressKey(w(), Qt::Key_Return);
  EXPECT_EQ(Page(), kPageWersja);
  EXPECT_NE(Focused(), "BtnPrev");
}

// The version warning opens with the focus on "Instaluj"; Return there goes
// back to page 0 with the focus on "Dalej >>", and Return goes on.
TEST_F(KeyboardTest, ReturnOnTheVersionWarningIsInstaluj) {
  SetUpGstar2024();
  Open({"3"});
  w().logic().st().jestTervo = true;
  w().logic().st().sIstVer = "17.26.01.1";
  QApplication::setActiveWindow(&w());
  std::vector<std::pair<int, QString>> seen;
  PressKey(w(), Qt::Key_Return);
  seen.emplace_back(Page(), Focused());
  PressKey(w(), Qt::Key_Return);
  seen.emplace_back(Page(), Focused());
  PressKey(w(), Qt::Key_Return);
  seen.emplace_back(Page(), Focused());
  const std::vector<std::pair<int, QString>> expected = {
      {kPageWarning, "bInstalujMimo"}, {kPageSrodowisko, "BtnNext"}, {kPageWersja, "rbGstar2024"}};
  EXPECT_EQ(seen, expected);
}

// `tervok-setup 3 4`: the wizard uses the first argument only and opens on
// the environment page with GstarCAD chosen.
TEST_F(KeyboardTest, FurtherArgumentsAreIgnoredByTheWindow) {
  SetUpGstar2024();
  const CommandLineResult parsed = ParseCommandLine({"3", "4"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  Open(parsed.line.WizardArguments());
  EXPECT_EQ(Page(), kPageSrodowisko);
  EXPECT_TRUE(Button("rbGstar")->isChecked());
  EXPECT_EQ(w().logic().st().Srodowisko, 3);
  EXPECT_TRUE(Shown("BtnNext"));
}

}  // namespace
}  // namespace tvk::testing
