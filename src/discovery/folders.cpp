#include "discovery/folders.h"

#include "discovery/envlist.h"
#include "platform/codepage.h"
#include "platform/machine.h"
#include "support/helpers.h"

namespace tvk {
namespace {

constexpr std::string_view kAcadReleaseKey = "\\Software\\Autodesk\\AutoCAD\\R";
constexpr std::string_view kBricsVersionKey = "\\SOFTWARE\\Bricsys\\Bricscad\\V";
constexpr std::string_view kGstarReleaseKey = "Software\\Gstarsoft\\GstarCAD\\R";

// The first `count` characters of a UTF-8 text.
std::string FirstChars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < text.size() && chars < count; ++chars) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

// The name of the first sub-key, empty when the key does not open or has none.
std::string FirstSubKey(platform::RegRoot root, std::string_view key) {
  auto opened = platform::Machine::Current().registry().OpenReadOnly(root, key);
  if (!opened) return {};
  const std::vector<std::string> names = opened.key->SubKeyNames();
  return names.empty() ? std::string() : names.front();
}

std::string FindAcadFolder(InstallerState& st, std::string& productKey) {
  const int tag = st.AcadTag;
  if (tag < 1 || tag > 21) return {};
  const std::string releaseKey = std::string(kAcadReleaseKey) + std::string(AcadReleaseOf(tag));
  std::string product;
  std::string_view locationName;
  if (tag <= 9) {
    product = FirstSubKey(HKEY_CURRENT_USER, releaseKey);
    locationName = "AcadLocation";
  } else {
    product = RegReadString(HKEY_CURRENT_USER, releaseKey, "CurVer");
    locationName = "Location";
  }
  if (product.empty()) {
    productKey = releaseKey;
    return {};
  }
  productKey = releaseKey + "\\" + product;
  st.sAcadProductKey = productKey;
  return RegReadString(HKEY_LOCAL_MACHINE, productKey, locationName);
}

std::string FindBricsFolder(const InstallerState& st, std::string& productKey) {
  if (st.BricsTag < 4 || st.BricsTag > 16) return {};
  const std::string versionKey =
      std::string(kBricsVersionKey) + std::to_string(BricsVersion(st.BricsTag)) + "x64";
  productKey = versionKey + "\\" + RegReadString(HKEY_LOCAL_MACHINE, versionKey, "CURVER");
  return RegReadString(HKEY_LOCAL_MACHINE, productKey, "InstallDir");
}

std::string FindGstarFolder(const InstallerState& st, std::string& productKey) {
  if (st.GstarTag < 4 || st.GstarTag > 15) return {};
  productKey = std::string(kGstarReleaseKey) + std::string(GstarReleaseOf(st.GstarTag)) + "\\";
  const std::string curver = RegReadString(HKEY_LOCAL_MACHINE, productKey, "CURVER");
  return RegReadString(HKEY_CURRENT_USER, productKey + curver, "LOCATION");
}

// The folder part of a file path: the text before its last backslash, the
// drive root with its backslash, or empty without backslash or drive.
std::string FolderOf(const std::string& path) {
  const std::size_t last = path.find_last_of("\\:");
  if (last == std::string::npos) return {};
  std::size_t length = last + 1;
  if (last > 0 && path[last] == '\\' && path[last - 1] != '\\' && path[last - 1] != ':') {
    length = last;
  }
  return path.substr(0, length);
}

// Replaces the first "plotstyles", found ignoring case, by "Support".
std::string PlotStylesToSupport(const std::string& path) {
  const std::size_t at = platform::AsciiLower(path).find("plotstyles");
  if (at == std::string::npos) return path;
  std::string out = path;
  out.replace(at, 10, "Support");
  return out;
}

void AcadProfile(InstallerState& st, std::string_view productKey) {
  const std::string key(productKey);
  const std::string roamable = RegReadString(HKEY_CURRENT_USER, key, "RoamableRootFolder");
  st.sSupportDir = roamable.empty() ? st.sCadDir + "\\Support" : roamable + "Support";
  ExpandListEnvVar(st.sSupportDir, "APPDATA");
  st.sAcadLocale = FirstChars(RegReadString(HKEY_LOCAL_MACHINE, key, "LangAbbrev"), 10);
  const std::string profile = RegReadString(HKEY_CURRENT_USER, key + "\\Profiles", "");
  st.sProfileGeneralKey = key + "\\Profiles\\" + profile + "\\General";
  st.sTemplateDir = RegReadString(HKEY_CURRENT_USER, st.sProfileGeneralKey, "TemplatePath");
  ExpandListEnvVar(st.sTemplateDir, "APPDATA");
}

void BricsProfile(InstallerState& st, std::string_view productKey) {
  if (st.BricsTag < 4 || st.BricsTag > 16) return;
  const std::string key(productKey);
  const std::string profile = st.BricsTag >= 8
      ? RegReadString(HKEY_CURRENT_USER, key + "\\Profiles", "CurProfile")
      : std::string("Default");
  const std::string config = key + "\\Profiles\\" + profile + "\\Config";
  st.sSupportDir = PlotStylesToSupport(RegReadString(HKEY_CURRENT_USER, config, "PlotStylePath"));
  st.sTemplateDir = RegReadString(HKEY_CURRENT_USER, config, "TemplatePath");
  if (st.sTemplateDir.empty()) st.sTemplateDir = st.sCadDir + "\\UserDataCache\\Templates";
  ExpandListEnvVar(st.sSupportDir, "APPDATA");
  ExpandListEnvVar(st.sTemplateDir, "USERPROFILE");
}

void GstarProfile(InstallerState& st, std::string_view productKey) {
  if (st.GstarTag < 4 || st.GstarTag > 15) return;
  const std::string key(productKey);
  std::string language = RegReadString(HKEY_CURRENT_USER, key, "CURVER");
  if (language.empty()) language = "pl-pl";
  const std::string profiles = key + "\\" + language + "\\Profiles";
  const std::string first = FirstSubKey(HKEY_CURRENT_USER, profiles);
  if (first.empty()) return;
  const std::string profile = profiles + "\\" + first;
  st.sTemplateDir = RegReadString(HKEY_CURRENT_USER, profile + "\\General", "TemplatePath");
  ExpandListEnvVar(st.sTemplateDir, "APPDATA");
  std::string menu = RegReadString(HKEY_CURRENT_USER, profile + "\\General Configuration", "MenuFile");
  ExpandListEnvVar(menu, "APPDATA");
  st.sSupportDir = FolderOf(menu);
  ExpandListEnvVar(st.sTemplateDir, "USERPROFILE");
}

}  // namespace

std::string FindCadFolder(InstallerState& st, std::string& productKey) {
  productKey.clear();
  std::string folder;
  switch (st.Srodowisko) {
    case kAutoCAD: folder = FindAcadFolder(st, productKey); break;
    case kBricsCAD: folder = FindBricsFolder(st, productKey); break;
    case kGstarCAD: folder = FindGstarFolder(st, productKey); break;
    default: break;  // AutoCAD LT and ZwCAD: the user browses for the folder
  }
  if (!folder.empty()) folder = JoinPath(folder, "");
  return folder;
}

void DiscoverProfilePaths(InstallerState& st, std::string_view productKey) {
  st.sAcadLocale = "enu";
  st.sSupportDir.clear();
  st.sTemplateDir.clear();
  switch (st.Srodowisko) {
    case kAutoCAD:
    case kAutoCADLT: AcadProfile(st, productKey); break;
    case kBricsCAD: BricsProfile(st, productKey); break;
    case kGstarCAD: GstarProfile(st, productKey); break;
    default: break;
  }
}

}  // namespace tvk
