// The environment and special folders derived from the prefix's registry.
#include "platform/prefix/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/prefix/machine.h"
#include "platform/prefix/template.h"
#include "testkit/temp_prefix.h"
#include "testkit/hive_values.h"

namespace tvk::platform {
namespace {

// Reads variables and special folders through GetEnvVar, SpecialFolder and TempPath and compares
// them with paths expected from the prefix's template. A test changes the registry or the
// machine's overrides and then asks again, and the new answer must show at once. The functions are
// not handed a machine, so they depend on the fixture's prefix_ being alive. The host's own
// environment must not leak into the results.
class EnvironmentTest : public ::testing::Test {
 protected:
  tvk::testing::TempPrefix prefix_;
  const std::string user_ = TemplateUserName();
  std::string Profile(const std::string& tail = "") const {
    return "C:\\users\\" + user_ + (tail.empty() ? "" : "\\" + tail);
  }
  // Creates the key if it is missing and takes it without checking the status.
  RegKey Key(RegRoot root, const char* path) {
    return *prefix_.machine().registry().OpenOrCreate(root, path).key;
  }
};

TEST_F(EnvironmentTest, TemplateVariables) {
  const std::pair<const char*, std::string> cases[] = {
      {"APPDATA", Profile("AppData\\Roaming")},
      {"LOCALAPPDATA", Profile("AppData\\Local")},
      {"USERPROFILE", Profile()},
      {"TEMP", Profile("Temp")},
      {"TMP", Profile("Temp")},
      {"ProgramData", "C:\\ProgramData"},
      {"ALLUSERSPROFILE", "C:\\ProgramData"},
      {"PUBLIC", "C:\\users\\Public"},
      {"ProgramFiles", "C:\\Program Files"},
      {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
      {"ProgramW6432", "C:\\Program Files"},
      {"CommonProgramFiles", "C:\\Program Files\\Common Files"},
      {"CommonProgramFiles(x86)", "C:\\Program Files (x86)\\Common Files"},
      {"CommonProgramW6432", "C:\\Program Files\\Common Files"},
      {"SystemDrive", "C:"},
      {"SystemRoot", "C:\\windows"},
      {"windir", "C:\\windows"},
      {"ComSpec", "C:\\windows\\system32\\cmd.exe"},
      {"HOMEDRIVE", "C:"},
      {"HOMEPATH", "\\users\\" + user_},
      {"USERNAME", user_},
      {"OS", "Windows_NT"},
      {"PATH", "C:\\windows\\system32;C:\\windows;C:\\windows\\system32\\wbem;"
               "C:\\windows\\system32\\WindowsPowershell\\v1.0"},
  };
  // The names are looked up one at a time, and a variable that is missing fails its row, because
  // an empty optional never equals a string.
  for (const auto& [name, value] : cases) EXPECT_EQ(GetEnvVar(name), value) << name;
  EXPECT_EQ(GetEnvVar("COMPUTERNAME"), GetEnvVar("USERDOMAIN"));
}

TEST_F(EnvironmentTest, LookupIgnoresCaseAndHostVariablesStayOut) {
  EXPECT_EQ(GetEnvVar("AppData"), Profile("AppData\\Roaming"));
  EXPECT_EQ(GetEnvVar("programdata"), "C:\\ProgramData");
  ::setenv("TVK_HOST_ONLY", "host", 1);
  // Set in the test's own process, yet unknown to the prefix.
  EXPECT_EQ(GetEnvVar("TVK_HOST_ONLY"), std::nullopt);
  ::unsetenv("TVK_HOST_ONLY");
  EXPECT_EQ(GetEnvVar("HOME"), std::nullopt);
  EXPECT_EQ(GetEnvVar("PWD"), std::nullopt);
}

TEST_F(EnvironmentTest, OverridesWinAndCanHide) {
  // An override matches its variable without regard to case, so "AppData" replaces APPDATA. A
  // nullopt hides the variable instead of making it empty, and a name that the registry lacks is
  // added.
  prefix_.machine().OverrideEnv("AppData", "D:\\Inny");
  prefix_.machine().OverrideEnv("tmp", std::nullopt);
  prefix_.machine().OverrideEnv("TVK_EXTRA", "1");
  EXPECT_EQ(GetEnvVar("APPDATA"), "D:\\Inny");
  EXPECT_EQ(GetEnvVar("TMP"), std::nullopt);
  EXPECT_EQ(GetEnvVar("tvk_extra"), "1");
  EXPECT_EQ(TempPath(), Profile("Temp") + "\\");  // TMP hidden: TEMP
  prefix_.machine().OverrideEnv("TEMP", std::nullopt);
  EXPECT_EQ(TempPath(), Profile() + "\\");  // then USERPROFILE
}

TEST_F(EnvironmentTest, RegistrySourcesExpandAndCombine) {
  RegKey userEnv = Key(RegRoot::CurrentUser, "Environment");
  // Stored as REG_EXPAND_SZ, so the reference in it is replaced when the variable is read.
  tvk::testing::WriteExpandString(prefix_.machine().registry(), RegRoot::CurrentUser, "Environment", "MOJA",
                                  "%USERPROFILE%\\Moja");
  // PATH is combined rather than replaced: the user's folder is put after the machine's, with a
  // semicolon between them.
  userEnv.WriteString("PATH", "C:\\Narzedzia");
  userEnv.WriteString("DOSLOWNIE", "%USERPROFILE%");  // REG_SZ is not expanded
  EXPECT_EQ(GetEnvVar("MOJA"), Profile("Moja"));
  EXPECT_EQ(GetEnvVar("DOSLOWNIE"), "%USERPROFILE%");
  EXPECT_EQ(GetEnvVar("PATH"), "C:\\windows\\system32;C:\\windows;C:\\windows\\system32\\wbem;"
                               "C:\\windows\\system32\\WindowsPowershell\\v1.0;C:\\Narzedzia");
  // The volatile environment wins over HKCU\Environment.
  userEnv.WriteString("USERNAME", "ktos");
  EXPECT_EQ(GetEnvVar("USERNAME"), user_);
  // CommonProgramFiles follows this registry value, even when it changes after other variables
  // have been read.
  Key(RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion")
      .WriteString("CommonFilesDir", "E:\\Wspolne");
  EXPECT_EQ(GetEnvVar("CommonProgramFiles"), "E:\\Wspolne");
}

// A REG_EXPAND_SZ value is expanded where it is read: here a shell folder.
TEST_F(EnvironmentTest, ExpandsReferences) {
  const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  // In "%NIEMA%APPDATA%" the name NIEMA is unknown, so "%NIEMA" stays as text and its closing
  // percent sign opens the next reference, %APPDATA%. A lone percent sign and an empty pair stay
  // as they are.
  const std::pair<const char*, std::string> cases[] = {
      {"%APPDATA%\\Velmark", Profile("AppData\\Roaming\\Velmark")},
      {"%appdata%%TEMP%", Profile("AppData\\Roaming") + Profile("Temp")},
      {"%NIEMA%\\x", "%NIEMA%\\x"},
      {"%NIEMA%APPDATA%", "%NIEMA" + Profile("AppData\\Roaming")},
      {"100%", "100%"},
      {"%%", "%%"},
      {"bez zmian", "bez zmian"},
  };
  for (const auto& [text, want] : cases) {
    // Each round overwrites the same value, so the folder must be read from the registry again
    // every time.
    tvk::testing::WriteExpandString(prefix_.machine().registry(), RegRoot::CurrentUser, key, "Personal", text);
    EXPECT_EQ(SpecialFolder(kCsidlPersonal), want) << text;
  }
}

TEST_F(EnvironmentTest, SpecialFolders) {
  const std::pair<int, std::string> cases[] = {
      {kCsidlDesktop, Profile("Desktop")},
      {kCsidlPersonal, Profile("Documents")},
      {kCsidlAppData, Profile("AppData\\Roaming")},
      {kCsidlLocalAppData, Profile("AppData\\Local")},
      {kCsidlCommonAppData, "C:\\ProgramData"},
      {kCsidlCommonDesktop, "C:\\users\\Public\\Desktop"},
      {kCsidlWindows, "C:\\windows"},
      {kCsidlSystem, "C:\\windows\\system32"},
      {kCsidlProgramFiles, "C:\\Program Files"},
      {kCsidlProgramFilesCommon, "C:\\Program Files\\Common Files"},
  };
  for (const auto& [csidl, path] : cases) EXPECT_EQ(SpecialFolder(csidl), path) << csidl;
  // An unknown folder number gives no value rather than an empty path.
  EXPECT_EQ(SpecialFolder(0x7777), std::nullopt);
  EXPECT_EQ(SystemDirectory(), "C:\\windows\\system32");
  // TempPath ends in a backslash, although the TEMP variable it comes from does not.
  EXPECT_EQ(TempPath(), Profile("Temp") + "\\");
}

TEST_F(EnvironmentTest, SpecialFoldersFollowUserShellFolders) {
  const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  // The closing backslash written here is dropped from the result, so callers get the folder in
  // the same form as the others.
  tvk::testing::WriteExpandString(prefix_.machine().registry(), RegRoot::CurrentUser, key, "AppData", "%USERPROFILE%\\Inne\\");
  EXPECT_EQ(SpecialFolder(kCsidlAppData), Profile("Inne"));
  Key(RegRoot::CurrentUser, key).DeleteValue("AppData");  // falls back to Shell Folders
  EXPECT_EQ(SpecialFolder(kCsidlAppData), Profile("AppData\\Roaming"));
  // A folder common to all users is looked up under the local machine root, in a key of the same
  // path.
  tvk::testing::WriteExpandString(prefix_.machine().registry(), RegRoot::LocalMachine, key, "Common AppData", "%SystemDrive%\\Dane Wspolne");
  EXPECT_EQ(SpecialFolder(kCsidlCommonAppData), "C:\\Dane Wspolne");
}

}  // namespace
}  // namespace tvk::platform
