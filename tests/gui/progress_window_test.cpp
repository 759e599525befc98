// The window of a /SILENT run: only the title bar and the progress page of
// the wizard's form are shown, the bar moves while files are copied, and
// "Przerwij..." clicked during the copying ends the run as aborted (exit
// code 5), with the question shown or, with /SUPPRESSMSGBOXES, answered
// Yes and logged. Also: the wizard window with /SUPPRESSMSGBOXES logs and
// answers its message boxes instead of showing them.
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <set>
#include <tuple>
#include <sstream>

#include "gui/progress_window.h"
#include "gui_fixture.h"
#include "shell/gradient_panel.h"
#include "shell/layout.h"
#include "shell/unattended.h"
#include "shell/unattended_ui.h"
#include "tools/sample/sample.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// While it lives, answers each message box that opens with the next caption
// of `presses` (Escape once they are used up) and keeps the boxes' texts.
class BoxAnswers {
 public:
  explicit BoxAnswers(std::deque<QString> presses) : presses_(std::move(presses)) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerOpenBox(); });
    timer_.start();
  }
  QStringList texts;

 private:
  void AnswerOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    texts << box->text();
    const QString press = presses_.empty() ? QString() : presses_.front();
    if (!presses_.empty()) presses_.pop_front();
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == press) {
        b->click();
        return;
      }
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &escape);
  }

  std::deque<QString> presses_;
  QTimer timer_;
};

// The progress window with a hook that runs after each of its passes of
// pending events, i.e. each time the installation lets messages run.
class HookedView : public UnattendedView {
 public:
  explicit HookedView(gui::ProgressWindow& window) : window_(window) {}
  std::function<void()> afterEvents;

  void Attach(TfMain& main) override { window_.Attach(main); }
  void Detach() override { window_.Detach(); }
  void ProcessEvents() override {
    window_.ProcessEvents();
    if (afterEvents) afterEvents();
  }
  MsgResult MessageBox(MsgType type, std::string_view text, MsgButtons buttons) override {
    return window_.MessageBox(type, text, buttons);
  }
  void MoveWindowBy(int dx, int dy) override { window_.MoveWindowBy(dx, dy); }

 private:
  gui::ProgressWindow& window_;
};

// A /SILENT run of tervok-setup's own unattended front end on the sample
// machine (a throwaway prefix named by WINEPREFIX) and a small sample medium.
class SilentWindowTest : public ::testing::Test {
 protected:
  SilentWindowTest() {
    TestApplication();
    MakeSampleMachine();
    MediumOptions options;
    options.filesPerFolder = 2;
    options.filesPerArchive = 2;
    options.fileBytes = 300;
    MakeSampleMedium(medium_.path() / "medium", options);
    const QByteArray grabs = qgetenv("TVK_GRAB_DIR");
    grabDir_ = grabs.isEmpty() ? medium_.path() : fs::path(grabs.toStdString());
    fs::create_directories(grabDir_);
  }
  ~SilentWindowTest() override {
    fs::current_path(startFolder_);
  }

  int Run(std::vector<std::string> args, UnattendedView& view) {
    args.push_back("/MEDIUM=" + (medium_.path() / "medium").string());
    args.push_back("/LOG=" + (medium_.path() / "run.log").string());
    const CommandLineResult parsed = ParseCommandLine(args);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    UnattendedRun run{parsed.line, args, medium_.path(), &out_, &err_, &view};
    const int code = RunUnattended(run);
    log_ = WithoutLogTimes(ReadAll(medium_.path() / "run.log"));
    return code;
  }

  // The names of the window's widgets that a person sees now.
  static std::set<std::string> VisibleControls(QWidget& window) {
    std::set<std::string> names;
    for (QWidget* w : window.findChildren<QWidget*>()) {
      if (w->isVisible() && !w->objectName().isEmpty()) names.insert(w->objectName().toStdString());
    }
    return names;
  }

  static void PostClick(QWidget* button) {
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(at);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
  }

  TempPrefix prefix_;
  TempDir medium_;
  fs::path startFolder_ = fs::current_path();
  ScopedWinePrefix winePrefix_{prefix_.dir()};
  fs::path grabDir_;
  std::ostringstream out_, err_;
  std::string log_;
};

const std::set<std::string> kProgressWindowControls = {
    "AppBar", "GradientPanel1", "AppTitle", "LabelAppTile", "Panel1", "tcMain", "tsPostep",
    "lAkcja", "Label15", "lFoderOut", "Label16", "lPlik", "Saczek", "bCopyBrak", "LabelGEA"};

