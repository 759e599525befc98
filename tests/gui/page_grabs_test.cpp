// Every page of the window as a person sees it: grabbed to PNG files (into
// $TVK_GRAB_DIR when set, see tools/grab-pages.sh), with the title-bar
// gradient showing behind the buttons and the title, and no text cut off.
// Pages 4 and 7 come from a real installation of a generated medium.
#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QPixmap>
#include <QPushButton>

#include <filesystem>

#include "gui/folder_dialog.h"
#include "gui/image_button.h"
#include "platform/files/files.h"
#include "gui_fixture.h"
#include "shell/gradient_panel.h"
#include "shell/layout.h"
#include "testkit/faults.h"

namespace tvk::testing {
namespace {

class PageGrabTest : public WizardWindowTest {
 protected:
  PageGrabTest() {
    const QByteArray dir = qgetenv("TVK_GRAB_DIR");
    out_ = dir.isEmpty() ? QString::fromStdString(temp_.path().string()) : QString::fromLocal8Bit(dir);
    QDir().mkpath(out_);
    gradient_.SetSize(kWindowWidth, 57);
    gradient_.SetColorFrom(kGradientFrom);
    gradient_.SetColorTo(kGradientTo);
  }

  // Drives the wizard from page 0 to `page` (0 to 3) with GstarCAD 2024.
  void WalkTo(int page) {
    ClickOn("rbGstar");
    if (page >= 1) ClickOn("bNext"), ClickOn("rbGstar2024");
    if (page >= 2) {
      ClickOn("bNext");
      Backspace("eFirma", Text("eFirma").size());
      Type("eFirma", QString::fromUtf8("Pracownia Projektowa Żurawiński i Wspólnicy"));
    }
    if (page >= 3) ClickOn("bNext");
    ASSERT_EQ(Page(), page);
  }

  QColor GradientAt(int x, int y) {
    const std::uint32_t c = gradient_.Pixel(x, y);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }

  // Saves the window as page<N>.png (or `name`.png) and checks the title
  // bar and the texts.
  void GrabAndCheck(int page, const QString& name = {}) {
    QCoreApplication::processEvents();
    const QImage image = w().grab().toImage();
    ASSERT_EQ(image.size(), QSize(697, 470));
    const QString file = out_ + "/" + (name.isEmpty() ? QString("page%1").arg(page) : name) + ".png";
    ASSERT_TRUE(image.save(file, "PNG")) << file.toStdString();
    // Behind the title text (its leading blank) and around every image
    // button's circle, the gradient shows.
    std::vector<QPoint> probes = {{119, 17}, {300, 3}, {300, 54}, {2, 55}, {60, 2}};
    if (Shown("CloseButton")) probes.push_back({642, 55});
    if (Shown("bHelp")) probes.push_back({585, 2});
    for (QPoint p : probes) {
      EXPECT_EQ(image.pixelColor(p), GradientAt(p.x(), p.y())) << "page " << page << " at " << p.x() << "," << p.y();
    }
    ExpectNothingClipped(page);
  }

  // Every visible text fits its widget: word-wrapped labels in their height,
  // other texts in their width.
  void ExpectNothingClipped(int page) {
    for (const std::string& name : w().logic().form().names()) {
      QWidget* widget = w().control(name);
      if (widget == nullptr || !widget->isVisible()) continue;
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->wordWrap()) {
          EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "page " << page << ": " << name;
        } else {
          EXPECT_LE(label->sizeHint().width(), label->width()) << "page " << page << ": " << name;
        }
      } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                 button && !qobject_cast<gui::ImageButton*>(widget)) {
        EXPECT_LE(button->sizeHint().width(), button->width()) << "page " << page << ": " << name;
        // A push button needs its frame; a radio button or check box its text line.
        const int needed = qobject_cast<QPushButton*>(widget) ? button->sizeHint().height()
                                                              : button->fontMetrics().height();
        EXPECT_LE(needed, button->height()) << "page " << page << ": " << name;
      }
    }
  }

  TempDir temp_;
  QString out_;
  TGradientPanel gradient_;
};

TEST_F(PageGrabTest, PagesZeroToThree) {
  SetUpGstar2024();
  for (int page = 0; page <= 3; ++page) {
    Open();
    WalkTo(page);
    GrabAndCheck(page);
  }
}

TEST_F(PageGrabTest, ProgressAndFinishPagesOfARealInstallation) {
  SetUpGstar2024();
  SetUpInstallableMedium();
  Open();
  WalkTo(3);
  // The progress page is grabbed while files are being copied, at a pass of
  // pending messages when a file name is shown.
  bool grabbed = false;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (grabbed || Page() != kPageProgress || Text("lPlik").isEmpty()) return;
    grabbed = true;
    GrabAndCheck(kPageProgress);
    EXPECT_TRUE(Shown("bCopyBrak"));
  });
  watch.start();
  UnexpectedModals modals;
  StartInstallation();
  watch.stop();
  ASSERT_TRUE(modals.texts.empty()) << modals.texts.front().toStdString();
  EXPECT_TRUE(grabbed);
  ASSERT_EQ(Page(), kPageFinish);
  GrabAndCheck(kPageFinish);
}

