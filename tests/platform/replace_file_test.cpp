// The one atomic replacement: the target is the old or the new file, never
// a part, and a failed replacement leaves no temporary file behind.
#include "platform/files/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Directory iteration has no defined order, so the names are sorted. Comparing the whole list with
// one name also shows that no temporary file is left.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ReplaceFileTest : public ::testing::TestWithParam<Durability> {
 protected:
  // A written temporary file beside the target, as callers make it.
  Fd WrittenTemp(std::string_view bytes) {
    // O_EXCL makes the open fail if a temporary file of that name already exists, so each test has
    // to start without one.
    Fd fd(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    EXPECT_GE(fd.get(), 0);
    EXPECT_EQ(WriteAll(fd.get(), bytes), 0);
    return fd;
  }

  // Declared first because the initialisers of the two paths below call dir_.path(), and members
  // are built in declaration order.
  testing::TempDir dir_;
  fs::path target_ = dir_.path() / "tvk.ini";
  std::string temp_ = (dir_.path() / ".tvk.ini.new").string();
};

TEST_P(ReplaceFileTest, PutsTheNewFileInPlaceAndReportsItsStatus) {
  std::ofstream(target_) << "old";
  Fd fd = WrittenTemp("new\r\n");
  struct stat written{};
  EXPECT_EQ(ReplaceWithTemp(fd, temp_, target_.string(), GetParam(), &written), 0);
  EXPECT_EQ(fd.get(), -1);
  EXPECT_EQ(Slurp(target_), "new\r\n");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"tvk.ini"});
  struct stat now{};
  ASSERT_EQ(::stat(target_.c_str(), &now), 0);
  // A rename keeps the inode, so equal numbers show that the status describes the very file now at
  // the target. The size is three letters plus CR and LF, 5 bytes.
  EXPECT_EQ(written.st_ino, now.st_ino);
  EXPECT_EQ(written.st_size, 5);
}

TEST_P(ReplaceFileTest, AFailedRenameLeavesTheTargetAndRemovesTheTemporaryFile) {
  // A folder that is not empty cannot be replaced by a file.
  fs::create_directory(target_);
  // The target is a directory, so renaming a plain file onto it gives EISDIR. The descriptor is
  // still given up and the temporary name still removed, as on success.
  std::ofstream(target_ / "inside") << "kept";
  Fd fd = WrittenTemp("new");
  EXPECT_EQ(ReplaceWithTemp(fd, temp_, target_.string(), GetParam()), EISDIR);
  EXPECT_EQ(fd.get(), -1);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"tvk.ini"});
  EXPECT_EQ(Slurp(target_ / "inside"), "kept");
}

INSTANTIATE_TEST_SUITE_P(Durabilities, ReplaceFileTest, ::testing::Values(Durability::Now, Durability::Deferred),
                         [](const ::testing::TestParamInfo<Durability>& info) {
                           // Becomes the suffix of the test name, so it may hold only letters,
                           // digits and underscores and must differ for each value.
                           return std::string(info.param == Durability::Now ? "Now" : "Deferred");
                         });

TEST(FlushFolder, ReportsAMissingFolder) {
  testing::TempDir dir;
  EXPECT_EQ(FlushFolder(dir.path().string()), 0);
  // The failure comes back as an errno value, with 0 for success; nothing is thrown.
  EXPECT_EQ(FlushFolder((dir.path() / "missing").string()), ENOENT);
}

}  // namespace
}  // namespace tvk::platform
