// The product's entry in the Windows list of installed programs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>


namespace tvk {

// One field per value the entry can carry, named like the value. An empty
// text and -1 mean "not given"; a new record gives nothing.
struct TDodajUsunInfo {
  std::string DisplayName, DisplayIcon, DisplayVersion, Contact, Publisher, Comments,
      URLUpdateInfo, URLInfoAbout, InstallLocation, InstallSource, ProductID, UninstallString,
      UninstallPath, ModifyPath, Readme, HelpLink, HelpTelephone, RegCompany, RegOwner, LogFile;
  std::int32_t VersionMajor = -1, VersionMinor = -1, NoRemove = -1, NoRepair = -1, Language = -1;
};

// Creates the entry `name` below HKLM "...\CurrentVersion\Uninstall" and
// writes the given values (DisplayName and UninstallString first). False
// when that key is missing or the entry exists already (it is left as it
// is). Raises platform::RegistryError with the program's text when the
// entry cannot be created or DisplayName or UninstallString is empty.
bool WriteUninstallInfo(std::string_view name, const TDodajUsunInfo& info);

// The installer's own entry: DisplayName = name, the product's uninstaller
// in `productFolder` (trailing backslash), the release and the publisher.
void AddUninstallEntry(std::string_view name, std::string_view productFolder);

}  // namespace tvk
