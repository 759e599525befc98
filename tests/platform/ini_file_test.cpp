// The INI editor on files of the machine: creation, errors, and the file
// left as it was whenever a write is refused or fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/prefix/environment.h"
#include "platform/files/files.h"
#include "platform/formats/ini.h"
#include "testkit/temp_prefix.h"
#include "testkit/faults.h"

namespace tvk::platform {
namespace {

// Runs IniWrite and IniRead on files of a temporary prefix, named by Windows paths, and compares
// the stored bytes as well as the values read back. The calls take no machine argument, so the
// fixture's prefix has to be alive while they run. IniWrite reports a refusal by returning false
// and setting LastError; IniWriteOrThrow raises the code as an IoError. After a refused or failed
// write the tests look for the old bytes.
constexpr const char* kIni = "C:\\CAD\\tvk.ini";

class IniFileTest : public ::testing::Test {
 protected:
  // Makes C:\CAD exist while tvk.ini does not. IniWrite creates a missing file but not a missing
  // folder, as the C:\Missing case shows, so the first writes depend on this.
  IniFileTest() { prefix.WriteFile("C:\\CAD\\keep.txt", ""); }
  testing::TempPrefix prefix;
};

TEST_F(IniFileTest, CreatesEditsAndReads) {
  ASSERT_TRUE(IniWrite(kIni, "Tervo_K", "AcadPath", "C:\\Łódź\\"));
  ASSERT_TRUE(IniWrite(kIni, "tervo_k", "Platform", "x64"));
  // The 'd' is spelled \x64 because a plain d after \xF3 would be read as one more hex digit. The
  // header keeps the spelling of the first write.
  EXPECT_EQ(prefix.ReadFile(kIni), "[Tervo_K]\r\nAcadPath=C:\\\xA3\xF3\x64\x9F\\\r\nPlatform=x64\r\n");
  EXPECT_EQ(IniRead(kIni, "TERVO_K", "acadpath", "x"), "C:\\Łódź\\");
  EXPECT_EQ(IniRead(kIni, "Tervo_K", "Missing", "dflt "), "dflt");
  EXPECT_EQ(IniRead("C:\\CAD\\none.ini", "Tervo_K", "AcadPath", "dflt"), "dflt");
}

TEST_F(IniFileTest, Utf16FileStaysUtf16) {
  prefix.WriteFile(kIni, std::string("\xFF\xFE[\0A\0]\0\r\0\n\0", 12));
  ASSERT_TRUE(IniWrite(kIni, "a", "k", "ż"));
  // The length is explicit because the text holds zero bytes: the 12 old bytes plus five units of
  // two bytes (k, =, ż, CR, LF) make 22.
  EXPECT_EQ(prefix.ReadFile(kIni),
            std::string("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\x7C\x01\r\0\n\0", 22));
  EXPECT_EQ(IniRead(kIni, "A", "K", ""), "ż");
}

TEST_F(IniFileTest, BareNameMeansTheWindowsFolder) {
  ASSERT_TRUE(IniWrite("tvktest.ini", "S", "k", "v"));
  const std::string windows = SpecialFolder(kCsidlWindows).value();
  EXPECT_EQ(prefix.ReadFile(windows + "\\tvktest.ini"), "[S]\r\nk=v\r\n");
  EXPECT_EQ(IniRead("TVKTEST.INI", "s", "K", ""), "v");
}

TEST_F(IniFileTest, RefusedWritesLeaveTheFile) {
  prefix.WriteFile(kIni, "[S]\r\nk=1\r\n");
  const struct {
    const char* what;
    const char* path;
    const char* value;
    std::uint32_t error;
    bool readOnly;
  } cases[] = {
      {"line break in the value", kIni, "a\r\n[X]", kIniErrorInvalidParameter, false},
      {"missing folder", "C:\\Missing\\tvk.ini", "2", kErrorPathNotFound, false},
      {"empty path", "", "2", kErrorAccessDenied, false},
      {"read-only file", kIni, "2", kErrorAccessDenied, true},
  };
  for (const auto& c : cases) {
    // Set anew for each row, so that the read-only state never carries over into another case.
    ASSERT_TRUE(SetFileAttributes(kIni, c.readOnly ? kAttrReadOnly : kAttrNormal));
    // Clears the code left by the previous row, which could otherwise satisfy the check below.
    SetLastError(0);
    EXPECT_FALSE(IniWrite(c.path, "S", "k", c.value)) << c.what;
    EXPECT_EQ(LastError(), c.error) << c.what;
    EXPECT_EQ(prefix.ReadFile(kIni), "[S]\r\nk=1\r\n") << c.what;
  }
  EXPECT_FALSE(PathExists("C:\\Missing"));
}

TEST_F(IniFileTest, DiskFullLeavesTheOldFile) {
  prefix.WriteFile(kIni, "[S]\r\nk=1\r\n");
  tvk::testing::Faults(prefix.machine()).SetWriteBudget(4);
  EXPECT_FALSE(IniWrite(kIni, "S", "k", "a much longer value than before"));
  // Read before the budget is lifted, so no later call can replace the code.
  EXPECT_EQ(LastError(), kErrorDiskFull);
  tvk::testing::Faults(prefix.machine()).SetWriteBudget(std::nullopt);
  EXPECT_EQ(prefix.ReadFile(kIni), "[S]\r\nk=1\r\n");
}

TEST_F(IniFileTest, OrThrowRaisesTheCode) {
  try {
    IniWriteOrThrow("C:\\Missing\\tvk.ini", "S", "k", "v");
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrorPathNotFound);
    // The error box shows it: the program's own Polish words and the
    // system's Polish reason.
    EXPECT_STREQ(e.what(), "Nie można zapisać pliku \"C:\\Missing\\tvk.ini\". Nie można odnaleźć określonej ścieżki.");
  }
}

// A settings file made under a umask without write bits is not read-only:
// the next write of the same file succeeds.
TEST_F(IniFileTest, AFileMadeUnderAnyUmaskCanBeWrittenAgain) {
  const mode_t mask = umask(0222);
  // The results are kept and checked after the mask is restored, since the umask belongs to the
  // whole process.
  const bool first = IniWrite(kIni, "Tervo_K", "Ver", "17");
  const bool second = IniWrite(kIni, "Tervo_K", "Firma", "Biuro");
  umask(mask);
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(prefix.ReadFile(kIni), "[Tervo_K]\r\nVer=17\r\nFirma=Biuro\r\n");
  EXPECT_EQ(GetFileAttributes(kIni) & kAttrReadOnly, 0u);
}

}  // namespace
}  // namespace tvk::platform
