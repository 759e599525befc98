// The run's log on a pipe: a reader that goes away fails the log (and turns
// success into exit code 4) instead of ending the installation with SIGPIPE.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "resources/strings/unattended.h"
#include "shell/unattended.h"
#include "shell/unattended_log.h"
#include "testkit/log_lines.h"
#include "testkit/temp_prefix.h"

namespace tvk::testing {
namespace {

// Both ends of the pipe are in this process, so the test itself decides when the reader leaves:
// after the header has arrived and before the first entry.
TEST(RunLog, PipeWhoseReaderLeftFailsTheLogNotTheProcess) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  TempDir prefix;
  UnattendedLog log;
  // The log takes a path, not a descriptor. Opening this one gives the log a write end of its own,
  // so the test can close its copy afterwards.
  const std::string given = "/proc/self/fd/" + std::to_string(ends[1]);
  ASSERT_EQ(OpenRunLog(log, given, prefix.path()), "");
  ::close(ends[1]);
  char header[128] = {};
  // The header has to be in the pipe as soon as the log is open. If it were held back until Close,
  // this read would wait, because the log still has a write end open.
  const ssize_t n = ::read(ends[0], header, sizeof header);
  // A failed read returns -1, which as a size would be huge; it becomes an empty string here and
  // fails the comparison instead.
  EXPECT_EQ(std::string(header, n > 0 ? static_cast<std::size_t>(n) : 0), std::string(text::kLogHeader) + "\n");
  ::close(ends[0]);
  // From here on the pipe has no reader, and by default a write to it raises SIGPIPE and ends the
  // process. Getting past these calls and Close is part of the check.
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
    // A \r inside an entry is a line break too; the file gets \n for it, as the comparison after
    // the loop shows.
    log.Line("Wynik\rdwie linie");
    std::ostringstream err;
    EXPECT_EQ(log.Close(code, err), code);
    EXPECT_EQ(err.str(), "");
  }
  // Each run replaced the previous log.
  std::ifstream in(dir.path() / "run.log", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(WithoutLogTimes(written), std::string(text::kLogHeader) + "\nWynik\ndwie linie\n");
  std::ostringstream err;
  UnattendedLog full;
  // /dev/full can be opened but refuses each write for lack of space, so OpenRunLog still returns
  // no error and the failure is told by Close.
  ASSERT_EQ(OpenRunLog(full, "/dev/full", dir.path()), "");
  // Only success gives way to a failed log. An aborted run keeps its own code, but the message
  // about the log is still written.
  EXPECT_EQ(full.Close(kExitAborted, err), kExitAborted);
  EXPECT_EQ(err.str(), "tervok-setup: Nie można zapisać dziennika /dev/full: Na dysku jest za mało miejsca.\n");
}

struct TimeCase {
  const char* name;
  const char* zone;  // a POSIX TZ value, which needs no time zone files
  std::int64_t millisSinceEpoch;
  const char* shown;
  // googletest finds this by argument lookup and prints the case's name instead of the bytes of
  // the struct.
  friend void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }
};

// TZ belongs to the whole process, so each case puts back what it found; otherwise later tests
// would run in the zone of the last case.
class LogTimeTest : public ::testing::TestWithParam<TimeCase> {
 protected:
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) previous_ = zone;
  }
  void TearDown() override {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // Empty when TZ was not set at all. TearDown then removes the variable, since an empty TZ is a
  // different setting from a missing one.
  std::optional<std::string> previous_;
};

// The time of a log line: local time with milliseconds and the offset from
// UTC, also west of it and by half hours.
TEST_P(LogTimeTest, LocalTimeWithMillisecondsAndOffset) {
  const TimeCase& c = GetParam();
  ::setenv("TZ", c.zone, 1);
  ::tzset();
  const std::chrono::system_clock::time_point when{std::chrono::milliseconds(c.millisSinceEpoch)};
  // In UTC the time is 14:03. At +14:00 that is 28:03, so the date moves on to the 18th at 04:03;
  // at -03:30 it is 10:33 on the same day.
  EXPECT_EQ(LogTimestamp(when), c.shown);
}

// 1797516207512 ms: 2026-12-17 14:03:27.512 UTC.
INSTANTIATE_TEST_SUITE_P(
    Zones, LogTimeTest,
    ::testing::Values(TimeCase{"Utc", "UTC0", 1797516207512, "2026-12-17T14:03:27.512+00:00"},
                      TimeCase{"EastOfUtc", "CET-1", 1797516207512, "2026-12-17T15:03:27.512+01:00"},
                      TimeCase{"WestByHalfHours", "<-0330>3:30", 1797516207512, "2026-12-17T10:33:27.512-03:30"},
                      TimeCase{"WholeSecond", "UTC0", 1797516207000, "2026-12-17T14:03:27.000+00:00"},
                      TimeCase{"NextDayEast", "<+14>-14", 1797516207999, "2026-12-18T04:03:27.999+14:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The header stands alone without a time; each line of an entry begins with
// the same time, the time the entry was written.
TEST(RunLog, EachLineBeginsWithTheTimeOfItsEntry) {
  TempDir dir;
  UnattendedLog log;
  ASSERT_EQ(OpenRunLog(log, (dir.path() / "run.log").string(), dir.path()), "");
  const std::string before = LogTimestamp(std::chrono::system_clock::now());
  log.Line("[Pytanie] Czy na pewno?\rDruga linia\nOdpowiedź: Tak");
  log.Line("Wynik");
  const std::string after = LogTimestamp(std::chrono::system_clock::now());
  std::ostringstream err;
  ASSERT_EQ(log.Close(kExitInstalled, err), kExitInstalled);
  std::ifstream in(dir.path() / "run.log", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One header, three lines from the first entry, which is broken once by \r and once by \n, and
  // one line from the second.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], text::kLogHeader);
  const std::string stamp = lines[1].substr(0, kLogTimeLength);
  EXPECT_TRUE(StartsWithLogTime(stamp)) << lines[1];
  // Comparing as text gives the order in time, because the fields have fixed widths and run from
  // the year down to the milliseconds, with the same offset in all three.
  EXPECT_GE(stamp, before + " ");
  EXPECT_LE(stamp, after + " ");
  EXPECT_EQ(lines[1], stamp + "[Pytanie] Czy na pewno?");
  EXPECT_EQ(lines[2], stamp + "Druga linia");
  EXPECT_EQ(lines[3], stamp + "Odpowiedź: Tak");
  EXPECT_TRUE(StartsWithLogTime(lines[4])) << lines[4];
  EXPECT_EQ(lines[4].substr(kLogTimeLength), "Wynik");
}

}  // namespace
}  // namespace tvk::testing