constexpr std::string_view kAskAbortEntry = "[Pytanie] Przerwać instalację programu?\nOdpowiedź: Tak\n";
constexpr std::string_view kAbortedOutcome =
    "Wynik: Instalacja została przerwana: Błąd podczas kopiowania plików. Instalacja zostanie "
    "przerwana! (kod wyjścia 5)\n";

TEST_F(SilentWindowTest, ShowsOnlyTheProgressPageWhileCopyingAndEndsInstalled) {
  gui::ProgressWindow window;
  HookedView view(window);
  std::set<std::string> seen;
  int positionSeen = -1;
  bool grabbed = false;
  view.afterEvents = [&] {
    QWidget* file = window.control("lPlik");
    if (grabbed || !window.isVisible() || file == nullptr || qobject_cast<QLabel*>(file)->text().isEmpty()) {
      return;
    }
    grabbed = true;
    seen = VisibleControls(window);
    positionSeen = qobject_cast<QProgressBar*>(window.control("Saczek"))->value();
    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.size(), QSize(697, 300));
    EXPECT_TRUE(image.save(QString::fromStdString((grabDir_ / "silent.png").string()), "PNG"));
    // The title bar's gradient shows behind the title, as in the wizard.
    TGradientPanel gradient;
    gradient.SetSize(kWindowWidth, 57);
    gradient.SetColorFrom(kGradientFrom);
    gradient.SetColorTo(kGradientTo);
    const std::uint32_t c = gradient.Pixel(640, 40);
    EXPECT_EQ(image.pixelColor(640, 40), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  };
  BoxAnswers boxes({});
  EXPECT_EQ(Run({"3", "/SILENT", "/RELEASE=2024"}, view), kExitInstalled) << err_.str() << log_;
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
  ASSERT_TRUE(grabbed);
  EXPECT_EQ(seen, kProgressWindowControls);
  EXPECT_GT(positionSeen, 0);
  EXPECT_TRUE(log_.ends_with("Wynik: instalacja zakończona pomyślnie (kod wyjścia 0)\n")) << log_;
  // The window shows the progress: no progress lines on standard error.
  EXPECT_EQ(err_.str().find("Postęp instalacji"), std::string::npos) << err_.str();
  // The wizard is gone with the run; so are the window and its widgets.
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.control("Saczek"), nullptr);
}

struct AbortCase {
  const char* name;
  std::vector<std::string> args;
  QStringList shown;        // the message boxes a person sees
  bool toldOnStandardError;  // the question and its answer
  friend void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }
};

