// The run's log on a pipe: a reader that goes away fails the log (and turns
// success into exit code 4) instead of ending the installation with SIGPIPE.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "resources/strings/unattended.h"
#include "shell/unattended.h"
#include "shell/unattended_log.h"
#include "testkit/temp_prefix.h"

namespace tvk::testing {
namespace {

TEST(RunLog, PipeWhoseReaderLeftFailsTheLogNotTheProcess) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  TempDir prefix;
  UnattendedLog log;
  const std::string given = "/proc/self/fd/" + std::to_string(ends[1]);
  ASSERT_EQ(OpenRunLog(log, given, prefix.path()), "");
  ::close(ends[1]);
  char header[128] = {};
  const ssize_t n = ::read(ends[0], header, sizeof header);
  EXPECT_EQ(std::string(header, n > 0 ? static_cast<std::size_t>(n) : 0), std::string(text::kLogHeader) + "\n");
  ::close(ends[0]);
  log.Line("Strona 1 \"Srodowisko\"");
  log.Line("Strona 2 \"Wersja\"");
  std::ostringstream err;
  EXPECT_EQ(log.Close(kExitInstalled, err), kExitFailed);
  EXPECT_EQ(err.str(), "tervok-setup: Nie można zapisać dziennika " + given + ": Potok został zakończony.\n");
}

TEST(RunLog, OtherExitCodesStayAndAGoodLogChangesNothing) {
  TempDir dir;
  for (int code : {kExitInstalled, kExitNotReady, kExitAborted}) {
    SCOPED_TRACE(code);
    UnattendedLog log;
    ASSERT_EQ(OpenRunLog(log, (dir.path() / "run.log").string(), dir.path()), "");
    log.Line("Wynik\rdwie linie");
    std::ostringstream err;
    EXPECT_EQ(log.Close(code, err), code);
    EXPECT_EQ(err.str(), "");
  }
  // Each run replaced the previous log.
  std::ifstream in(dir.path() / "run.log", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, std::string(text::kLogHeader) + "\nWynik\ndwie linie\n");
  std::ostringstream err;
  UnattendedLog full;
  ASSERT_EQ(OpenRunLog(full, "/dev/full", dir.path()), "");
  EXPECT_EQ(full.Close(kExitAborted, err), kExitAborted);
  EXPECT_EQ(err.str(), "tervok-setup: Nie można zapisać dziennika /dev/full: Na dysku jest za mało miejsca.\n");
}

}  // namespace
}  // namespace tvk::testing
