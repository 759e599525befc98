// Hive files as the reader finds them: only a regular file of a sane size
// is read (never a pipe or a device, and the open never waits), and what a
// killed writer left next to a hive is cleared when the hive is next read.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry/hive_file.h"
#include "platform/registry/registry.h"
#include "resources/strings/registry.h"
#include "hive_testing.h"

namespace tvk::platform {
namespace {

using hive_testing::ScratchDir;

struct KindCase {
  std::string name;
  void (*make)(const std::string& path);
  std::string_view refusal;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class HiveFileKind : public ::testing::TestWithParam<KindCase> {};

// Each is refused with its path before anything is read; a pipe without a
// writer would block an open for reading that waits, /dev/zero and
// /dev/urandom would never end.
TEST_P(HiveFileKind, IsRefusedWithoutReading) {
  ScratchDir dir;
  const std::string path = dir.str() + "/user.reg";
  GetParam().make(path);
  try {
    hive::ReadHiveFile(path);
    ADD_FAILURE() << "read";
  } catch (const RegistryError& e) {
    EXPECT_EQ(std::string(e.what()), std::string(GetParam().refusal) + path);
  }
  // Through the registry, as the installer meets it.
  Registry reg(dir.str(), nullptr);
  EXPECT_THROW(reg.KeyExists(RegRoot::CurrentUser, "Software"), RegistryError);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HiveFileKind,
    ::testing::Values(
        KindCase{"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                 text::kHiveNotRegular},
        KindCase{"LinkToDevZero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
                 text::kHiveNotRegular},
        KindCase{"LinkToUrandom", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/urandom", p.c_str()), 0); },
                 text::kHiveNotRegular},
        KindCase{"Folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); },
                 text::kHiveNotRegular},
        KindCase{"Socket",
                 [](const std::string& p) {
                   const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                   sockaddr_un addr{};
                   addr.sun_family = AF_UNIX;
                   ASSERT_LT(p.size(), sizeof addr.sun_path);
                   std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
                   ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
                   ::close(fd);
                 },
                 text::kHiveNotRegular},
        // A sparse file: its size, not its blocks, is what counts.
        KindCase{"LargerThanOneGiB",
                 [](const std::string& p) {
                   const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                   ASSERT_GE(fd, 0);
                   ASSERT_EQ(::ftruncate(fd, (off_t{1} << 30) + 1), 0);
                   ::close(fd);
                 },
                 text::kHiveTooLarge}),
    [](const auto& info) { return info.param.name; });

// A process id that no process has: a child that has ended and been
// waited for.
pid_t EndedPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// The first read of a hive clears what killed writers left next to it: a
// temporary file or the replaced file's second name whose writer's lock
// can be taken, whether its pid is gone, is this process's (an earlier
// process had the same id) or belongs to a live process now (pid 1: pids
// are reused). A writer at work, another hive's files (until that hive is
// read, even when it does not exist) and names that are not the writer's
// stay.
TEST(HiveLeftovers, ClearedAtTheFirstReadOfTheirHive) {
  ScratchDir dir;
  dir.Write("system.reg", "WINE REGISTRY Version 2\n");
  const std::string gone = std::to_string(EndedPid());
  const std::string self = std::to_string(::getpid());
  for (const std::string& name :
       {"system.reg.tmp-" + gone + "-0", "system.reg.tmp-" + gone + "-1.old", "system.reg.tmp-" + self + "-8",
        "system.reg.tmp-" + self + "-7", std::string("system.reg.tmp-1-0"),
        "system.reg.tmp-" + std::to_string(::getppid()) + "-3.old", "user.reg.tmp-" + gone + "-2",
        std::string("reg1a2b0001.tmp"), std::string("system.reg.tmp-x-1"), std::string("system.reg.old")})
    dir.Write(name, "partial");
  // A writer of this process at work on "-7" holds its lock.
  const int writer = ::open((dir.path() / ("system.reg.tmp-" + self + "-7")).c_str(), O_RDONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);

  ASSERT_TRUE(hive::ReadHiveFile(dir.str() + "/system.reg").has_value());
  EXPECT_EQ(dir.Listing(), "reg1a2b0001.tmp;system.reg;system.reg.old;system.reg.tmp-" + self +
                               "-7;system.reg.tmp-x-1;user.reg.tmp-" + gone + "-2;");
  EXPECT_FALSE(hive::ReadHiveFile(dir.str() + "/user.reg").has_value());
  EXPECT_EQ(dir.Listing(), "reg1a2b0001.tmp;system.reg;system.reg.old;system.reg.tmp-" + self +
                               "-7;system.reg.tmp-x-1;");
  ::close(writer);
}

}  // namespace
}  // namespace tvk::platform
