// Temporary files of the file layer (".~tvk<n>.tmp") that a killed writer
// left are removed when this program first writes into their folder; a
// writer at work, links, folders and other names are left alone.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {

namespace fs = std::filesystem;

// One way of writing tvk.ini into a folder. The writer is a plain function pointer, so the lambdas
// below cannot capture anything and receive the folder as an argument.
struct WriterCase {
  std::string name;
  const char* folder;
  bool (*write)(const char* folder);
};

// gtest finds this overload by argument-dependent lookup and shows the case by its name in
// messages.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class TempLeftoversTest : public ::testing::TestWithParam<WriterCase> {
 protected:
  tvk::testing::TempPrefix prefix_;
};

// Directory iteration has no fixed order, so the names are sorted to compare with a literal list.
// Links and folders are listed by their own names as well.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(TempLeftoversTest, LeftoversOfAGoneWriterAreRemovedAtTheFirstWriteIntoTheFolder) {
  const WriterCase& c = GetParam();
  prefix_.WriteFile(std::string(c.folder) + "\\.~tvk1234.tmp", "partial");
  prefix_.WriteFile(std::string(c.folder) + "\\.~tvk5678.tmp", "being written");
  // Has the prefix and the ending, but a letter where the number would start, so it must survive.
  prefix_.WriteFile(std::string(c.folder) + "\\.~tvkx1.tmp", "not ours");
  prefix_.WriteFile(std::string(c.folder) + "\\keep.tmp", "not ours");
  prefix_.WriteFile("C:\\outside.txt", "outside");
  const fs::path folder = prefix_.Host(c.folder);
  // The name fits the pattern, but the entry is a link. It must stay, and the later read of
  // outside.txt shows that its target was not touched either.
  fs::create_symlink(prefix_.Host("C:\\outside.txt"), folder / ".~tvk42.tmp");
  fs::create_directory(folder / ".~tvk43.tmp");
  // A writer at work (another program's) holds the lock of its file.
  const int writer = ::open((folder / ".~tvk5678.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // An flock belongs to the open file description, so a second open of this file conflicts with it
  // even within this process. That lets the test play the other program.
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);

  ASSERT_TRUE(c.write(c.folder));
  // Only .~tvk1234.tmp, a regular file that nobody locks, is gone, and tvk.ini is new.
  EXPECT_EQ(Names(folder), (std::vector<std::string>{".~tvk42.tmp", ".~tvk43.tmp", ".~tvk5678.tmp", ".~tvkx1.tmp",
                                                     "keep.tmp", "tvk.ini"}));
  EXPECT_EQ(prefix_.ReadFile("C:\\outside.txt"), "outside");
  EXPECT_EQ(prefix_.ReadFile(std::string(c.folder) + "\\.~tvk5678.tmp"), "being written");
  ::close(writer);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, TempLeftoversTest,
    ::testing::Values(
        WriterCase{"WriteFileAtomic", "C:\\users\\Public\\Desktop",
                   [](const char* folder) { return WriteFileAtomic(std::string(folder) + "\\tvk.ini", "[Tervo_K]\r\n"); }},
        WriterCase{"CopyFile", "C:\\ProgramData\\Velmark",
                   [](const char* folder) {
                     // The source lies outside the target folder, and the temporary stream closes
                     // at the end of this statement, so its text is on disk before CopyFile reads
                     // it.
                     std::ofstream(HostPath("C:\\zrodlo.ini")) << "[Tervo_K]\r\n";
                     return CopyFile("C:\\zrodlo.ini", std::string(folder) + "\\tvk.ini", false);
                   }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tvk::platform
