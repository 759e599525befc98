// Windows paths <-> host paths through the prefix's drive links.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {
namespace fs = std::filesystem;

class PathsTest : public ::testing::Test {
 protected:
  tvk::testing::TempPrefix prefix_;
  fs::path DriveC() const { return prefix_.dir() / "drive_c"; }
};

struct HostCase {
  const char* windows;
  const char* relative;  // below drive_c
};

TEST_F(PathsTest, ResolvesWithoutRegardToCase) {
  fs::create_directories(DriveC() / "Program Files" / "Zażółć");
  const HostCase cases[] = {
      {"C:\\WINDOWS\\System32", "windows/system32"},
      {"c:\\windows\\system32\\", "windows/system32"},
      {"C:/Windows/SYSTEM32/Nowy Plik.txt", "windows/system32/Nowy Plik.txt"},
      {"C:\\windows\\Brak\\Dalej\\Plik.TXT", "windows/Brak/Dalej/Plik.TXT"},
      {"C:\\PROGRAM FILES\\ZAŻÓŁĆ\\x", "Program Files/Zażółć/x"},
      {"C:\\windows\\.\\temp\\..\\system32", "windows/system32"},
      {"C:\\\\windows\\\\temp", "windows/temp"},
      {"C:\\windows\\temp.  ", "windows/temp"},
      {"\\\\?\\C:\\windows", "windows"},
      {"C:\\", ""},
      {"C:", ""},
  };
  for (const HostCase& c : cases) {
    const fs::path want = c.relative[0] ? DriveC() / c.relative : DriveC();
    EXPECT_EQ(HostPath(c.windows), want) << c.windows;
  }
}

TEST_F(PathsTest, DriveZReachesTheHostRoot) {
  EXPECT_EQ(HostPath("Z:\\etc\\hostname"), fs::path("/etc/hostname"));
  EXPECT_EQ(HostPath("z:\\"), fs::path("/"));
}

TEST_F(PathsTest, RejectsRelativePathsMissingDrivesAndBadNames) {
  for (const char* bad : {"windows\\system32", "\\windows", "", "Q:\\x", "\\\\server\\share\\x",
                          "C:\\a<b", "C:\\a\"b", "C:\\a|b", "C:\\a?b"}) {
    EXPECT_THROW(HostPath(bad), PathError) << bad;
  }
  // The error reaches the user (an archive's refusal): it is worded in Polish.
  const auto message = [](const char* path) {
    try {
      HostPath(path);
    } catch (const PathError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message("Q:\\x"), "Ścieżka systemu Windows \"Q:\\x\" nie prowadzi do żadnego dysku tego komputera");
  EXPECT_EQ(message("C:\\a|b"), "Niepoprawna ścieżka systemu Windows \"C:\\a|b\"");
}

TEST_F(PathsTest, HostPathsMapBackThroughTheMostSpecificDrive) {
  fs::create_directories(DriveC() / "users" / "Public");
  EXPECT_EQ(WindowsPath(DriveC() / "windows" / "system32"), "C:\\windows\\system32");
  EXPECT_EQ(WindowsPath(DriveC()), "C:\\");
  EXPECT_EQ(WindowsPath(prefix_.dir() / "dosdevices" / "c:" / "users"), "C:\\users");
  EXPECT_EQ(WindowsPath("/etc/hostname"), "Z:\\etc\\hostname");
  EXPECT_EQ(WindowsPath("/"), "Z:\\");
  // A drive of its own for a host folder wins over z:.
  const tvk::testing::TempDir data;
  fs::create_symlink(data.path(), prefix_.dir() / "dosdevices" / "d:");
  EXPECT_EQ(WindowsPath(data.path() / "Dane" / "a.txt"), "D:\\Dane\\a.txt");
  EXPECT_EQ(HostPath("d:\\Dane"), data.path() / "Dane");
  // The drives are the entries "x:" of dosdevices: a link named with a
  // capital letter is none, a folder named so is one.
  const tvk::testing::TempDir capital;
  fs::create_symlink(capital.path(), prefix_.dir() / "dosdevices" / "E:");
  std::string throughZ = "Z:" + (capital.path() / "x.txt").string();
  std::replace(throughZ.begin(), throughZ.end(), '/', '\\');
  EXPECT_EQ(WindowsPath(capital.path() / "x.txt"), throughZ);
  fs::create_directories(prefix_.dir() / "dosdevices" / "f:" / "Dane");
  EXPECT_EQ(WindowsPath(prefix_.dir() / "dosdevices" / "f:" / "Dane"), "F:\\Dane");
}

TEST_F(PathsTest, HostPathOutsideEveryDriveHasNoWindowsForm) {
  fs::remove(prefix_.dir() / "dosdevices" / "z:");
  EXPECT_EQ(WindowsPath("/etc/hostname"), std::nullopt);
  EXPECT_THROW(HostPath("Z:\\etc"), PathError);
}

// Names looked up without regard to case after changes by other means, each
// made after the folder's names were already read: a new folder (the
// parent's link count changes) and a new file with the folder's time set
// apart, as a later change by another program leaves it.
TEST_F(PathsTest, FindsCaseVariantsMadeByOtherMeansAfterAnEarlierLookup) {
  const fs::path folder = DriveC() / "Index";
  fs::create_directories(folder);
  struct Case {
    const char* made;  // created directly below `folder`, not through the file layer
    bool isFolder;
    const char* lookup;
    const char* before;  // host path below `folder` before the creation
    const char* after;   // and after it
  };
  const Case cases[] = {
      {"Later Folder", true, "C:\\INDEX\\later FOLDER\\x.txt", "later FOLDER/x.txt", "Later Folder/x.txt"},
      {"Później.TXT", false, "C:\\index\\PÓŹNIEJ.txt", "PÓŹNIEJ.txt", "Później.TXT"},
      {"Ünïcode", true, "c:\\Index\\üNÏCODE", "üNÏCODE", "Ünïcode"},
      {"file.DAT", false, "C:\\Index\\FILE.dat", "FILE.dat", "file.DAT"},
  };
  int stamp = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(HostPath(c.lookup), folder / c.before) << c.lookup;
    if (c.isFolder) {
      fs::create_directory(folder / c.made);
    } else {
      std::ofstream(folder / c.made) << "x";
      fs::last_write_time(folder, fs::file_time_type(std::chrono::hours(++stamp)));
    }
    EXPECT_EQ(HostPath(c.lookup), folder / c.after) << c.lookup;
  }
}

