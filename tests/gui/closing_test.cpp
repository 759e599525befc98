// Ending the wizard window: closing during the copying is the run's abort
// request and the window stays until the run has stopped; Alt+F4 on the
// finish page is "Koniec"; with /LOG the window writes the run's log.
#include <QMessageBox>
#include <QTest>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>

#include "gui_fixture.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "shell/unattended.h"
#include "shell/wizard_log.h"
#include "support/uninstall_log.h"
#include "testkit/faults.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProduct = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17";

class ClosingTest : public WizardWindowTest {
 protected:
  void Press(std::string_view name) { QTest::mouseClick(W(name), Qt::LeftButton); }
  // From the environment page chosen by the command line to the ready page.
  void WalkToReady() {
    Press("BtnNext");
    Press("rbGstar2024");
    Press("BtnNext");
    Type("eFirma", "Biuro");
    Press("BtnNext");
    ASSERT_EQ(Page(), kPageReady);
  }
  void ToReadyPage() {
    SetUpGstar2024();
    SetUpInstallableMedium();
    Open({"3"});
    WalkToReady();
  }
  // The log of the window in a file of its own.
  void OpenLog() {
    ASSERT_TRUE(file_.Open(logFile_.string()));
    log_ = std::make_unique<WizardLog>(file_);
  }
  // Files of the installation log "Uninstall.dat".
  int InstalledFiles() {
    const std::string bytes = platform::ReadFileBytes(std::string(kProduct) + "\\Uninstall.dat").value_or("");
    int files = 0;
    for (const UninstallRecord& r : DecodeUninstallLog(bytes)) {
      if (r.kind >= kLogFile10) ++files;
    }
    return files;
  }
  bool ProductRecorded() {
    return platform::Machine::Current().registry().KeyExists(platform::RegRoot::LocalMachine,
                                                             "Software\\Velmark\\tvk17");
  }
  TempDir logDir_;
  const fs::path logFile_ = logDir_.path() / "kreator.log";
  UnattendedLog file_;
  std::unique_ptr<WizardLog> log_;

  // The desktop shortcut of this window's run, when it made one.
  bool ShortcutMade() {
    const std::string& link = w().logic().outcome().shortcut;
    return !link.empty() && platform::FileExists(link);
  }
};

// Alt+F4 while files are copied, answered "Tak": the copying stops before
// its next file, the window stays visible until the run has stopped, and
// the installer ends with exit code 5 having written nothing after the
// file set. A full installation afterwards installs more files.
TEST_F(ClosingTest, CloseAnsweredTakDuringCopyingAbortsTheInstallation) {
  ToReadyPage();
  bool closed = false;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (closed || Page() != kPageProgress || Text("lPlik").isEmpty()) return;
    closed = true;
    QTest::keyClick(&w(), Qt::Key_F4, Qt::AltModifier);
  });
  QStringList boxes;
  bool visibleAtEveryBox = true;
  QTimer answer;
  answer.setInterval(0);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    boxes << box->text();
    visibleAtEveryBox = visibleAtEveryBox && w().isVisible();
    QTest::keyClick(box, boxes.size() == 1 ? Qt::Key_T : Qt::Key_Return);
  });
  watch.start();
  answer.start();
  StartInstallation();
  watch.stop();
  answer.stop();
  ASSERT_TRUE(closed);
  const QStringList expected = {QString::fromUtf8("Czy na pewno zakończyć działanie instalatora ?"),
                                QString::fromUtf8("Błąd podczas kopiowania plików. Instalacja zostanie przerwana!")};
  EXPECT_EQ(boxes, expected);
  EXPECT_TRUE(visibleAtEveryBox);
  EXPECT_TRUE(w().terminating());
  EXPECT_EQ(w().exitCode(), kExitAborted);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w().isVisible());
  const int aborted = InstalledFiles();
  EXPECT_GT(aborted, 0);
  EXPECT_FALSE(ProductRecorded());
  EXPECT_FALSE(ShortcutMade());

  // The same medium installed to the end, over the files left behind.
  window_.reset();
  Open({"3"});
  WalkToReady();
  WhenModalOpens([](QWidget* box) { QTest::keyClick(box, Qt::Key_N); });  // overwrite
  StartInstallation();
  ASSERT_EQ(Page(), kPageFinish);
  EXPECT_GT(InstalledFiles(), aborted);
  EXPECT_TRUE(ProductRecorded());
  EXPECT_TRUE(ShortcutMade());
}

// On the finish page the Close button is hidden: Alt+F4 is "Koniec" and
// ends the installer with exit code 0.
TEST_F(ClosingTest, AltF4OnTheFinishPageEndsWithZero) {
  ToReadyPage();
  UnexpectedModals modals;
  StartInstallation();
  ASSERT_TRUE(modals.texts.empty()) << modals.texts.front().toStdString();
  ASSERT_EQ(Page(), kPageFinish);
  ASSERT_FALSE(Shown("CloseButton"));
  QTest::keyClick(&w(), Qt::Key_F4, Qt::AltModifier);
  EXPECT_TRUE(w().terminating());
  EXPECT_EQ(w().exitCode(), kExitInstalled);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w().isVisible());
}

