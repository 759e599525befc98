// The installation lock of a prefix: one holder at a time, its description
// readable by the others, and gone with its holder however that ends.
#include "platform/prefix/install_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {

namespace fs = std::filesystem;
using Outcome = InstallLock::Outcome;

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(InstallLockTest, OneHolderAtATimeAndTheOthersReadItsDescription) {
  tvk::testing::TempDir dir;
  InstallLock first, second;
  std::string holder = "stale";
  ASSERT_EQ(first.TryTake(dir.path(), "proces 1: GstarCAD, folder C:\\A", holder), Outcome::Taken);
  EXPECT_EQ(holder, "");
  EXPECT_EQ(FileText(dir.path() / "tervok-install.lock"), "proces 1: GstarCAD, folder C:\\A\n");
  // Another open of the file, even in this process, does not get it.
  EXPECT_EQ(second.TryTake(dir.path(), "proces 2", holder), Outcome::Busy);
  EXPECT_EQ(holder, "proces 1: GstarCAD, folder C:\\A");
  EXPECT_FALSE(second.held());
  EXPECT_EQ(first.TryTake(dir.path(), "again", holder), Outcome::Taken);

  first.Release();
  EXPECT_EQ(FileText(dir.path() / "tervok-install.lock"), "");
  ASSERT_EQ(second.TryTake(dir.path(), "proces 2\nsecond line", holder), Outcome::Taken);
  EXPECT_EQ(FileText(dir.path() / "tervok-install.lock"), "proces 2\nsecond line\n");
  EXPECT_EQ(first.TryTake(dir.path(), "proces 1", holder), Outcome::Busy);
  EXPECT_EQ(holder, "proces 2");  // one line only

  // Moving the lock keeps it held; destroying the holder gives it up.
  {
    InstallLock moved = std::move(second);
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(second.held());
    EXPECT_EQ(first.TryTake(dir.path(), "proces 1", holder), Outcome::Busy);
  }
  EXPECT_EQ(first.TryTake(dir.path(), "proces 1", holder), Outcome::Taken);
}

TEST(InstallLockTest, AKilledHolderLeavesTheLockFree) {
  tvk::testing::TempDir dir;
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(hold[1]);
    InstallLock lock;
    std::string holder;
    const char answer = lock.TryTake(dir.path(), "proces dziecka", holder) == Outcome::Taken ? 'y' : 'n';
    (void)!write(ready[1], &answer, 1);
    char c;
    (void)!read(hold[0], &c, 1);  // until killed
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  InstallLock mine;
  std::string holder;
  EXPECT_EQ(mine.TryTake(dir.path(), "proces rodzica", holder), Outcome::Busy);
  EXPECT_EQ(holder, "proces dziecka");
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The killed holder's description is still in the file, but no lock.
  EXPECT_EQ(FileText(dir.path() / "tervok-install.lock"), "proces dziecka\n");
  EXPECT_EQ(mine.TryTake(dir.path(), "proces rodzica", holder), Outcome::Taken);
  EXPECT_EQ(FileText(dir.path() / "tervok-install.lock"), "proces rodzica\n");
  close(ready[0]);
  close(hold[1]);
}

TEST(InstallLockTest, AFolderThatCannotHoldTheFileIsUnavailable) {
  tvk::testing::TempDir dir;
  InstallLock lock;
  std::string holder;
  EXPECT_EQ(lock.TryTake(dir.path() / "missing", "x", holder), Outcome::Unavailable);
  EXPECT_FALSE(lock.held());
}

// A lock file that is there but cannot be taken never lets the run go on
// unlocked: the lock is refused with the reason, and nothing is made or
// changed where a link leads.
struct UnusableLockCase {
  std::string name;
  void (*make)(const fs::path& lockFile, const fs::path& outside);
  InstallLock::Refusal refusal;
};

void PrintTo(const UnusableLockCase& c, std::ostream* os) { *os << c.name; }

class UnusableLockTest : public ::testing::TestWithParam<UnusableLockCase> {};

TEST_P(UnusableLockTest, IsRefusedWithItsReason) {
  tvk::testing::TempDir dir;
  const fs::path lockFile = dir.path() / "tervok-install.lock";
  const fs::path outside = dir.path() / "outside.txt";
  std::ofstream(outside) << "not a lock";
  GetParam().make(lockFile, outside);
  InstallLock lock;
  std::string holder = "stale";
  EXPECT_EQ(lock.TryTake(dir.path(), "proces 1", holder), Outcome::Refused);
  EXPECT_EQ(lock.refusal(), GetParam().refusal);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(holder, "");
  EXPECT_EQ(FileText(outside), "not a lock");
  EXPECT_FALSE(fs::exists(dir.path() / "outside.txt.none"));
  // Asking again does not go on unlocked either.
  EXPECT_EQ(lock.TryTake(dir.path(), "proces 1", holder), Outcome::Refused);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnusableLockTest,
    ::testing::Values(
        UnusableLockCase{"Folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); },
                         InstallLock::Refusal::Folder},
        UnusableLockCase{"LinkToAFile", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o, f); },
                         InstallLock::Refusal::Link},
        UnusableLockCase{"DanglingLink",
                         [](const fs::path& f, const fs::path& o) { fs::create_symlink(o.string() + ".none", f); },
                         InstallLock::Refusal::Link},
        UnusableLockCase{"LinkToDevNull", [](const fs::path& f, const fs::path&) { fs::create_symlink("/dev/null", f); },
                         InstallLock::Refusal::Link},
        UnusableLockCase{"Fifo", [](const fs::path& f, const fs::path&) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); },
                         InstallLock::Refusal::NotRegular}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tvk::platform