// Each change through the file layer is seen by the next lookup of a name
// that differs only in case.
TEST_F(PathsTest, ChangesThroughTheFileLayerAreSeenAtOnce) {
  const fs::path folder = DriveC() / "Idx";
  fs::create_directories(folder);
  std::ofstream(folder / "Alpha.txt") << "a";
  struct Step {
    std::function<bool()> change;
    const char* lookup;
    const char* want;  // below `folder`
  };
  const std::vector<Step> steps = {
      {[] { return true; }, "C:\\idx\\ALPHA.TXT", "Alpha.txt"},
      {[] { return MoveFile("C:\\Idx\\alpha.txt", "C:\\Idx\\Beta.txt"); }, "C:\\IDX\\beta.TXT", "Beta.txt"},
      {[] { return true; }, "C:\\Idx\\ALPHA.txt", "ALPHA.txt"},
      {[] { return MoveFile("C:\\Idx\\beta.txt", "C:\\Idx\\BETA.TXT"); }, "C:\\Idx\\Beta.Txt", "BETA.TXT"},
      {[] { return DeleteFile("C:\\idx\\beta.txt"); }, "C:\\Idx\\beta.txt", "beta.txt"},
      {[] { return CreateDirectory("C:\\Idx\\Sub"); }, "C:\\idx\\SUB\\x", "Sub/x"},
      {[] { return RemoveDirectory("C:\\idx\\sub"); }, "C:\\Idx\\SUB", "SUB"},
      {[] {
         File f = File::CreateAlways("C:\\Idx\\Gamma.bin");
         f.Write("g");
         f.Close();
         return true;
       },
       "C:\\IDX\\GAMMA.BIN", "Gamma.bin"},
      {[] { return CopyFile("C:\\Idx\\gamma.bin", "C:\\Idx\\Delta.bin", true); }, "C:\\Idx\\delta.BIN",
       "Delta.bin"},
      {[] { return WriteFileAtomic("C:\\Idx\\Eps.ini", "[x]"); }, "C:\\Idx\\EPS.INI", "Eps.ini"},
      {[] { return CreateDirectoryTree("C:\\Idx\\Tree\\Leaf"); }, "C:\\idx\\tree\\LEAF", "Tree/Leaf"},
      {[] { return DeleteTree("C:\\idx\\TREE"); }, "C:\\Idx\\tree", "tree"},
      {[] { return DeleteTree("C:\\idx\\delta.bin"); }, "C:\\Idx\\DELTA.bin", "DELTA.bin"},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(s.change()) << s.lookup;
    EXPECT_EQ(HostPath(s.lookup), folder / s.want) << s.lookup;
  }
}

// Two names that differ only in case: the one left after deleting the other
// is found.
TEST_F(PathsTest, NamesDifferingOnlyInCaseStayFoundAfterADelete) {
  const fs::path folder = DriveC() / "Two";
  fs::create_directories(folder);
  std::ofstream(folder / "dup.txt") << "1";
  std::ofstream(folder / "DUP.txt") << "2";
  const fs::path first = HostPath("C:\\Two\\Dup.TXT");
  ASSERT_TRUE(first == folder / "dup.txt" || first == folder / "DUP.txt") << first;
  ASSERT_TRUE(DeleteFile(*WindowsPath(first)));
  const fs::path other = first.filename() == "dup.txt" ? folder / "DUP.txt" : folder / "dup.txt";
  EXPECT_EQ(HostPath("C:\\Two\\Dup.TXT"), other);
}

}  // namespace
}  // namespace tvk::platform
