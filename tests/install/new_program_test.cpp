// A CAD program that is not in the product's table, described in the test
// kit alone, installs through the same run as the five real ones: a new
// program is one descriptor.
#include <gtest/gtest.h>

#include <string>

#include "install/install.h"
#include "support/state.h"
#include "install/install_fixture.h"
#include "platform/files/files.h"
#include "support/helpers.h"
#include "testkit/test_cad.h"

namespace tvk::testing {
namespace {

class NewProgramTest : public InstallTest {};

TEST_F(NewProgramTest, InstallsThroughTheSameRun) {
  MakeMedium();
  // Sets the release directly, because Choose finds a program by environment number and this one
  // is described by TestCadProgram() instead.
  plan.release = Release{&TestCadProgram(), 3};
  // The guard lives to the end of the test, so the run and the checks after it have the medium's
  // host folder as working directory.
  ScopedWorkingDirectory cwd(MediumHost());
  const RunOutcome outcome = RunInstallation(plan, ctx);

  ASSERT_EQ(outcome.result, RunResult::Installed) << outcome.message;
  EXPECT_EQ(progress.Last("phase"), "StepsDone");
  const std::string product = kProductDir;
  const std::vector<LogRecord> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], (LogRecord{0, product}));
  EXPECT_EQ(log[1], (LogRecord{10, product + MediumFileName("x64\\_acxZ17", 1)}));
  EXPECT_EQ(log[3], (LogRecord{10, product + MediumFileName("x64\\_dllZ\\_dll.zxt", 1)}));
  const std::string shortcut = ResolveFolder("Desktop") + "\\Tervo_K V17 TestCAD 2031.lnk";
  // The desktop shortcut is logged with kind 1 after the files, so it has to be the last record.
  EXPECT_EQ(log.back(), (LogRecord{1, shortcut}));
  EXPECT_TRUE(platform::FileExists(shortcut));
  EXPECT_EQ(outcome.shortcut, shortcut);
  for (const std::string& file : {std::string("acaddoc.lsp"), MediumFileName("_fasZ", 1)}) {
    EXPECT_TRUE(platform::FileExists(product + file)) << file;
  }
  // The line breaks on both sides make the search match a whole line; a key that merely ends in
  // TestCAD or a longer value does not pass.
  EXPECT_NE(prefix.ReadFile(product + "tvk.ini").find("\r\nTestCAD=2031\r\n"), std::string::npos);
  // The recorded path keeps its final backslash, as kCadDir has it.
  EXPECT_NE(prefix.ReadFile(UserFolder() + "\\tvk.ini").find("\r\nPath_5_3=" + std::string(kCadDir) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE,
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tervo_K V17 TestCAD 2031",
                          "DisplayName"),
            "Tervo_K V17 TestCAD 2031");
  EXPECT_FALSE(ui.terminated);
}

}  // namespace
}  // namespace tvk::testing