// A CAD folder deep enough to run past the window, chosen with
// "Przeglądaj...": the folder labels of pages 2 to 4 elide folders in the
// middle and keep the drive and the last folders. Grabbed as page4-long.png
// while files are copied.
TEST_F(PageGrabTest, ProgressPageWithALongFolder) {
  const QStringList folders = {"C:\\", "Program Files", "Gstarsoft", QString::fromUtf8("Wspólne programy projektowe biura"),
                               QString::fromUtf8("Oprogramowanie CAD dla działu konstrukcji"),
                               "GstarCAD 2024 Professional"};
  const std::string deep = folders.mid(1).join("\\").prepend("C:\\").toStdString();
  SetUpGstar2024();
  SetUpInstallableMedium();
  cad_.CadProgram(deep, "gcad.exe");
  Open();
  WalkTo(2);
  WhenModalOpens([&](QWidget* modal) {
    auto* dialog = qobject_cast<gui::FolderDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    ChooseFolder(*dialog, folders);
    dialog->accept();
  });
  ClickOn("BtnPrzegl");
  ASSERT_EQ(w().logic().st().sCadDir, deep);
  const QString shown = Text("LabelFolder");
  EXPECT_TRUE(shown.startsWith("C:\\Program Files\\")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("\\GstarCAD 2024 Professional\\")) << shown.toStdString();
  EXPECT_EQ(W("LabelFolder")->toolTip(), QString::fromStdString(deep + "\\"));
  ExpectNothingClipped(2);
  ClickOn("bNext");
  ASSERT_EQ(Page(), 3);
  EXPECT_TRUE(Text("LabelFolderLast").endsWith("\\TervoK V17")) << Text("LabelFolderLast").toStdString();
  ExpectNothingClipped(3);

  bool grabbed = false;
  QString folderShown;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (grabbed || Page() != kPageProgress || Text("lPlik").isEmpty()) return;
    if (!Text("lFoderOut").startsWith(shown.left(3)) || !Text("lFoderOut").contains(QChar(0x2026))) return;
    grabbed = true;
    folderShown = Text("lFoderOut");
    GrabAndCheck(kPageProgress, "page4-long");
    EXPECT_TRUE(Shown("Label15"));
    EXPECT_TRUE(Shown("Label16"));
  });
  watch.start();
  UnexpectedModals modals;  // what the run asks about a folder no CAD registered
  StartInstallation();
  watch.stop();
  EXPECT_TRUE(grabbed);
}

// The question about an existing installation opens over a window that
// already shows what the run decided: no navigation drawn behind it, and a
// long folder in the question wraps instead of being cut. Grabbed as
// backup.png (the window with the box over it).
TEST_F(PageGrabTest, BackupQuestionOverARepaintedWindow) {
  SetUpGstar2024();
  SetUpInstallableMedium();
  ASSERT_TRUE(platform::CreateDirectoryTree("C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17"));
  Open();
  WalkTo(3);
  bool asked = false;
  WhenModalOpens([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    asked = true;
    for (const char* name : {"bNext", "bPrev", "BtnNext", "BtnPrev"}) EXPECT_FALSE(Shown(name)) << name;
    // The box's text fits it: every line of the label within its width.
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    EXPECT_LE(box->width(), 697 + 200);
    QImage image = w().grab().toImage();
    QPainter painter(&image);
    const QPoint at = box->mapToGlobal(QPoint(0, 0)) - w().mapToGlobal(QPoint(0, 0));
    painter.drawPixmap(at, box->grab());
    painter.end();
    EXPECT_TRUE(image.save(out_ + "/backup.png", "PNG"));
    QTest::keyClick(box, Qt::Key_Escape);  // Anuluj: back to the ready page
  });
  StartInstallation();
  EXPECT_TRUE(asked);
  EXPECT_EQ(Page(), kPageReady);
  EXPECT_TRUE(Shown("BtnNext"));
}

TEST_F(PageGrabTest, VersionWarningPage) {
  SetUpGstar2024();
  Open();
  w().logic().st().jestTervo = true;
  w().logic().st().sIstVer = "17.26.01.1";
  WalkTo(0);
  ClickOn("bNext");
  ASSERT_EQ(Page(), kPageWarning);
  EXPECT_TRUE(Shown("bInstalujMimo"));
  EXPECT_TRUE(Text("LabelWersja").startsWith(QString::fromUtf8("Ostrzeżenie!\nAktualnie, zainstalowana wersja programu [17.26.01.1]")));
  GrabAndCheck(kPageWarning);
}

TEST_F(PageGrabTest, MissingRightsPage) {
  SetUpGstar2024();
  tvk::testing::Faults(cad_.machine()).SetHiveReadOnly(platform::RegRoot::LocalMachine);
  Open({"3"});
  ASSERT_EQ(Page(), kPageUprawnienia);
  EXPECT_FALSE(Shown("bNext"));
  EXPECT_FALSE(Shown("BtnNext"));
  EXPECT_TRUE(Text("LabelAdmistr").startsWith(QString::fromUtf8("Instalator nie może kontynuować pracy")));
  GrabAndCheck(kPageUprawnienia);
}

}  // namespace
}  // namespace tvk::testing