class SilentAbortTest : public SilentWindowTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(SilentAbortTest, PrzerwijDuringCopyingEndsTheRunAsAborted) {
  const AbortCase& c = GetParam();
  gui::ProgressWindow window;
  HookedView view(window);
  bool clicked = false;
  view.afterEvents = [&] {
    if (clicked || !window.isVisible()) return;
    QWidget* button = window.control("bCopyBrak");
    if (button == nullptr || !button->isVisible()) return;
    clicked = true;
    // Delivered at the next pass of pending events, as a user's click is.
    PostClick(button);
  };
  BoxAnswers boxes({QString::fromUtf8("&Tak"), "OK"});
  EXPECT_EQ(Run(c.args, view), kExitAborted) << err_.str() << log_;
  EXPECT_TRUE(clicked);
  EXPECT_EQ(boxes.texts, c.shown);
  EXPECT_NE(log_.find(kAskAbortEntry), std::string::npos) << log_;
  EXPECT_TRUE(log_.ends_with(kAbortedOutcome)) << log_;
  EXPECT_EQ(err_.str().find(kAskAbortEntry) != std::string::npos, c.toldOnStandardError) << err_.str();
  EXPECT_NE(err_.str().find("tervok-setup: Instalacja została przerwana: "), std::string::npos) << err_.str();
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, SilentAbortTest,
    ::testing::Values(
        AbortCase{"QuestionShown",
                  {"3", "/SILENT", "/RELEASE=2024"},
                  {QString::fromUtf8("Przerwać instalację programu?"),
                   QString::fromUtf8("Błąd podczas kopiowania plików. Instalacja zostanie przerwana!")},
                  false},
        AbortCase{"QuestionSuppressed", {"3", "/SILENT", "/SUPPRESSMSGBOXES", "/RELEASE=2024"}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing the progress window asks as "Przerwij..." does; No lets the
// installation go on.
TEST_F(SilentWindowTest, ClosingTheWindowAsksAboutAbortingAndNoGoesOn) {
  gui::ProgressWindow window;
  HookedView view(window);
  bool closed = false;
  view.afterEvents = [&] {
    if (closed || !window.isVisible()) return;
    closed = true;
    window.close();
  };
  BoxAnswers boxes({"&Nie"});
  EXPECT_EQ(Run({"3", "/SILENT", "/RELEASE=2024"}, view), kExitInstalled) << err_.str() << log_;
  EXPECT_TRUE(closed);
  EXPECT_EQ(boxes.texts, QStringList{QString::fromUtf8("Przerwać instalację programu?")});
  EXPECT_NE(log_.find("[Pytanie] Przerwać instalację programu?\nOdpowiedź: Nie\n"), std::string::npos) << log_;
}

// Before the progress page the window stays hidden; it has no widget of the
// other pages, of the footer or of the title bar's buttons; dragging its
// title bar moves it through the wizard's own handlers.
TEST(ProgressWindowTest, AppearsOnTheProgressPageAndMovesWithItsTitleBar) {
  TestApplication();
  gui::ProgressWindow window;
  UnattendedLog log;
  std::ostringstream err;
  UnattendedUi ui({BackupAnswer::Yes, true}, log, err, &window);
  TfMain main(ui, ShellSettings::Defaults());
  ui.OnSignal([&main] { main.RequestStop(); });
  window.Attach(main);
  ui.ProcessMessages();
  EXPECT_FALSE(window.isVisible());
  main.form()["tcMain"].position = kPageProgress;
  ui.ProcessMessages();
  ASSERT_TRUE(window.isVisible());
  EXPECT_EQ(window.size(), QSize(697, 300));
  for (std::string_view name : {"tsSrodowisko", "tsFinish", "bNext", "bPrev", "bHelp", "CloseButton",
                                "BtnNext", "Bevel1", "bFinish", "eFirma"}) {
    EXPECT_EQ(window.control(name), nullptr) << name;
  }
  const QPoint start = window.pos();
  QWidget* title = window.control("AppTitle");
  ASSERT_NE(title, nullptr);
  for (auto [type, at, buttons] : {std::tuple{QEvent::MouseButtonPress, QPointF(10, 10), Qt::MouseButtons(Qt::LeftButton)},
                                   std::tuple{QEvent::MouseMove, QPointF(25, 4), Qt::MouseButtons(Qt::LeftButton)},
                                   std::tuple{QEvent::MouseButtonRelease, QPointF(25, 4), Qt::MouseButtons(Qt::NoButton)}}) {
    QMouseEvent e(type, at, title->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(title, &e);
  }
  EXPECT_EQ(window.pos(), start + QPoint(15, -6));
  main.form()["tcMain"].position = kPageFinish;
  ui.ProcessMessages();
  EXPECT_FALSE(window.isVisible());
  window.Detach();
  EXPECT_EQ(window.control("Saczek"), nullptr);
  EXPECT_TRUE(window.findChildren<QWidget*>().isEmpty());
}

// The wizard window with /SUPPRESSMSGBOXES: a question is answered as an
// unattended run answers it, logged and told on standard error, not shown.
TEST_F(WizardWindowTest, SuppressedMessageBoxIsLoggedAndAnsweredNotShown) {
  SetUpGstar2024();
  TempDir dir;
  UnattendedLog log;
  ASSERT_TRUE(log.Open((dir.path() / "window.log").string()));
  std::ostringstream err;
  UnattendedUi answers({}, log, err);
  window_ = std::make_unique<gui::MainWindow>(
      std::vector<std::string>{"3"}, cad_.MediumDir(), ShellSettings::Defaults(),
      [&answers](MsgType type, std::string_view text, MsgButtons buttons) {
        return answers.MessageBox(type, text, buttons);
      });
  window_->show();
  QCoreApplication::processEvents();
  UnexpectedModals modals;
  ClickOn("CloseButton");
  EXPECT_TRUE(modals.texts.empty()) << modals.texts.front().toStdString();
  EXPECT_TRUE(w().terminating());
  const std::string entry = "[Pytanie] Czy na pewno zakończyć działanie instalatora ?\nOdpowiedź: Tak\n";
  EXPECT_EQ(WithoutLogTimes(ReadAll(dir.path() / "window.log")), entry);
  EXPECT_EQ(err.str(), entry);
}

}  // namespace
}  // namespace tvk::testing
