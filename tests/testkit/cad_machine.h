// A throwaway machine with CAD registrations and an installation medium,
// used by the discovery, wizard and window tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "testkit/temp_prefix.h"

namespace tvk::testing {

inline constexpr std::string_view kTestAppData = "C:\\users\\tester\\AppData\\Roaming";
inline constexpr std::string_view kTestProfile = "C:\\users\\tester";
inline constexpr std::string_view kGstar2024Folder = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024";

class CadMachine {
 public:
  CadMachine() {
    prefix_.machine().OverrideEnv("APPDATA", std::string(kTestAppData));
    prefix_.machine().OverrideEnv("USERPROFILE", std::string(kTestProfile));
    // The user's folders exist, as they do on a machine where a CAD runs.
    EXPECT_TRUE(platform::CreateDirectoryTree(std::string(kTestAppData)));
  }

  platform::Machine& machine() { return prefix_.machine(); }
  TempPrefix& prefix() { return prefix_; }

  void Key(platform::RegRoot root, std::string_view key) {
    ASSERT_TRUE(machine().registry().OpenOrCreate(root, key)) << key;
  }
  void Set(platform::RegRoot root, std::string_view key, std::string_view name,
           std::string_view value) {
    auto opened = machine().registry().OpenOrCreate(root, key);
    ASSERT_TRUE(opened) << key;
    opened.key->WriteString(name, value);
  }

  // The medium's folder as a Windows path, with a trailing backslash.
  std::string MediumDir() const {
    return platform::WindowsPath(medium_.path()).value() + "\\";
  }
  const std::filesystem::path& MediumHost() const { return medium_.path(); }
  void MediumFolder(std::string_view relative) const {
    std::filesystem::create_directories(medium_.path() / std::string(relative));
  }
  void MediumFile(std::string_view relative, std::string_view bytes = "%PDF-1.4\n") const {
    prefix_.WriteFile(MediumDir() + std::string(relative), bytes);
  }
  // A CAD folder in the prefix holding its main program file.
  void CadProgram(std::string_view folder, std::string_view exe) const {
    prefix_.WriteFile(std::string(folder) + "\\" + std::string(exe), "MZ");
  }

  // GstarCAD 2024 registered for the machine and the current user, with one
  // profile, its program in kGstar2024Folder and its folders on the medium.
  void InstallGstar2024() {
    const std::string key = "Software\\Gstarsoft\\GstarCAD\\R24";
    Set(platform::RegRoot::LocalMachine, key, "CURVER", "pl-PL");
    Set(platform::RegRoot::CurrentUser, key, "CURVER", "pl-PL");
    Set(platform::RegRoot::CurrentUser, key + "\\pl-PL", "LOCATION", kGstar2024Folder);
    const std::string profile = key + "\\pl-PL\\Profiles\\Default";
    Set(platform::RegRoot::CurrentUser, profile + "\\General", "TemplatePath",
        "%APPDATA%\\Gstarsoft\\GstarCAD\\R24\\pl-PL\\Template");
    Set(platform::RegRoot::CurrentUser, profile + "\\General Configuration", "MenuFile",
        "%APPDATA%\\Gstarsoft\\GstarCAD\\R24\\pl-PL\\Support\\gcad.cuix");
    CadProgram(kGstar2024Folder, "gcad.exe");
    MediumFolder("x64/_acxG24");
    MediumFolder("x64/_dllG20");
  }

 private:
  TempPrefix prefix_;
  TempDir medium_;
};

}  // namespace tvk::testing
