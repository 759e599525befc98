// The Qt window follows the wizard logic: pages 0 to 3 with GstarCAD 2024,
// the navigation pair, captions, positions and dragging by the title bar.
#include <QMouseEvent>

#include "gui_fixture.h"

namespace tvk::testing {
namespace {

// The text expected in Label12 on page 2 when the CAD folder was found.
const QString kFound = QString::fromUtf8(
    "Instalator odszukał program GstarCAD w poniższym folderze i tam zainstaluje program "
    "Tervo_K V17. Instalacja w tym folderze, wybierz przycisk [->] (zalecane). Instalacja w "
    "innym folderze, wybierz przycisk [Przeglądaj] i wskaż inny folder.");

// The steps depend on each other: the choice made on a page brings up the buttons that lead to the
// next one. Beside the widgets, the test reads the logic's state, so a click that only changes the
// picture would fail.
TEST_F(WizardWindowTest, ClicksThroughPagesZeroToThree) {
  SetUpGstar2024();
  Open();
  // Page 0: only GstarCAD can be picked; no navigation yet.
  EXPECT_EQ(Page(), 0);
  EXPECT_TRUE(Shown("tsSrodowisko"));
  EXPECT_FALSE(Shown("tsWersja"));
  EXPECT_FALSE(Shown("bNext"));
  EXPECT_FALSE(Shown("BtnNext"));
  EXPECT_FALSE(Shown("bPrev"));
  EXPECT_TRUE(W("rbGstar")->isEnabled());
  EXPECT_FALSE(W("rbAcFull")->isEnabled());
  EXPECT_FALSE(Shown("rbZwCAD"));
  EXPECT_EQ(Text("LabelAppTile"), QString(" Tervo_K V17 Instalator (x64) - wydanie: 17.25.04.2"));
  EXPECT_EQ(qobject_cast<gui::GroupBoxWidget*>(W("gbSrod"))->title(), QString::fromUtf8(" Zainstalowane środowiska "));

  ClickOn("rbGstar");
  EXPECT_EQ(w().logic().st().Srodowisko, 3);
  EXPECT_TRUE(Button("rbGstar")->isChecked());
  // The arrow in the title bar and the button in the footer appear together. The test uses them in
  // turn to go forward, so both are shown to work.
  EXPECT_TRUE(Shown("bNext"));
  EXPECT_TRUE(Shown("BtnNext"));

  // Page 1: the GstarCAD releases; 2024 is the one found.
  ClickOn("BtnNext");
  EXPECT_EQ(Page(), 1);
  EXPECT_TRUE(Shown("tsWersja"));
  EXPECT_FALSE(Shown("tsSrodowisko"));
  // The release page has a sheet for each CAD, and the choice on page 0 decides which one shows.
  EXPECT_TRUE(Shown("tsGstarCAD"));
  EXPECT_FALSE(Shown("tsAutoCAD"));
  EXPECT_EQ(qobject_cast<gui::GroupBoxWidget*>(W("gbWersja"))->title(), QString(" GstarCAD "));
  EXPECT_TRUE(W("rbGstar2024")->isEnabled());
  EXPECT_FALSE(W("rbGstar2021")->isEnabled());
  EXPECT_FALSE(W("rbGstar2025")->isEnabled());
  // The choice on page 0 doesn't count here: going forward needs a release picked first, while
  // going back is already possible.
  EXPECT_FALSE(Shown("bNext"));
  EXPECT_TRUE(Shown("bPrev"));
  EXPECT_TRUE(Shown("BtnPrev"));
  EXPECT_EQ(Text("cbDudodiz"), QString("DUDODIZ (zainstalowany)"));
  EXPECT_FALSE(W("cbDudodiz")->isEnabled());

  ClickOn("rbGstar2024");
  EXPECT_EQ(w().logic().st().ChosenTag(kGstarCAD), 14);
  EXPECT_TRUE(Button("rbGstar2024")->isChecked());
  EXPECT_TRUE(Shown("bNext"));

  // Page 2: the CAD folder found, the owner field.
  ClickOn("bNext");
  EXPECT_EQ(Page(), 2);
  EXPECT_TRUE(Shown("tsFolder"));
  EXPECT_EQ(Text("LabelFolder"), QString("C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\"));
  EXPECT_EQ(Text("Label12"), kFound);
  EXPECT_EQ(qobject_cast<gui::GroupBoxWidget*>(W("gbFolder"))->title(), QString(" Folder programu GstarCAD "));
  // The field may come prefilled, so it is emptied by its current length before typing.
  Backspace("eFirma", Text("eFirma").size());
  Type("eFirma", QString::fromUtf8("Biuro Ząbkowice"));
  EXPECT_EQ(Text("eFirma"), QString::fromUtf8("Biuro Ząbkowice"));
  EXPECT_TRUE(Shown("bNext"));
  // "Biuro Ząbkowice" is 15 characters (5 + 1 + 9). The count is in characters, not UTF-8 bytes,
  // where "ą" would take two.
  Backspace("eFirma", 15);
  EXPECT_EQ(Text("eFirma"), QString());
  // An empty owner takes away both ways forward until something is typed again.
  EXPECT_FALSE(Shown("bNext"));
  EXPECT_FALSE(Shown("BtnNext"));
  Type("eFirma", QString::fromUtf8("Łódź"));
  EXPECT_TRUE(Shown("bNext"));

  // Page 3: the target folder and the owner.
  ClickOn("BtnNext");
  EXPECT_EQ(Page(), 3);
  EXPECT_TRUE(Shown("tsGotowy"));
  // The target is the CAD folder from page 2 with "TervoK V17" added.
  EXPECT_EQ(Text("LabelFolderLast"), QString("C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17"));
  EXPECT_EQ(Text("LabelFirma"), QString::fromUtf8("Łódź"));
  EXPECT_TRUE(Shown("bNext"));
  EXPECT_TRUE(Shown("bPrev"));
  EXPECT_FALSE(Shown("cbPonownie"));  // no earlier installation
  // The box is checked even while hidden, so its state can't be judged by what is on screen.
  EXPECT_TRUE(Button("cbPonownie")->isChecked());

  // Back keeps what was chosen.
  ClickOn("bPrev");
  EXPECT_EQ(Page(), 2);
  EXPECT_TRUE(Shown("bNext"));
  EXPECT_EQ(Text("eFirma"), QString::fromUtf8("Łódź"));
}

TEST_F(WizardWindowTest, RadioButtonsAndCheckBoxesShowOnlyWhatTheLogicDecides) {
  SetUpGstar2024();
  Open({"3"});
  // The argument is the same number that a click on rbGstar stores in Srodowisko.
  EXPECT_TRUE(Button("rbGstar")->isChecked());  // preselected by the argument
  EXPECT_TRUE(Shown("bNext"));
  // A click on the checked button leaves it checked; a disabled one ignores it.
  ClickOn("rbGstar");
  EXPECT_TRUE(Button("rbGstar")->isChecked());
  ClickOn("rbBrics");
  EXPECT_FALSE(Button("rbBrics")->isChecked());
  // The ignored click must leave the logic's choice alone too, not just the button's look.
  EXPECT_EQ(w().logic().st().Srodowisko, 3);
}

// Each rectangle is relative to the widget's parent, not to the window. So eFirma at y 47 isn't
// inside the 57 pixel title bar, but 47 pixels down in its own container.
TEST_F(WizardWindowTest, WidgetsSitWhereTheLayoutPutsThem) {
  Open();
  EXPECT_EQ(w().size(), QSize(697, 470));
  // Without a system frame the window has no native title bar to drag, so its own has to do that.
  EXPECT_TRUE(w().windowFlags() & Qt::FramelessWindowHint);
  struct Row { const char* name; QRect geometry; };
  const Row rows[] = {
      {"AppBar", {0, 0, 697, 57}},      {"bPrev", {0, 0, 57, 57}},
      {"bNext", {55, 0, 57, 57}},       {"bHelp", {583, 0, 57, 57}},
      {"CloseButton", {640, 0, 57, 57}}, {"Panel1", {0, 57, 697, 348}},
      {"BtnPrev", {437, 418, 109, 36}}, {"BtnNext", {552, 418, 109, 36}},
      {"gbSrod", {32, 117, 249, 196}},  {"eFirma", {40, 47, 593, 31}},
      {"BtnPrzegl", {512, 24, 118, 33}},
  };
  for (const Row& r : rows) EXPECT_EQ(W(r.name)->geometry(), r.geometry) << r.name;
  // Tab follows the tab order of the environment group.
  EXPECT_EQ(W("rbAcFull")->nextInFocusChain(), W("rbAcLT"));
  EXPECT_EQ(W("rbAcLT")->nextInFocusChain(), W("rbBrics"));
  EXPECT_EQ(W("rbBrics")->nextInFocusChain(), W("rbGstar"));
  // The window font is Segoe UI at 19 pixels or its stand-in.
  EXPECT_EQ(W("Label1")->font().pixelSize(), 19);
  EXPECT_EQ(W("Label6")->font().pixelSize(), 16);
  EXPECT_TRUE(W("LabelAppTile")->font().bold());
  EXPECT_TRUE(W("lWeb")->font().underline());
}

TEST_F(WizardWindowTest, DraggingTheTitleBarMovesTheWindow) {
  Open();
  const QPoint start = w().pos();
  QWidget* title = W("AppTitle");
  // The global point is worked out anew for each event, from where the window is at that moment.
  // sendEvent runs the handlers before it returns, so the checks can follow at once.
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, title->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(title, &e);
  };
  send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  EXPECT_TRUE(w().logic().st().Mouse_Cl);
  // overrideCursor() is null when no override is set; the fallback to an arrow makes that a failed
  // check instead of a crash.
  EXPECT_EQ(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor,
            Qt::PointingHandCursor);
  send(QEvent::MouseMove, {25, 4}, Qt::LeftButton);
  // The window moves by the pointer's shift inside the title: (25, 4) - (10, 10) = (15, -6).
  EXPECT_EQ(w().pos(), start + QPoint(15, -6));
  send(QEvent::MouseButtonRelease, {25, 4}, Qt::NoButton);
  EXPECT_FALSE(w().logic().st().Mouse_Cl);
  // The override cursor belongs to the whole application, so one left behind would also show in
  // later tests.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // Without a press, moving does nothing.
  send(QEvent::MouseMove, {40, 40}, Qt::NoButton);
  // The position is still the one from the drag, although the pointer went on to (40, 40).
  EXPECT_EQ(w().pos(), start + QPoint(15, -6));
}

}  // namespace
}  // namespace tvk::testing
