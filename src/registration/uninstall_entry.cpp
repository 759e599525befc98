/*
 * Writes one entry of the installed-programs list to the registry of the current machine.
 * AddUninstallEntry builds a record for the installer's own product and hands it to
 * WriteUninstallInfo, which can store any such record. That function first makes sure the entry
 * would be a new one, then writes the two required texts, and last runs through two tables for the
 * optional values. Fields still at their "not given" mark leave no value behind in the registry.
 */
#include "registration/uninstall_entry.h"

#include <utility>

#include "platform/prefix/machine.h"
#include "resources/strings/registration.h"
#include "support/product.h"

namespace tvk {
namespace {

constexpr std::string_view kUninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

}  // namespace

bool WriteUninstallInfo(std::string_view name, const TDodajUsunInfo& info) {
  platform::Registry& reg = platform::Machine::Current().registry();
  const auto root = platform::RegRoot::LocalMachine;
  if (!reg.KeyExists(root, kUninstallKey)) return false;
  const std::string entry = std::string(kUninstallKey) + "\\" + std::string(name);
  // An entry that is already there is never merged with or overwritten, so a second call with the
  // same name returns false and changes nothing.
  if (reg.KeyExists(root, entry)) return false;
  platform::RegOpenResult opened = reg.OpenOrCreate(root, entry);
  if (!opened) throw platform::RegistryError(std::string(text::kUninstallKeyFailed));
  platform::RegKey& key = *opened.key;
  if (info.DisplayName.empty()) throw platform::RegistryError(std::string(text::kUninstallNoDisplayName));
  key.WriteString("DisplayName", info.DisplayName);
  if (info.UninstallString.empty()) {
    throw platform::RegistryError(std::string(text::kUninstallNoUninstallString));
  }
  key.WriteString("UninstallString", info.UninstallString);
  // The rows point into `info` rather than copying its texts. A new optional text field needs a
  // row here, or it is silently left out.
  const std::pair<std::string_view, const std::string*> texts[] = {
      {"DisplayIcon", &info.DisplayIcon},         {"DisplayVersion", &info.DisplayVersion},
      {"Contact", &info.Contact},                 {"Publisher", &info.Publisher},
      {"Comments", &info.Comments},               {"URLUpdateInfo", &info.URLUpdateInfo},
      {"URLInfoAbout", &info.URLInfoAbout},       {"InstallLocation", &info.InstallLocation},
      {"InstallSource", &info.InstallSource},     {"ProductID", &info.ProductID},
      {"UninstallPath", &info.UninstallPath},     {"ModifyPath", &info.ModifyPath},
      {"Readme", &info.Readme},                   {"HelpLink", &info.HelpLink},
      {"HelpTelephone", &info.HelpTelephone},     {"RegCompany", &info.RegCompany},
      {"RegOwner", &info.RegOwner},               {"LogFile", &info.LogFile},
  };
  for (const auto& [valueName, value] : texts) {
    if (!value->empty()) key.WriteString(valueName, *value);
  }
  const std::pair<std::string_view, std::int32_t> numbers[] = {
      {"VersionMajor", info.VersionMajor}, {"VersionMinor", info.VersionMinor},
      {"NoRemove", info.NoRemove},         {"NoRepair", info.NoRepair},
      {"Language", info.Language},
  };
  for (const auto& [valueName, value] : numbers) {
    // Zero is a given value: NoRemove = 0 is written as DWORD 0, and only -1 is skipped.
    if (value != -1) key.WriteDword(valueName, static_cast<std::uint32_t>(value));
  }
  return true;
}

void AddUninstallEntry(std::string_view name, std::string_view productFolder) {
  TDodajUsunInfo info;
  info.DisplayName = std::string(name);
  // The file name is appended without a separator, so "C:\App\" gives "C:\App\Uninstall.exe".
  info.UninstallString = std::string(productFolder) + "Uninstall.exe";
  info.DisplayVersion = std::string(ProductRelease);
  info.Publisher = "Velmark";
  WriteUninstallInfo(name, info);
}

}  // namespace tvk
