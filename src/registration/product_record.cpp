// The product's registry record (read back by the next installer run and
// by the product) and its settings file "tvk.ini" in the product folder.
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/formats/ini.h"
#include "registration/registration.h"
#include "resources/strings/registration.h"
#include "support/helpers.h"
#include "support/product.h"

namespace tvk {
namespace {

constexpr std::string_view kRecordKey = "Software\\Velmark\\tvk17";
constexpr std::string_view kIniSection = "Tervo_K";

// Numbers are plain decimals from 0, without padding: 0 gives "isDel0", 12 gives "isDel12".
std::string IsDelName(int n) { return "isDel" + std::to_string(n); }

}  // namespace

void WriteProductRecord(std::string_view productFolder, std::string_view owner) {
  const std::string folder(productFolder);
  const std::string dir = RegReadString(HKEY_LOCAL_MACHINE, kRecordKey, "Dir");
  if (dir.empty()) {
    RegWriteString(HKEY_LOCAL_MACHINE, kRecordKey, "Dir", folder);
  } else {
    // "Dir", then "isDel0", "isDel1", ... up to the first empty number.
    std::vector<std::string> recorded = {dir};
    int free = 0;
    // An empty read ends the search, so `free` stops at the lowest unused number and values beyond
    // a gap are not seen.
    for (;; ++free) {
      std::string value = RegReadString(HKEY_LOCAL_MACHINE, kRecordKey, IsDelName(free));
      if (value.empty()) break;
      recorded.push_back(std::move(value));
    }
    // The folders are compared as text, without regard to case: a different spelling of the same
    // path, such as an added trailing backslash, counts as a new folder.
    bool known = false;
    for (const std::string& r : recorded) known = known || platform::SameTextNoCase(r, folder);
    // With "Dir" = C:\A and "isDel0" = C:\B, the loop leaves `free` at 1, so a new folder C:\C
    // goes to "isDel1" and "Dir" keeps C:\A.
    RegWriteString(HKEY_LOCAL_MACHINE, kRecordKey, known ? std::string("Dir") : IsDelName(free),
                   folder);
  }
  RegWriteString(HKEY_LOCAL_MACHINE, kRecordKey, "Ver", ProductRelease);
  RegWriteString(HKEY_LOCAL_MACHINE, kRecordKey, text::kOwnerValueName, owner);
}

void WriteSettingsIni(const InstallPlan& plan, const RunFolders& folders) {
  const std::string path = JoinPath(folders.product, "tvk.ini");
  // Keys are written one by one: if a write throws, those before it have been handled and those
  // after it are skipped.
  auto put = [&path](std::string_view key, std::string_view value) {
    platform::IniWriteOrThrow(path, kIniSection, key, value);
  };
  put("AcadPath", StoredFolder(plan.cadFolder));
  put("AcadLocale", plan.cadLocale);
  put("Platform", "x64");
  put("CurrVer", ProductRelease);
  // The release supplies the key name as well as the value; without an entry, no line is written.
  if (const auto entry = plan.release.SettingsEntry(plan.toolkit)) put(entry->first, entry->second);
  put("Data", folders.data);
  put("Common", folders.common);
}

}  // namespace tvk
