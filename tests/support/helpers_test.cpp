// Registry, path and folder helpers on a throwaway machine.
#include "support/helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "platform/prefix/environment.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "platform/prefix/template.h"
#include "resources/strings/common.h"
#include "testkit/temp_prefix.h"
#include "testkit/faults.h"
#include "testkit/hive_values.h"

namespace tvk {
namespace {
namespace fs = std::filesystem;
using platform::RegType;

// Runs the helpers against a registry and file tree that last for one test. Registry tests seed
// keys directly through the platform registry, set faults or variables on the same machine, then
// call a helper, which is given only a root and a path and so works on the machine that TempPrefix
// put in place. Path and text helpers need no machine and run from tables of inputs and results.
// The folder test creates its own prefix before it touches any file.
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// GoogleTest builds a new fixture for each test, so keys seeded in one are not there in the next.
class RegistryHelpersTest : public ::testing::Test {
 protected:
  tvk::testing::TempPrefix prefix_;
  platform::Registry& reg() { return prefix_.machine().registry(); }
  // Creates the key when it is missing and expects that to succeed, so seed a key before setting a
  // fault on it.
  platform::RegKey Key(RegRoot root, const char* path) { return *reg().OpenOrCreate(root, path).key; }
  // Takes a plain function pointer, so only lambdas without captures fit. A call that does not
  // throw gives a marker text, which fails the comparison with the expected message.
  std::string Message(void (*f)()) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no error>";
  }
};

TEST_F(RegistryHelpersTest, ReadStringGivesEmptyForMissingKeysAndValues) {
  platform::RegKey key = Key(HKEY_CURRENT_USER, "Software\\Velmark\\tvk17");
  // The empty name addresses the key's default value.
  key.WriteString("", "domyslna");
  key.WriteString("Wersja", "17.25.04.2");
  tvk::testing::WriteExpandString(reg(), HKEY_CURRENT_USER, "Software\\Velmark\\tvk17", "Folder", "%APPDATA%\\Velmark");
  key.WriteDword("Licznik", 3);
  struct Case {
    const char* key;
    const char* name;
    const char* want;
  };
  // Key and value names match without regard to case, and a leading backslash on the path is
  // optional. A missing key and a missing value look alike to the caller: both give an empty
  // string.
  const Case cases[] = {
      {"Software\\Velmark\\tvk17", "Wersja", "17.25.04.2"},
      {"\\SOFTWARE\\velmark\\TVK17", "wersja", "17.25.04.2"},
      {"Software\\Velmark\\tvk17", "", "domyslna"},
      {"Software\\Velmark\\tvk17", "Folder", "%APPDATA%\\Velmark"},  // not expanded
      {"Software\\Velmark\\tvk17", "Brak", ""},
      {"Software\\Velmark\\brak", "Wersja", ""},
      {"\\Software\\Nikt", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, c.key, c.name), c.want) << c.key;
  // A value that exists with a non-string type raises an error instead of passing for a missing
  // one.
  EXPECT_THROW(RegReadString(HKEY_CURRENT_USER, "Software\\Velmark\\tvk17", "Licznik"), platform::RegistryError);
}

TEST_F(RegistryHelpersTest, ReadStringRaisesAccessErrorOnlyForAnUnreadableExistingKey) {
  Key(HKEY_LOCAL_MACHINE, "Software\\Zamkniety").WriteString("a", "b");
  tvk::testing::Faults(prefix_.machine()).SetKeyFault(HKEY_LOCAL_MACHINE, "Software\\Zamkniety", tvk::testing::KeyFault::Unreadable);
  // This key is never created: the fault must not turn a missing key into an access error, so the
  // last read still gives an empty string.
  tvk::testing::Faults(prefix_.machine()).SetKeyFault(HKEY_LOCAL_MACHINE, "Software\\NieMa", tvk::testing::KeyFault::Unreadable);
  EXPECT_EQ(Message([] { RegReadString(HKEY_LOCAL_MACHINE, "\\Software\\Zamkniety", "a"); }),
            text::kRegistryAccessDenied);
  EXPECT_THROW(RegReadString(HKEY_LOCAL_MACHINE, "Software\\Zamkniety", "a"), RegistryAccessError);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\NieMa", "a"), "");
}

TEST_F(RegistryHelpersTest, WritesCreateKeysAndReplaceValues) {
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, "\\Software\\Velmark\\tvk17\\Nowy", "Owner", "Łukasz"));
  ASSERT_TRUE(RegWriteInteger(HKEY_CURRENT_USER, "Software\\Velmark\\tvk17\\Nowy", "Liczba", -2));
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Velmark\\tvk17\\Nowy", "Owner"), "Łukasz");
  platform::RegKey key = Key(HKEY_CURRENT_USER, "Software\\Velmark\\tvk17\\Nowy");
  // The DWORD keeps the bits of the signed number: -2 is stored as 2^32 - 2, which is 0xFFFFFFFE.
  EXPECT_EQ(key.ReadDword("Liczba"), 0xFFFFFFFEu);
  // A value of another type is replaced whatever it was.
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, "Software\\Velmark\\tvk17\\Nowy", "Liczba", "7"));
  EXPECT_EQ(key.ValueType("Liczba"), RegType::Sz);
  ASSERT_TRUE(RegWriteInteger(HKEY_CURRENT_USER, "Software\\Velmark\\tvk17\\Nowy", "Owner", 5));
  EXPECT_EQ(key.ValueType("Owner"), RegType::Dword);
}

