/*
 * Checks what the wizard is answered when no user is there to ask, and where each answer is
 * recorded. The tests call an UnattendedUi as the wizard would, then compare the log file, the
 * error stream or both with the full expected text, so an extra entry fails them too. Boxes get
 * fixed answers or the one set for the backup question, and a signal turns into an abort request
 * only when messages run. With a FakeView, boxes, events and window moves go to the view.
 */
#include "shell/unattended_ui.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "shell/unattended_report.h"
#include "shell/unattended_signals.h"
#include "support/run_context.h"
#include "fake_view.h"
#include "testkit/log_lines.h"
#include "testkit/temp_prefix.h"

namespace tvk {
namespace {

// The log's entries, without the time of each line.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  // The log is still open when this reads the file, so entries have to reach the file as they are
  // written and not only when the log is closed.
  s << in.rdbuf();
  return testing::WithoutLogTimes(s.str());
}

class UnattendedUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logFile_ = dir_.path() / "run.log";
    // Opened directly and not through OpenRunLog, so the file has no header and the expected texts
    // begin with the first entry.
    ASSERT_TRUE(log_.Open(logFile_.string()));
  }
  testing::TempDir dir_;
  std::filesystem::path logFile_;
  UnattendedLog log_;
  std::ostringstream err_;
};

struct BoxCase {
  MsgType type;
  MsgButtons buttons;
  BackupAnswer backup;
  MsgResult answer;
  std::string entry;  // as logged
};

TEST_F(UnattendedUiTest, MessageBoxesGoToLogAndStandardErrorWithTheirAnswers) {
  // The backup answer counts only for YesNoCancel boxes. The YesNo row has BackupAnswer::No and is
  // still answered Yes, and the first row has Cancel and is answered OK.
  const BoxCase cases[] = {
      {MsgType::Error, MsgButtons::Ok, BackupAnswer::Cancel, MsgResult::Ok,
       "[Błąd] Pierwsza linia\nDruga linia\nOdpowiedź: OK\n"},
      {MsgType::Plain, MsgButtons::OkCancel, BackupAnswer::Yes, MsgResult::Ok,
       "[Komunikat] Pierwsza linia\nDruga linia\nOdpowiedź: OK\n"},
      {MsgType::Confirmation, MsgButtons::YesNo, BackupAnswer::No, MsgResult::Yes,
       "[Pytanie] Pierwsza linia\nDruga linia\nOdpowiedź: Tak\n"},
      {MsgType::Warning, MsgButtons::YesNoCancel, BackupAnswer::Yes, MsgResult::Yes,
       "[Ostrzeżenie] Pierwsza linia\nDruga linia\nOdpowiedź: Tak\n"},
      {MsgType::Warning, MsgButtons::YesNoCancel, BackupAnswer::No, MsgResult::No,
       "[Ostrzeżenie] Pierwsza linia\nDruga linia\nOdpowiedź: Nie\n"},
      {MsgType::Warning, MsgButtons::YesNoCancel, BackupAnswer::Cancel, MsgResult::Cancel,
       "[Ostrzeżenie] Pierwsza linia\nDruga linia\nOdpowiedź: Anuluj\n"},
      {MsgType::Information, MsgButtons::Ok, BackupAnswer::Yes, MsgResult::Ok,
       "[Informacja] Pierwsza linia\nDruga linia\nOdpowiedź: OK\n"},
  };
  std::string expectedLog;
  for (const BoxCase& c : cases) {
    UnattendedUi ui({c.backup}, log_, err_);
    EXPECT_EQ(ui.MessageBox(c.type, "Pierwsza linia\rDruga linia", c.buttons), c.answer) << c.entry;
    // The message is kept as it was given, with its \r; only the written entry has \n in its
    // place.
    EXPECT_EQ(ui.lastMessage(), "Pierwsza linia\rDruga linia");
    expectedLog += c.entry;
  }
  EXPECT_EQ(ReadAll(logFile_), expectedLog);
  // Standard error gets the same entries but without times, so it is compared directly, while
  // ReadAll has to take the times off first.
  EXPECT_EQ(err_.str(), expectedLog);
}

