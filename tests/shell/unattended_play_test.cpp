/*
 * Plays the setup wizard without a user on a sample machine and medium, and checks the exit code,
 * the page reached and the reason given. Most tests build an UnattendedUi, a TfMain on it and a
 * WizardPlayer over both. PlayToReady returns a code if the run has to end early and no value once
 * the ready page is reached; only then is Install called. Abort requests come in as a signal
 * through the ui or as a click made by a FakeView. The last group goes through RunUnattended with
 * a command line instead. Working directory, signal handlers and environment are shared by the
 * process, so tests that change them put them back.
 */
#include "shell/unattended_play.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

#include "platform/files/files.h"
#include "shell/unattended.h"
#include "shell/unattended_signals.h"
#include "fake_view.h"
#include "testkit/temp_prefix.h"
#include "tools/sample/sample.h"
#include "testkit/faults.h"

namespace tvk {
namespace {

namespace fs = std::filesystem;

class WizardPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeSampleMachine();
    testing::MakeSampleMedium(medium_.path());
    input_.mediumWindows = platform::WindowsPath(medium_.path()).value();
    input_.wizardArgs = {"3"};
    input_.release = "2024";
  }
  testing::TempPrefix prefix_;
  testing::TempDir medium_;
  // Taken before a test moves into the medium's folder. The tests that install go back to it, so
  // that the process does not stay in a temporary folder.
  const fs::path start_ = fs::current_path();
  PlayInput input_;
  // No test here opens it, so the runs that use it also show that the ui and the player manage
  // with a log that has no file.
  UnattendedLog log_;
  std::ostringstream err_;
};

TEST_F(WizardPlayerTest, FolderWithoutTheCadProgramStopsOnTheOwnerPage) {
  input_.dirWindows = "C:\\windows";
  UnattendedUi ui({}, log_, err_);
  TfMain main(ui);
  // The ui is built before the window it serves, so the way from a signal to the window can only
  // be connected now. The lambda holds a reference to main, which has to live as long as signals
  // may be handed on.
  ui.OnSignal([&main] { main.RequestStop(); });
  WizardPlayer player(main, ui, log_);
  // The folder is taken into the wizard's state, but the page offers no bNext. The player ends the
  // run with a code instead of waiting for someone to correct the choice.
  EXPECT_EQ(player.PlayToReady(input_), kExitNotReady);
  EXPECT_EQ(main.page(), kPageOwner);
  EXPECT_EQ(main.st().sCadDir, "C:\\windows");
  EXPECT_FALSE(main.form()["bNext"].visible);
}

TEST_F(WizardPlayerTest, ReachesTheReadyPageWithTheChoicesMade) {
  input_.owner = "Biuro";
  UnattendedUi ui({}, log_, err_);
  TfMain main(ui);
  ui.OnSignal([&main] { main.RequestStop(); });
  WizardPlayer player(main, ui, log_);
  // No value means that the run is not over: the wizard stands on the ready page and Install may
  // follow.
  EXPECT_EQ(player.PlayToReady(input_), std::nullopt) << player.reason();
  EXPECT_EQ(main.page(), kPageReady);
  // 14 is the tag that belongs to release "2024" in this wizard; the window test below gets it
  // together with rbGstar2024.
  EXPECT_EQ(main.st().ChosenTag(kGstarCAD), 14);
  EXPECT_EQ(main.st().sOwner, "Biuro");
  EXPECT_EQ(main.form()["LabelFolderLast"].caption,
            std::string(testing::kSampleGstarFolder) + "\\TervoK V17");
}

