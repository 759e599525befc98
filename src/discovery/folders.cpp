/*
 * Looks up the chosen CAD's folder and its profile's support and template folders in the registry.
 * FindCadFolder and DiscoverProfilePaths each pick a product-specific helper by the lookup kind of
 * the chosen release's program. The first hands out a product key in the form the matching profile
 * helper expects. sCadDir must be filled before the second runs, because the AutoCAD and BricsCAD
 * fallbacks are built from it.
 */
#include "discovery/folders.h"

#include "discovery/envlist.h"
#include "platform/text/codepage.h"
#include "platform/prefix/machine.h"
#include "support/helpers.h"
#include "support/cad_program.h"

namespace tvk {
namespace {

// The first `count` characters of a UTF-8 text.
std::string FirstChars(std::string_view text, std::size_t count) {
  // Each pass takes one lead byte and its continuation bytes (10xxxxxx), so the cut never splits a
  // character: "aé" is 3 bytes, and a count of 2 keeps all 3.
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

std::string FindAcadFolder(InstallerState& st, const Release& release, std::string& productKey) {
  if (release.Row() == nullptr) return {};
  const std::string releaseKey = release.KeyPath(false);
  std::string product;
  std::string_view locationName;
  // The flag decides both where the product sub-key comes from and which value names the folder,
  // so product and locationName must be set together.
  if (!release.Has(kCurVerProduct)) {
    product = FirstSubKey(HKEY_CURRENT_USER, releaseKey);
    locationName = "AcadLocation";
  } else {
    product = RegReadString(HKEY_CURRENT_USER, releaseKey, "CurVer");
    locationName = "Location";
  }
  // Without a product the caller still gets the release key, while sAcadProductKey keeps its
  // previous value.
  if (product.empty()) {
    productKey = releaseKey;
    return {};
  }
  productKey = releaseKey + "\\" + product;
  st.sAcadProductKey = productKey;
  return RegReadString(HKEY_LOCAL_MACHINE, productKey, locationName);
}

std::string FindBricsFolder(const Release& release, std::string& productKey) {
  if (release.Row() == nullptr) return {};
  const std::string versionKey = release.KeyPath(false);
  // An empty CURVER leaves productKey ending in a backslash.
  productKey = versionKey + "\\" + RegReadString(HKEY_LOCAL_MACHINE, versionKey, "CURVER");
  return RegReadString(HKEY_LOCAL_MACHINE, productKey, "InstallDir");
}

std::string FindGstarFolder(const Release& release, std::string& productKey) {
  if (release.Row() == nullptr) return {};
  // productKey keeps its trailing backslash and does not include CURVER. GstarProfile reads CURVER
  // again, from the current user, and appends it itself.
  productKey = release.KeyPath(true) + "\\";
  const std::string curver = RegReadString(HKEY_LOCAL_MACHINE, productKey, "CURVER");
  return RegReadString(HKEY_CURRENT_USER, productKey + curver, "LOCATION");
}

// The folder part of a file path: the text before its last backslash, the
// drive root with its backslash, or empty without backslash or drive.
std::string FolderOf(const std::string& path) {
  const std::size_t last = path.find_last_of("\\:");
  if (last == std::string::npos) return {};
  std::size_t length = last + 1;
  // The backslash is dropped unless it follows a drive colon or another backslash: "C:\a\b.cui"
  // gives "C:\a", but "C:\b.cui" gives "C:\", since "C:" alone would mean the drive's current
  // folder.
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
  // 10 is the length of "plotstyles". The position comes from the lowered copy, so lowering must
  // not change the byte count.
  out.replace(at, 10, "Support");
  return out;
}

void AcadProfile(InstallerState& st, std::string_view productKey) {
  const std::string key(productKey);
  const std::string roamable = RegReadString(HKEY_CURRENT_USER, key, "RoamableRootFolder");
  // RoamableRootFolder has to end in a backslash, because "Support" is appended directly.
  st.sSupportDir = roamable.empty() ? StoredFolder(st.sCadDir) + "\\Support" : roamable + "Support";
  // The marker is only a substring test, so an item with %LOCALAPPDATA% matches too and is
  // expanded by its own name.
  ExpandListEnvVar(st.sSupportDir, "APPDATA");
  // Replaces the preset "enu" even when LangAbbrev is empty.
  st.sAcadLocale = FirstChars(RegReadString(HKEY_LOCAL_MACHINE, key, "LangAbbrev"), 10);
  const std::string profile = RegReadString(HKEY_CURRENT_USER, key + "\\Profiles", "");
  // Must be set before TemplatePath is read through it. An empty profile name leaves
  // "\Profiles\\General", a form SetAcadWorkspace refuses.
  st.sProfileGeneralKey = key + "\\Profiles\\" + profile + "\\General";
  st.sTemplateDir = RegReadString(HKEY_CURRENT_USER, st.sProfileGeneralKey, "TemplatePath");
  ExpandListEnvVar(st.sTemplateDir, "APPDATA");
}

void BricsProfile(InstallerState& st, const Release& release, std::string_view productKey) {
  if (release.Row() == nullptr) return;
  const std::string key(productKey);
  const std::string profile = release.Has(kCurrentProfile)
      ? RegReadString(HKEY_CURRENT_USER, key + "\\Profiles", "CurProfile")
      : std::string("Default");
  const std::string config = key + "\\Profiles\\" + profile + "\\Config";
  // The support folder is derived as a sibling of the plot styles: "C:\X\PlotStyles" becomes
  // "C:\X\Support". An empty PlotStylePath leaves it empty, as only the template folder has a
  // fallback.
  st.sSupportDir = PlotStylesToSupport(RegReadString(HKEY_CURRENT_USER, config, "PlotStylePath"));
  st.sTemplateDir = RegReadString(HKEY_CURRENT_USER, config, "TemplatePath");
  if (st.sTemplateDir.empty()) st.sTemplateDir = StoredFolder(st.sCadDir) + "\\UserDataCache\\Templates";
  ExpandListEnvVar(st.sSupportDir, "APPDATA");
  ExpandListEnvVar(st.sTemplateDir, "USERPROFILE");
}

void GstarProfile(InstallerState& st, const Release& release, std::string_view productKey) {
  if (release.Row() == nullptr) return;
  const std::string key(productKey);
  std::string language = RegReadString(HKEY_CURRENT_USER, key, "CURVER");
  if (language.empty()) language = "pl-pl";
  const std::string profiles = key + "\\" + language + "\\Profiles";
  const std::string first = FirstSubKey(HKEY_CURRENT_USER, profiles);
  // Both folders stay empty here, as DiscoverProfilePaths cleared them.
  if (first.empty()) return;
  const std::string profile = profiles + "\\" + first;
  st.sTemplateDir = RegReadString(HKEY_CURRENT_USER, profile + "\\General", "TemplatePath");
  ExpandListEnvVar(st.sTemplateDir, "APPDATA");
  std::string menu = RegReadString(HKEY_CURRENT_USER, profile + "\\General Configuration", "MenuFile");
  // Expansion comes before FolderOf because it also reduces a list to one item; FolderOf would cut
  // only at the last separator of the whole text.
  ExpandListEnvVar(menu, "APPDATA");
  st.sSupportDir = FolderOf(menu);
  // Takes effect only if the APPDATA pass left a percent sign, as with "%USERPROFILE%\T".
  ExpandListEnvVar(st.sTemplateDir, "USERPROFILE");
}

}  // namespace

std::string FindCadFolder(InstallerState& st, std::string& productKey) {
  // Cleared first, so the Browse case and a release without a row return an empty key.
  productKey.clear();
  const Release release = ChosenRelease(st);
  std::string folder;
  switch (release.program ? release.program->folderLookup : FolderLookup::Browse) {
    case FolderLookup::Acad: folder = FindAcadFolder(st, release, productKey); break;
    case FolderLookup::Brics: folder = FindBricsFolder(release, productKey); break;
    case FolderLookup::Gstar: folder = FindGstarFolder(release, productKey); break;
    case FolderLookup::Browse: break;  // the user browses for the folder
  }
  if (!folder.empty()) folder = PlainFolder(folder);
  return folder;
}

void DiscoverProfilePaths(InstallerState& st, std::string_view productKey) {
  // Resets what an earlier choice of CAD left behind. The BricsCAD and GstarCAD helpers do not set
  // the locale, so "enu" stands for them; sProfileGeneralKey is not reset.
  st.sAcadLocale = "enu";
  st.sSupportDir.clear();
  st.sTemplateDir.clear();
  const Release release = ChosenRelease(st);
  switch (release.program ? release.program->profileLookup : ProfileLookup::None) {
    case ProfileLookup::Acad: AcadProfile(st, productKey); break;
    case ProfileLookup::Brics: BricsProfile(st, release, productKey); break;
    case ProfileLookup::Gstar: GstarProfile(st, release, productKey); break;
    case ProfileLookup::None: break;
  }
}

}  // namespace tvk
