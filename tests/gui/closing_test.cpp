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
    const std::string& link = w().logic().st().LnkName;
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

}  // namespace
}  // namespace tvk::testing