TEST_F(WizardPlayerTest, SignalBeforeTheInstallationEndsTheRunAsAborted) {
  UnattendedUi ui({}, log_, err_);
  TfMain main(ui);
  ui.OnSignal([&main] { main.RequestStop(); });
  WizardPlayer player(main, ui, log_);
  // Has to come before the raise, since the default action of SIGINT would end the test process.
  InstallAbortSignalHandlers();
  std::raise(SIGINT);
  EXPECT_EQ(player.PlayToReady(input_), kExitAborted);
  EXPECT_EQ(player.reason(), "Przerwano sygnałem 2 przed rozpoczęciem instalacji");
  EXPECT_EQ(main.page(), kPageSrodowisko);
  // The received signal is kept for the whole process. Left in place, it would abort the next test
  // that plays the wizard; the default handlers are restored for the same reason.
  ClearAbortSignal();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

TEST_F(WizardPlayerTest, WindowPreselectionStopsOnTheReleasePageWithTheChoiceMade) {
  UnattendedUi ui({}, log_, err_);
  TfMain main(ui);
  // There is no player here: the test makes the window's own start calls, and the release is
  // preselected only after FormShow.
  main.FormCreate({"3"}, input_.mediumWindows);
  main.FormShow();
  PreselectRelease(main, "2024");
  EXPECT_EQ(main.page(), kPageWersja);
  EXPECT_TRUE(main.form()["rbGstar2024"].checked);
  EXPECT_EQ(main.st().ChosenTag(kGstarCAD), 14);
  EXPECT_TRUE(main.form()["bNext"].visible);
  // A release that cannot be chosen leaves the user on the page to choose.
  TfMain other(ui);
  other.FormCreate({"3"}, input_.mediumWindows);
  other.FormShow();
  PreselectRelease(other, "2022");
  EXPECT_EQ(other.page(), kPageWersja);
  // -1 means that nothing is chosen, and without a choice bNext stays hidden.
  EXPECT_EQ(other.st().ChosenTag(kGstarCAD), -1);
  EXPECT_FALSE(other.form()["bNext"].visible);
}


struct AbortAnswer {
  const char* name;
  MsgResult answer;  // to "Przerwać instalację programu?"
  int code;
  std::vector<std::string> boxes;  // shown by the view
  std::string reason;
  friend void PrintTo(const AbortAnswer& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from WizardPlayerTest.
class PrzerwijTest : public WizardPlayerTest, public ::testing::WithParamInterface<AbortAnswer> {};

// "Przerwij..." clicked while files are copied, in the view of a /SILENT
// run: Yes stops the copying and ends the run as aborted, No lets it go on.
TEST_P(PrzerwijTest, ClickedInTheViewDuringCopying) {
  const AbortAnswer& c = GetParam();
  testing::FakeView view;
  view.answers = {c.answer};
  bool clicked = false;
  view.onEvents = [&](TfMain& main) {
    // Waits until the progress bar has moved, so that the click falls in the middle of the
    // copying, and clicks only once.
    if (clicked || main.page() != kPageProgress || main.form()["Saczek"].position == 0) return;
    // Set before the click, because the question it opens may let events run and lead back into
    // this function.
    clicked = true;
    main.Click("bCopyBrak");
  };
  // The second option lets boxes appear in the view; with false the question would be answered
  // without it and the scripted answer would go unused.
  UnattendedUi ui({BackupAnswer::Yes, true}, log_, err_, &view);
  TfMain main(ui);
  ui.OnSignal([&main] { main.RequestStop(); });
  view.Attach(main);
  WizardPlayer player(main, ui, log_);
  fs::current_path(medium_.path());
  ASSERT_EQ(player.PlayToReady(input_), std::nullopt) << player.reason();
  EXPECT_EQ(player.Install(), c.code);
  fs::current_path(start_);
  EXPECT_TRUE(clicked);
  // Yes gives two boxes, the question and then the message that copying failed, whose text returns
  // in the reason. No gives the question alone.
  EXPECT_EQ(view.boxes, c.boxes);
  EXPECT_EQ(player.reason(), c.reason);
  EXPECT_EQ(err_.str(), "");
}

const std::string kAskAbort = "Przerwać instalację programu?";
const std::string kCopyFailed = "Błąd podczas kopiowania plików. Instalacja zostanie przerwana!";

INSTANTIATE_TEST_SUITE_P(
    Answers, PrzerwijTest,
    ::testing::Values(AbortAnswer{"Yes", MsgResult::Yes, kExitAborted, {kAskAbort, kCopyFailed},
                                  "Instalacja została przerwana: " + kCopyFailed},
                      AbortAnswer{"No", MsgResult::No, kExitInstalled, {kAskAbort}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct BackupCase {
  const char* name;
  BackupAnswer answer;
  bool renameRefused;
  int code;
  std::string reason;
  friend void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }
};

class BackupTest : public WizardPlayerTest, public ::testing::WithParamInterface<BackupCase> {};

// An earlier installation in the target folder: /BACKUP=CANCEL goes back to
// the ready page as the user's choice; a backup copy that cannot be made
// (the folder cannot be renamed) is a failure and says why.
TEST_P(BackupTest, BackToTheReadyPageTellsTheChoiceFromTheFailure) {
  const BackupCase& c = GetParam();
  const std::string target = std::string(testing::kSampleGstarFolder) + "\\TervoK V17";
  // The folder's mere presence is enough for the wizard to treat it as an earlier installation and
  // to ask about a backup.
  ASSERT_TRUE(platform::CreateDirectoryTree(target));
  if (c.renameRefused) tvk::testing::Faults(prefix_.machine()).SetFolderReadOnly(target);
  UnattendedUi ui({c.answer}, log_, err_);
  TfMain main(ui);
  ui.OnSignal([&main] { main.RequestStop(); });
  WizardPlayer player(main, ui, log_);
  fs::current_path(medium_.path());
  ASSERT_EQ(player.PlayToReady(input_), std::nullopt) << player.reason();
  EXPECT_EQ(player.Install(), c.code);
  fs::current_path(start_);
  // Both cases end on this page, so the page cannot tell them apart; the exit code and the reason
  // do.
  EXPECT_EQ(main.page(), kPageReady);
  EXPECT_EQ(player.reason(), c.reason);
  EXPECT_TRUE(platform::DirectoryExists(target));
  // The backup would be the folder renamed with "_" at its end. In neither case may it exist, and
  // the original has to stay where it was.
  EXPECT_FALSE(platform::PathExists(target + "_"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BackupTest,
    ::testing::Values(
        BackupCase{"Cancel", BackupAnswer::Cancel, false, kExitCancelled,
                   "Instalację anulowano (/BACKUP=CANCEL): powrót do strony \"3\""},
        BackupCase{"YesButTheRenameFails", BackupAnswer::Yes, true, kExitFailed,
                   "Instalacja nie powiodła się: Nie wykonano kopii poprzedniej wersji: nie można zmienić "
                   "nazwy folderu \"" + std::string(testing::kSampleGstarFolder) + "\\TervoK V17\" na \"" +
                       std::string(testing::kSampleGstarFolder) + "\\TervoK V17_\".\rPrzyczyna: Odmowa "
                       "dostępu.\rZamknij programy, które używają plików z tego folderu, i spróbuj ponownie."}),
    [](const auto& info) { return std::string(info.param.name); });

struct ViewCase {
  const char* name;
  std::vector<std::string> args;
  bool withView;
  int attached;        // times the view was attached (and detached)
  bool progressLines;  // "Postęp instalacji: N%" on standard error
  friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }
};

class RunViewTest : public WizardPlayerTest, public ::testing::WithParamInterface<ViewCase> {};

// The run hands the wizard to the view only with /SILENT; without a view
// /SILENT writes its progress as lines instead.
TEST_P(RunViewTest, TheRunUsesTheViewOnlyForSilent) {
  const ViewCase& c = GetParam();
  std::vector<std::string> args = c.args;
  // The medium is a new temporary folder for each test, so its path cannot stand in the table of
  // cases.
  args.push_back("/MEDIUM=" + medium_.path().string());
  testing::FakeView view;
  std::ostringstream out, err;
  const CommandLine line = ParseCommandLine(args).line;
  const UnattendedRun run{line, args, medium_.path(), &out, &err, c.withView ? &view : nullptr};
  // The arguments name no prefix, so the run is pointed to the test's own one through the
  // environment, and only for this call.
  setenv("WINEPREFIX", prefix_.dir().c_str(), 1);
  const int code = RunUnattended(run);
  unsetenv("WINEPREFIX");
  fs::current_path(start_);
  EXPECT_EQ(code, kExitInstalled) << err.str();
  EXPECT_EQ(view.attachCount, c.attached);
  EXPECT_EQ(view.detachCount, c.attached);
  EXPECT_EQ(view.attached, nullptr);
  // Compares two yes/no values: a view that was attached must have had its events run, and one
  // that was not attached must have had none.
  EXPECT_EQ(view.eventPasses > 0, c.attached > 0);
  EXPECT_EQ(err.str().find("Postęp instalacji: 100%\n") != std::string::npos, c.progressLines) << err.str();
}

// In the "Both" row /VERYSILENT wins over /SILENT: the view is there but is not attached, and no
// progress lines are written.
INSTANTIATE_TEST_SUITE_P(
    Switches, RunViewTest,
    ::testing::Values(ViewCase{"SilentWithView", {"3", "/SILENT", "/RELEASE=2024"}, true, 1, false},
                      ViewCase{"SilentWithoutView", {"3", "/SILENT", "/RELEASE=2024"}, false, 0, true},
                      ViewCase{"VerySilent", {"3", "/VERYSILENT", "/RELEASE=2024"}, true, 0, false},
                      ViewCase{"Both", {"3", "/SILENT", "/VERYSILENT", "/RELEASE=2024"}, true, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvk
