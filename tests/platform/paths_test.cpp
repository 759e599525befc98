// Windows paths <-> host paths through the prefix's drive links.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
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
}

TEST_F(PathsTest, HostPathOutsideEveryDriveHasNoWindowsForm) {
  fs::remove(prefix_.dir() / "dosdevices" / "z:");
  EXPECT_EQ(WindowsPath("/etc/hostname"), std::nullopt);
  EXPECT_THROW(HostPath("Z:\\etc"), PathError);
}

}  // namespace
}  // namespace tvk::platform