TEST_F(UnattendedUiTest, FolderDialogAnswersOnceAndDocumentsAreOnlyLogged) {
  UnattendedUi ui({}, log_, err_);
  ui.SetFolderAnswer("C:\\CAD");
  EXPECT_EQ(ui.BrowseForFolder("Wskaż lokalizację GstarCAD", ""), "C:\\CAD");
  // The first dialog used up the answer. A second one is treated as cancelled and logged with
  // nothing after the colon, so a wizard that asks again does not get the same folder over and
  // over.
  EXPECT_EQ(ui.BrowseForFolder("Wskaż lokalizację GstarCAD", ""), std::nullopt);
  ui.ShowPdf("Historia", "/m/Czytaj aktualizacje.pdf");
  EXPECT_EQ(ReadAll(logFile_),
            "Okno wyboru folderu \"Wskaż lokalizację GstarCAD\": C:\\CAD\n"
            "Okno wyboru folderu \"Wskaż lokalizację GstarCAD\": \n"
            "Dokument \"Historia\" nie jest wyświetlany: /m/Czytaj aktualizacje.pdf\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(UnattendedUiTest, SignalBecomesTheAbortRequestWhenMessagesRun) {
  for (int signal : {SIGTERM, SIGINT}) {
    UnattendedUi ui({}, log_, err_);
    StopToken stop;  // the window's, which the signal reaches through the hand-on
    int handedOn = 0;
    ui.OnSignal([&] {
      ++handedOn;
      stop.Request();
    });
    InstallAbortSignalHandlers();
    // With the handlers installed but no signal received, letting messages run must not request
    // anything.
    ui.ProcessMessages();
    EXPECT_FALSE(stop.requested());
    EXPECT_FALSE(ui.signalHandedOn());
    std::raise(signal);
    EXPECT_EQ(AbortSignalReceived(), signal);
    EXPECT_FALSE(stop.requested());  // only when messages run
    ui.ProcessMessages();
    EXPECT_TRUE(stop.requested());
    EXPECT_TRUE(ui.signalHandedOn());
    // "Przerwij..." answered No may withdraw it; the signal is not re-applied.
    stop.Withdraw();
    ui.ProcessMessages();
    EXPECT_FALSE(stop.requested());
    EXPECT_EQ(handedOn, 1);
    // The received signal outlives the ui, so without this the SIGINT pass would start with
    // SIGTERM still pending and fail its first checks.
    ClearAbortSignal();
  }
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
  // One entry for each signal, although messages ran twice after it: handing it on and logging it
  // happen once.
  EXPECT_EQ(ReadAll(logFile_),
            "Otrzymano sygnał 15: przerwanie instalacji programu\n"
            "Otrzymano sygnał 2: przerwanie instalacji programu\n");
}

struct ViewBoxCase {
  bool showBoxes;
  std::vector<std::string> shownInView;
  MsgResult answer;
  std::string onStandardError;
};

// With a view, a box is shown there and logged with the user's answer;
// suppressed, it is answered as without a view, logged and told on
// standard error.
TEST_F(UnattendedUiTest, ViewShowsMessageBoxesUnlessSuppressed) {
  const std::string entry = "[Pytanie] Przerwać?\nOdpowiedź: ";
  const ViewBoxCase cases[] = {
      {true, {"Przerwać?"}, MsgResult::No, ""},
      {false, {}, MsgResult::Yes, entry + "Tak\n"},
  };
  std::string expectedLog;
  for (const ViewBoxCase& c : cases) {
    testing::FakeView view;
    // The view says No where the ui on its own would say Yes, so the result shows which of the two
    // answered.
    view.answers = {MsgResult::No};
    // Each case has its own error stream, because only the suppressed box may write there; the log
    // is shared and collects both entries.
    std::ostringstream err;
    UnattendedUi ui({BackupAnswer::Yes, c.showBoxes}, log_, err, &view);
    EXPECT_EQ(ui.MessageBox(MsgType::Confirmation, "Przerwać?", MsgButtons::YesNo), c.answer);
    EXPECT_EQ(ui.lastMessage(), "Przerwać?");
    EXPECT_EQ(view.boxes, c.shownInView);
    EXPECT_EQ(err.str(), c.onStandardError);
    expectedLog += entry + (c.answer == MsgResult::Yes ? "Tak\n" : "Nie\n");
  }
  EXPECT_EQ(ReadAll(logFile_), expectedLog);
}

TEST_F(UnattendedUiTest, ViewRunsItsEventsWhenMessagesRunAndMovesWithTheTitleBar) {
  testing::FakeView view;
  UnattendedUi ui({BackupAnswer::Yes, true}, log_, err_, &view);
  ui.ProcessMessages();  // before a signal has anywhere to go too
  ui.OnSignal([] {});
  ui.ProcessMessages();
  EXPECT_EQ(view.eventPasses, 2);
  ui.MoveWindowBy(5, -3);
  ui.MoveWindowBy(2, 1);
  // The two moves add up, 5 + 2 = 7 across and -3 + 1 = -2 down, so the ui passes on distances and
  // not positions.
  EXPECT_EQ(view.movedX, 7);
  EXPECT_EQ(view.movedY, -2);
  EXPECT_EQ(err_.str(), "");
}

}  // namespace
}  // namespace tvk
