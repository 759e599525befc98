// A machine prefix whose hive is not a regular file of a sane size ends an
// unattended run with exit code 1 at once, with the file named, and
// nothing written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "setup_fixture.h"

namespace tvk::testing {
namespace {

struct HiveKindCase {
  std::string name;
  std::string hive;
  void (*make)(const fs::path& path);
  std::string reason;  // followed by the hive's path
};

void PrintTo(const HiveKindCase& c, std::ostream* os) { *os << c.name; }

class HiveKindTest : public SetupTest, public ::testing::WithParamInterface<HiveKindCase> {};

TEST_P(HiveKindTest, EndsWithOne) {
  const HiveKindCase& c = GetParam();
  const fs::path hive = prefixDir_ / c.hive;
  fs::remove(hive);
  c.make(hive);
  const std::string other = c.hive == "user.reg" ? "system.reg" : "user.reg";
  const std::string otherBytes = ReadHostFile(prefixDir_ / other);
  // A run that hangs is killed, which fails the exit code below.
  windowLimitSeconds_ = 120;
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024"});
  const std::string reason = "Prefiks maszyny nie może być użyty: " + c.reason + hive.string();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(r.log.ends_with("Wynik: " + reason + " (kod wyjścia 1)\n")) << r.log;
  EXPECT_TRUE(r.err.ends_with("tervok-setup: " + reason + "\n")) << r.err;
  EXPECT_EQ(ReadHostFile(prefixDir_ / other), otherBytes);
  struct stat st {};
  ASSERT_EQ(lstat(hive.c_str(), &st), 0);
  EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_size < 1024);
}

const std::string kNotRegular = "Plik rejestru nie jest zwykłym plikiem: ";

INSTANTIATE_TEST_SUITE_P(
    Kinds, HiveKindTest,
    ::testing::Values(
        HiveKindCase{"FifoUserHive", "user.reg", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
                     kNotRegular},
        HiveKindCase{"UserHiveLinkedToUrandom", "user.reg",
                     [](const fs::path& p) { fs::create_symlink("/dev/urandom", p); }, kNotRegular},
        HiveKindCase{"MachineHiveLinkedToZero", "system.reg",
                     [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, kNotRegular},
        HiveKindCase{"MachineHiveLargerThanOneGiB", "system.reg",
                     [](const fs::path& p) {
                       const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                       ASSERT_GE(fd, 0);
                       ASSERT_EQ(ftruncate(fd, (off_t{1} << 30) + 4096), 0);
                       close(fd);
                     },
                     "Plik rejestru jest większy niż 1 GiB: "}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tvk::testing