TEST_F(RegistryHelpersTest, WritesReportKeysThatCannotBeOpened) {
  tvk::testing::FaultModel& faults = tvk::testing::Faults(prefix_.machine());
  faults.SetHiveReadOnly(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(RegWriteString(HKEY_LOCAL_MACHINE, "Software\\Velmark", "a", "b"));
  EXPECT_FALSE(RegWriteInteger(HKEY_LOCAL_MACHINE, "Software\\Velmark", "a", 1));
  // The fault is lifted first, then the check shows that the refused writes left no key behind.
  faults.SetHiveReadOnly(HKEY_LOCAL_MACHINE, false);
  EXPECT_FALSE(reg().KeyExists(HKEY_LOCAL_MACHINE, "Software\\Velmark"));
  Key(HKEY_CURRENT_USER, "Software\\Tylko").WriteString("a", "stare");
  faults.SetKeyFault(HKEY_CURRENT_USER, "Software\\Tylko", tvk::testing::KeyFault::ReadOnly);
  // A read-only key refuses both a new subkey and a new value, and its old value survives.
  EXPECT_FALSE(RegWriteString(HKEY_CURRENT_USER, "Software\\Tylko\\Pod", "a", "b"));
  EXPECT_FALSE(RegWriteString(HKEY_CURRENT_USER, "Software\\Tylko", "a", "nowe"));
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "Software\\Tylko", "a"), "stare");
}

TEST_F(RegistryHelpersTest, ShellFolderPathAndResolveFolder) {
  const std::string user = platform::TemplateUserName();
  EXPECT_EQ(ShellFolderPath("Desktop"), "C:\\users\\" + user + "\\Desktop");
  EXPECT_EQ(ResolveFolder("AppData"), "C:\\users\\" + user + "\\AppData\\Roaming");  // the variable
  prefix_.machine().OverrideEnv("APPDATA", "D:\\Gdzie Indziej");
  EXPECT_EQ(ResolveFolder("AppData"), "D:\\Gdzie Indziej");
  prefix_.machine().OverrideEnv("APPDATA", "");  // set but empty: the shell folder
  Key(HKEY_CURRENT_USER, kShellFolders).WriteString("AppData", "C:\\Inny");
  EXPECT_EQ(ResolveFolder("AppData"), "C:\\Inny");
  // The override touched APPDATA alone; Desktop still comes from the shell folder key.
  EXPECT_EQ(ResolveFolder("Desktop"), "C:\\users\\" + user + "\\Desktop");

  Key(HKEY_CURRENT_USER, kShellFolders).DeleteValue("Desktop");
  EXPECT_EQ(Message([] { ResolveFolder("Desktop"); }), "\"Desktop\" item not found in registry");
  // An empty entry counts as missing and raises the same error as a deleted one.
  Key(HKEY_CURRENT_USER, kShellFolders).WriteString("Pusty", "");
  EXPECT_EQ(Message([] { ShellFolderPath("Pusty"); }), "\"Pusty\" item not found in registry");
  // Has to come last, since Key() would create the key again. With the whole key gone the message
  // names the path, with a leading backslash that the constant does not have.
  ASSERT_TRUE(reg().DeleteKeyTree(HKEY_CURRENT_USER, kShellFolders));
  EXPECT_EQ(Message([] { ShellFolderPath("Desktop"); }),
            "Folder key \"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\" not found");
}

