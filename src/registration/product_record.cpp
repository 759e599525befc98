// The product's registry record (read back by the next installer run and
// by the product) and its settings file "tvk.ini" in the product folder.
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/formats/ini.h"
#include "registration/registration.h"
#include "resources/strings/registration.h"
#include "support/helpers.h"

namespace tvk {
namespace {

constexpr std::string_view kRecordKey = "Software\\Velmark\\tvk17";
constexpr std::string_view kIniSection = "Tervo_K";

std::string IsDelName(int n) { return "isDel" + std::to_string(n); }

}  // namespace

void WriteProductRecord(Session& s) {
  const std::string& folder = s.st.sProductDir;
  const std::string dir = RegReadString(HKEY_LOCAL_MACHINE, kRecordKey, "Dir");
  if (dir.empty()) {
    RegWriteString(HKEY_LOCAL_MACHINE, kRecordKey, "Dir", folder);
  } else {
    // "Dir", then "isDel0", "isDel1", ... up to the first empty number.
    std::vector<std::string> recorded = {dir};
    int free = 0;
    for (;; ++free) {
      std::string value = RegReadString(HKEY_LOCAL_MACHINE, kRecordKey, IsDelName(free));
      if (value.empty()) break;
      recorded.push_back(std::move(value));
    }
    bool known = false;
    for (const std::string& r : recorded) known = known || platform::SameTextNoCase(r, folder);
    RegWriteString(HKEY_LOCAL_MACHINE, kRecordKey, known ? std::string("Dir") : IsDelName(free),
                   folder);
  }
  RegWriteString(HKEY_LOCAL_MACHINE, kRecordKey, "Ver", ProductRelease);
  RegWriteString(HKEY_LOCAL_MACHINE, kRecordKey, text::kOwnerValueName, s.st.sOwner);
}

void WriteSettingsIni(Session& s, const Release& release, bool toolkit) {
  const InstallerState& st = s.st;
  const std::string path = JoinPath(st.sProductDir, "tvk.ini");
  auto put = [&path](std::string_view key, std::string_view value) {
    platform::IniWriteOrThrow(path, kIniSection, key, value);
  };
  put("AcadPath", st.sCadDir);
  put("AcadLocale", st.sAcadLocale);
  put("Platform", "x64");
  put("CurrVer", ProductRelease);
  if (const auto entry = release.SettingsEntry(toolkit)) put(entry->first, entry->second);
  put("Data", st.sDataDir);
  put("Common", st.sCommonDir);
}

}  // namespace tvk