// Return on the finish page, after a run whose progress page had
// "Przerwij..." on it, is "Koniec": no question, exit code 0.
TEST_F(ClosingTest, ReturnOnTheFinishPageIsKoniec) {
  ToReadyPage();
  QApplication::setActiveWindow(&w());
  // The abort button had the focus while the files were copied.
  QTimer focusAbort;
  focusAbort.setInterval(0);
  QObject::connect(&focusAbort, &QTimer::timeout, [&] {
    if (Page() == kPageProgress && Shown("bCopyBrak")) W("bCopyBrak")->setFocus(Qt::TabFocusReason);
  });
  focusAbort.start();
  StartInstallation();
  focusAbort.stop();
  ASSERT_EQ(Page(), kPageFinish);
  UnexpectedModals modals;
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "bFinish");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(modals.texts.empty()) << modals.texts.front().toStdString();
  EXPECT_TRUE(w().terminating());
  EXPECT_EQ(w().exitCode(), kExitInstalled);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w().isVisible());
}

struct HiddenButtonCase {
  const char* name;
  const char* button;
  Qt::Key key;
  bool koniec;  // the key goes on to the page's default button, "Koniec"
  friend void PrintTo(const HiddenButtonCase& c, std::ostream* os) { *os << c.name; }
};

class HiddenButtonTest : public ClosingTest, public ::testing::WithParamInterface<HiddenButtonCase> {};

// On the finish page a button of the progress page, or one that is hidden,
// takes no key even when a key reaches it: Return goes on to "Koniec" (exit
// code 0, no question), Space does nothing. Nor does a click reach it.
TEST_P(HiddenButtonTest, TakesNoKeyOnTheFinishPage) {
  const HiddenButtonCase& c = GetParam();
  ToReadyPage();
  StartInstallation();
  ASSERT_EQ(Page(), kPageFinish);
  ASSERT_FALSE(Shown(c.button));
  UnexpectedModals modals;
  w().logic().Click(c.button);
  EXPECT_TRUE(modals.texts.empty()) << modals.texts.front().toStdString();
  EXPECT_FALSE(w().terminating());
  QTest::keyClick(W(c.button), c.key);
  EXPECT_TRUE(modals.texts.empty()) << modals.texts.front().toStdString();
  EXPECT_FALSE(w().logic().stop().requested());
  EXPECT_EQ(Page(), kPageFinish);
  EXPECT_EQ(w().terminating(), c.koniec);
  EXPECT_EQ(w().exitCode(), c.koniec ? kExitInstalled : kExitCancelled);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, HiddenButtonTest,
    ::testing::Values(HiddenButtonCase{"PrzerwijReturn", "bCopyBrak", Qt::Key_Return, true},
                      HiddenButtonCase{"PrzerwijSpace", "bCopyBrak", Qt::Key_Space, false},
                      HiddenButtonCase{"WsteczReturn", "BtnPrev", Qt::Key_Return, true}),
    [](const auto& info) { return std::string(info.param.name); });

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// /LOG with the window: every page, what the run installed and wrote, and
// the outcome with its exit code, as an unattended run writes them.
TEST_F(ClosingTest, TheWindowWritesTheLogOfAFullInstallation) {
  OpenLog();
  SetUpGstar2024();
  SetUpInstallableMedium();
  log_->Start({"3", "/LOG=" + logFile_.string()}, cad_.prefix().dir(), cad_.MediumDir());
  Open({"3"});
  w().AttachLog(log_.get());
  WalkToReady();
  UnexpectedModals modals;
  StartInstallation();
  ASSERT_EQ(Page(), kPageFinish);
  W("bFinish")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(W("bFinish"), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w().isVisible());

  const std::string text = WithoutLogTimes(ReadFile(logFile_));
  const std::string pages = "Strona 1 \"Wersja\"\nStrona 2 \"2\"\nStrona 3 \"3\"\nStrona 4 \"4\"\n";
  EXPECT_TRUE(text.starts_with("Kreator instalacji: tervok-setup 3 /LOG=" + logFile_.string() + "\nPrefiks maszyny: " +
                               cad_.prefix().dir().string() + "\nNośnik instalacyjny: " + cad_.MediumDir() +
                               "\nStrona 0 \"Srodowisko\"\n" + pages))
      << text;
  EXPECT_NE(text.find("Strona 7 \"Finish\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Zainstalowany plik [10]: " + std::string(kProduct) + "\\"), std::string::npos) << text;
  EXPECT_NE(text.find("Zapisana wartość rejestru: HKEY_LOCAL_MACHINE\\Software\\Velmark\\tvk17"), std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("Wynik: instalacja zakończona pomyślnie (kod wyjścia 0)\n")) << text;
}