TEST_F(RegistryHelpersTest, SpecialFolderPaths) {
  EXPECT_EQ(CommonAppDataFolder(), "C:\\ProgramData");
  EXPECT_EQ(CommonProgramFilesFolder(), "C:\\Program Files\\Common Files");
  EXPECT_EQ(SpecialFolderPath(platform::kCsidlSystem), "C:\\windows\\system32");
  // An id without a folder gives an empty string, not an exception.
  EXPECT_EQ(SpecialFolderPath(0x7777), "");
  // A path that does not fit the shell's 260-character buffer fails.
  Key(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion")
      .WriteString("CommonFilesDir", "C:\\" + std::string(257, 'x'));
  // "C:\" and 257 letters make 260 characters, leaving no room for the terminating null.
  EXPECT_EQ(CommonProgramFilesFolder(), "");
  Key(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion")
      .WriteString("CommonFilesDir", "C:\\" + std::string(256, 'x'));
  // 3 + 256 = 259 characters and the null fill the buffer exactly, so this is the longest path
  // that works.
  EXPECT_EQ(CommonProgramFilesFolder(), "C:\\" + std::string(256, 'x'));
}

TEST(PathHelpersTest, JoinPath) {
  // One backslash is added unless the folder already ends in one. An empty folder therefore gives
  // a path from the root, and an empty tail gives the folder with its backslash.
  const std::array<std::array<const char*, 3>, 5> cases = {{
      {"C:\\Folder", "plik.txt", "C:\\Folder\\plik.txt"},
      {"C:\\Folder\\", "plik.txt", "C:\\Folder\\plik.txt"},
      {"", "plik.txt", "\\plik.txt"},
      {"C:\\Folder", "", "C:\\Folder\\"},
      {"C:\\Folder\\", "", "C:\\Folder\\"},
  }};
  for (const auto& [folder, tail, want] : cases) EXPECT_EQ(JoinPath(folder, tail), want) << folder << "+" << tail;
}

// A folder travels plain and is stored with its backslash; both forms join
// a name exactly as the text they were made from.
TEST(PathHelpersTest, PlainAndStoredFolders) {
  struct Case {
    const char* text;
    const char* plain;
    const char* stored;
  };
  // PlainFolder drops a single closing backslash, except where the text could not be restored.
  // "Z:\" stays a root, and a doubled backslash stays whole, because StoredFolder would not add
  // the second one back. Empty text becomes "\", which keeps it apart from the empty string that
  // means no folder.
  const Case cases[] = {
      {"C:\\Folder", "C:\\Folder", "C:\\Folder\\"},
      {"C:\\Folder\\", "C:\\Folder", "C:\\Folder\\"},
      {"C:\\Folder\\\\", "C:\\Folder\\\\", "C:\\Folder\\\\"},
      {"Z:\\", "Z:\\", "Z:\\"},
      {"C:", "C:", "C:\\"},
      {"\\", "\\", "\\"},
      {"", "\\", "\\"},
      {"Folder\\", "Folder", "Folder\\"},
  };
  for (const Case& c : cases) {
    const std::string plain = PlainFolder(c.text);
    EXPECT_EQ(plain, c.plain) << c.text;
    EXPECT_EQ(StoredFolder(plain), c.stored) << c.text;
    EXPECT_EQ(StoredFolder(plain), JoinPath(c.text, "")) << c.text;
    EXPECT_EQ(JoinPath(plain, "plik.txt"), JoinPath(c.text, "plik.txt")) << c.text;
  }
  // No folder (none found or chosen) has no stored form either.
  EXPECT_EQ(StoredFolder(""), "");
}

TEST(TextHelpersTest, ParseIntOrZero) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  };
  const Case cases[] = {{"", true, 0},          {"3", true, 3},         {"3a", false, 0},
                        {"-12", true, -12},     {"+7", true, 7},        {"2147483647", true, 2147483647},
                        {"2147483648", false, 0}, {" 3", false, 0},     {"abc", false, 0},
                        {"-", false, 0},        {"+-1", false, 0}};
  for (const Case& c : cases) {
    // Starts at 99 to show that the helper writes the value even on failure, where it must be 0.
    // Empty text is a success with 0, while 2147483648, one above the 32-bit maximum, is refused.
    std::int32_t value = 99;
    EXPECT_EQ(ParseIntOrZero(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(TextHelpersTest, LeadingDigitsAndLastPos) {
  // The result is the first run of digits, even after other characters: "V17.2" gives "17", and
  // "a1b22c3" stops at "1".
  const std::pair<const char*, const char*> digits[] = {
      {"", ""}, {"abc", ""}, {"1725042", "1725042"}, {"V17.2", "17"}, {"a1b22c3", "1"}, {"17.25.04.2", "17"}};
  for (const auto& [text, want] : digits) EXPECT_EQ(LeadingDigits(text), want) << text;
  struct Case {
    const char* sub;
    const char* text;
    int want;
  };
  // Positions count from 1, and 0 means not found, which is also the answer for an empty search
  // text. In "abcab" the last "ab" starts at 4. Case matters.
  const Case cases[] = {{"\\", "C:\\Folder\\", 10}, {"ab", "abcab", 4}, {"ab", "abxyz", 1},
                        {"", "abc", 0},            {"abcd", "abc", 0}, {"x", "abc", 0},
                        {"a", "", 0},              {"AB", "abcab", 0}};
  for (const Case& c : cases) EXPECT_EQ(LastPos(c.sub, c.text), c.want) << c.sub << " in " << c.text;
}

TEST(TextHelpersTest, IsRealEntry) {
  EXPECT_FALSE(IsRealEntry("."));
  EXPECT_FALSE(IsRealEntry(".."));
  // Only the exact names "." and ".." are left out; longer names that begin with dots count, and
  // so does an empty one.
  for (const char* name : {"", "...", ".a", "a", "..a"}) EXPECT_TRUE(IsRealEntry(name)) << name;
}

TEST(FolderHelpersTest, CountFolderEntries) {
  tvk::testing::TempPrefix prefix;
  ASSERT_TRUE(platform::CreateDirectory("C:\\Pusty"));
  prefix.WriteFile("C:\\Pelny\\ukryty.txt", "x");
  ASSERT_TRUE(platform::SetFileAttributes("C:\\Pelny\\ukryty.txt", platform::kAttrHidden | platform::kAttrSystem));
  prefix.WriteFile("C:\\Pelny\\Pod\\wewnatrz.txt", "x");
  EXPECT_EQ(CountFolderEntries("C:\\Pusty"), 0);
  // A missing folder gives 0 just like an empty one, so the count does not tell whether the folder
  // exists.
  EXPECT_EQ(CountFolderEntries("C:\\Brak"), 0);
  // The hidden system file and the subfolder Pod make 2; the file inside Pod is not counted.
  EXPECT_EQ(CountFolderEntries("C:\\Pelny"), 2);
  EXPECT_EQ(CountFolderEntries("c:\\pelny\\"), 2);
  // A path to a file has no entries, even though the file exists.
  EXPECT_EQ(CountFolderEntries("C:\\Pelny\\ukryty.txt"), 0);
}

}  // namespace
}  // namespace tvk
