#include "platform/files/fd.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace tvk::platform {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Fd, ClosesWhatItHoldsExactlyOnce) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int kept = ends[1];
  {
    Fd reader(ends[0]);
    Fd moved(std::move(reader));
    EXPECT_EQ(reader.get(), -1);
    EXPECT_EQ(moved.get(), ends[0]);
    Fd writer(kept);
    EXPECT_EQ(writer.Release(), kept);
    EXPECT_EQ(writer.Close(), 0);  // holds nothing: nothing to close
  }
  EXPECT_FALSE(IsOpen(ends[0]));
  EXPECT_TRUE(IsOpen(kept));  // released, so not closed
  Fd again(kept);
  EXPECT_EQ(again.Close(), 0);
  EXPECT_EQ(again.get(), -1);
  EXPECT_FALSE(IsOpen(kept));
}

TEST(Fd, ResetAndMoveAssignmentCloseTheOldDescriptor) {
  int a[2];
  int b[2];
  ASSERT_EQ(::pipe(a), 0);
  ASSERT_EQ(::pipe(b), 0);
  Fd first(a[0]);
  Fd second(b[0]);
  first = std::move(second);
  EXPECT_FALSE(IsOpen(a[0]));
  EXPECT_EQ(first.get(), b[0]);
  first.Reset(a[1]);
  EXPECT_FALSE(IsOpen(b[0]));
  EXPECT_EQ(first.get(), a[1]);
  ::close(b[1]);
}

TEST(WriteAll, WritesEverythingThroughShortWrites) {
  // A pipe takes at most its buffer per write while nobody reads; a child
  // reads the whole stream, so the writer's short writes must go on.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_GE(::fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ends[0]);
    _exit(WriteAll(ends[1], bytes) == 0 ? 0 : 1);
  }
  ::close(ends[1]);
  std::string got;
  char buf[1000];
  ssize_t n;
  while ((n = ::read(ends[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got, bytes);
}

TEST(WriteAll, ReportsTheErrnoOfTheFailedWrite) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(WriteAll(ends[0], "x"), EBADF);  // the read end
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_EQ(WriteAll(ends[1], "x"), EBADF);
  EXPECT_EQ(WriteAll(ends[1], ""), 0);  // nothing to write, nothing done
}

}  // namespace
}  // namespace tvk::platform