// A message box goes into the log with its full text and the answer given.
TEST_F(ClosingTest, TheLogHasEachMessageBoxWithItsAnswer) {
  OpenLog();
  Open();
  w().AttachLog(log_.get());
  WhenModalOpens([](QWidget* box) { QTest::keyClick(box, Qt::Key_N); });
  Press("CloseButton");
  WhenModalOpens([](QWidget* box) { QTest::keyClick(box, Qt::Key_T); });
  Press("CloseButton");
  QCoreApplication::processEvents();
  EXPECT_EQ(WithoutLogTimes(ReadFile(logFile_)),
            "Strona 0 \"Srodowisko\"\n"
            "[Pytanie] Czy na pewno zakończyć działanie instalatora ?\nOdpowiedź: Nie\n"
            "[Pytanie] Czy na pewno zakończyć działanie instalatora ?\nOdpowiedź: Tak\n"
            "Wynik: Instalator zamknięto przed rozpoczęciem instalacji (strona \"Srodowisko\") (kod wyjścia 2)\n");
}

// A wait box that closed by itself got no answer, and the log says so; one
// the user gave up is answered "Anuluj"; with nothing to wait for no box is
// shown and none logged.
TEST_F(ClosingTest, TheLogSaysAWaitBoxClosedByItself) {
  OpenLog();
  Open();
  w().AttachLog(log_.get());
  bool waiting = true;
  SeenBox seen;
  WhenBoxOpens(seen, [&](QMessageBox*) { waiting = false; });
  EXPECT_EQ(w().WaitBox(MsgType::Information, "Czekam", [&] { return waiting; }), MsgResult::Ok);
  WhenBoxOpens(seen, [](QMessageBox* box) { box->buttons().front()->click(); });
  EXPECT_EQ(w().WaitBox(MsgType::Information, "Czekam dalej", [] { return true; }), MsgResult::Cancel);
  EXPECT_EQ(w().WaitBox(MsgType::Information, "Nie czekam", [] { return false; }), MsgResult::Ok);
  EXPECT_EQ(WithoutLogTimes(ReadFile(logFile_)),
            "Strona 0 \"Srodowisko\"\n"
            "[Informacja] Czekam\nOkno zamknęło się samo: oczekiwanie zakończone\n"
            "[Informacja] Czekam dalej\nOdpowiedź: Anuluj\n");
}

struct EscapedErrorCase {
  const char* name;
  const char* button;  // pressed after the error, its question answered "Tak"
  const char* question;
  friend void PrintTo(const EscapedErrorCase& c, std::ostream* os) { *os << c.name; }
};

class EscapedErrorTest : public ClosingTest, public ::testing::WithParamInterface<EscapedErrorCase> {};

// An error that escapes the run (a target file that cannot be written) is
// shown in an error box with its own text and the window stays on page "4";
// "Przerwij..." or the Close button answered "Tak" then ends the installer
// with exit code 4, and the log gives that error as the reason.
TEST_P(EscapedErrorTest, EndsWithFourAndTheErrorAsItsReason) {
  const EscapedErrorCase& c = GetParam();
  OpenLog();
  ToReadyPage();
  w().AttachLog(log_.get());
  const std::string error = "Nie można zapisać pliku " + std::string(kProduct) + "\\gcad.lsp: Odmowa dostępu.";
  tvk::testing::Faults(platform::Machine::Current()).SetWriteObserver([&](std::string_view path) {
    if (path.ends_with("\\gcad.lsp")) throw platform::IoError(platform::kErrorAccessDenied, error);
  });
  SeenBox seen;
  WhenBoxOpens(seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
  StartInstallation();
  tvk::testing::Faults(platform::Machine::Current()).Clear();
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.text, QString::fromStdString(error));
  ASSERT_EQ(Page(), kPageProgress);
  EXPECT_FALSE(w().terminating());

  SeenBox asked;
  WhenBoxOpens(asked, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_T); });
  Press(c.button);
  EXPECT_EQ(asked.text, QString::fromUtf8(c.question));
  EXPECT_TRUE(w().terminating());
  EXPECT_EQ(w().exitCode(), kExitFailed);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w().isVisible());
  const std::string log = WithoutLogTimes(ReadFile(logFile_));
  EXPECT_TRUE(log.ends_with("Wynik: Instalacja nie powiodła się: " + error + " (kod wyjścia 4)\n")) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EscapedErrorTest,
    ::testing::Values(EscapedErrorCase{"Przerwij", "bCopyBrak", "Przerwać instalację programu?"},
                      EscapedErrorCase{"Close", "CloseButton", "Czy na pewno zakończyć działanie instalatora ?"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvk::testing
