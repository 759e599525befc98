// Fonts, colours, texts and the title-bar pictures of the window.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>

#include "gui/image_button.h"
#include "gui/look.h"
#include "gui_fixture.h"

namespace tvk::testing {
namespace {

class LookTest : public ::testing::Test {
 protected:
  // Fonts and pixmaps need a QApplication, so it is created before any test body runs; no wizard
  // window is opened here.
  LookTest() { TestApplication(); }
};

TEST_F(LookTest, TheWindowFontIsSegoeUiOrAnInstalledStandInWithPolishLetters) {
  const QString family = gui::ResolveFamily("Segoe UI");
  EXPECT_TRUE(QFontDatabase::families().contains(family, Qt::CaseInsensitive)) << family.toStdString();
  QFont font = gui::WindowFont();
  EXPECT_EQ(font.family(), family);
  EXPECT_EQ(font.pixelSize(), 19);
  QFontMetrics metrics(font);
  // Each Polish letter is checked on its own, so a failure prints the code of the missing
  // character.
  for (QChar ch : QString::fromUtf8("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ")) EXPECT_TRUE(metrics.inFont(ch)) << static_cast<int>(ch.unicode());
}

TEST_F(LookTest, ControlFontsFollowTheControlsStyle) {
  struct Row { std::string family; int pixels; std::uint8_t style; int size; bool bold, italic, underline; };
  // The style is a set of bits: 1 is bold, 2 italic and 4 underline, so 3 gives bold italic. A
  // pixel size of 0 falls back to the window font's 19.
  const Row rows[] = {
      {"", 0, 0, 19, false, false, false},
      {"", 16, 0, 16, false, false, false},
      {"Segoe UI Semibold", 19, 1, 19, true, false, false},
      {"", 19, 4, 19, false, false, true},
      {"", 12, 3, 12, true, true, false},
  };
  for (const Row& r : rows) {
    QFont f = gui::ControlFont(r.family, r.pixels, r.style);
    EXPECT_EQ(f.pixelSize(), r.size);
    EXPECT_EQ(f.bold(), r.bold);
    EXPECT_EQ(f.italic(), r.italic);
    EXPECT_EQ(f.underline(), r.underline);
  }
  // Without the Semibold face the stand-in keeps the weight.
  if (!QFontDatabase::families().contains("Segoe UI Semibold")) {
    // The weight has to come from the family name here, as style 0 asks for no bold.
    EXPECT_EQ(gui::ControlFont("Segoe UI Semibold", 19, 0).weight(), QFont::DemiBold);
  }
}

TEST_F(LookTest, ColoursAndTextsConvert) {
  EXPECT_EQ(gui::FromColorRef(0x0000FF), QColor(255, 0, 0));
  // The lowest byte is red and the highest blue: 0xF0CAA6 splits into A6 = 166 red, CA = 202 green
  // and F0 = 240 blue.
  EXPECT_EQ(gui::FromColorRef(0xF0CAA6), QColor(166, 202, 240));
  // A lone carriage return, a CR LF pair and a lone newline each become one newline; the pair must
  // not turn into two.
  EXPECT_EQ(gui::ToQt("A\rB\r\nC\nż"), QString::fromUtf8("A\nB\nC\nż"));
}

TEST_F(LookTest, TitleIconsAreWhiteCirclesWithADarkSign) {
  // `sign` is a pixel that lies on the drawn sign. Help is probed at y = 23 and the others at the
  // centre, so redrawing an icon may mean moving its point.
  struct Row { gui::TitleIcon icon; QPoint sign; };
  const Row rows[] = {
      {gui::TitleIcon::Back, {20, 20}}, {gui::TitleIcon::Next, {20, 20}},
      {gui::TitleIcon::Help, {20, 23}}, {gui::TitleIcon::Close, {20, 20}},
  };
  for (const Row& r : rows) {
    const QImage image = gui::DrawTitleIcon(r.icon).toImage();
    // Stops the test on a wrong size, since the probes below reach up to pixel 39.
    ASSERT_EQ(image.size(), QSize(40, 40));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);          // outside the circle
    EXPECT_EQ(image.pixelColor(39, 39).alpha(), 0);
    EXPECT_EQ(image.pixelColor(20, 5), QColor(Qt::white));  // inside, above the sign
    const QColor sign = image.pixelColor(r.sign);
    EXPECT_EQ(sign.alpha(), 255);
    EXPECT_LT(sign.red(), 100) << static_cast<int>(r.icon);
    // The sign is dark but not neutral: its blue must exceed its red.
    EXPECT_GT(sign.blue(), sign.red());
  }
}

TEST_F(WizardWindowTest, ARepaintRequestShowsTheControlAtOnce) {
  Open();
  Form& form = w().logic().form();
  form["lPlik"].caption = "plik_ąę.dat";
  // No events are processed between this call and the check, so Repaint itself has to carry the
  // caption from the form to the widget.
  form.Repaint("lPlik");
  EXPECT_EQ(Text("lPlik"), QString::fromUtf8("plik_ąę.dat"));
  EXPECT_EQ(W("lWeb")->cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
}  // namespace tvk::testing
