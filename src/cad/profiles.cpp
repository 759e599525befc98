// The CAD profile settings of the current user: the product folder on the
// support path, the workspace, and for GstarCAD loading LISP in every
// drawing. All values are in HKEY_CURRENT_USER below the CAD's own keys.
#include <string>
#include <vector>

#include "cad/cad.h"
#include "platform/text/codepage.h"
#include "platform/prefix/machine.h"
#include "resources/strings/cad.h"
#include "support/helpers.h"
#include "support/product.h"
#include "support/text_format.h"
#include "support/cad_program.h"

namespace tvk {
namespace {

// The product folder as the profile values hold it: without the trailing
// backslash that the run's product folder carries.
std::string ProductFolderForProfile(std::string_view productFolder) {
  std::string folder(productFolder);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

// Sub-key names of an HKCU key that can be opened for reading.
std::optional<std::vector<std::string>> ProfileNames(const std::string& key) {
  platform::RegOpenResult opened =
      platform::Machine::Current().registry().OpenReadOnly(RegRoot::CurrentUser, key);
  if (!opened) return std::nullopt;
  return opened.key->SubKeyNames();
}

// A key text that names no real key: empty (the root) or with an empty
// component, as a missing profile or product key leaves it
// ("...\\Profiles\\\\General").
bool IsEmptyKey(std::string_view key) {
  const std::size_t start = key.find_first_not_of('\\');
  return start == std::string_view::npos || key.find("\\\\", start) != std::string_view::npos;
}

}  // namespace

void AddAcadSupportPath(RunContext& ctx, std::string_view productKey, std::string_view productFolder) {
  // Without the product key or a current profile the values would land in
  // a key of no profile (or the root of HKEY_CURRENT_USER): skipped.
  if (IsEmptyKey(productKey)) {
    ctx.Note(FormatText(text::kLogNoAcadProfile, {productKey}));
    return;
  }
  const std::string profiles = std::string(productKey) + "\\Profiles";
  const std::string profile = RegReadString(HKEY_CURRENT_USER, profiles, "");
  if (IsEmptyKey(profile)) {
    ctx.Note(FormatText(text::kLogNoAcadProfile, {profiles}));
    return;
  }
  const std::string general = profiles + "\\" + profile + "\\General";
  const std::string list = RegReadString(HKEY_CURRENT_USER, general, "ACAD");
  const std::string folder = ProductFolderForProfile(productFolder);
  if (platform::AsciiUpper(list).find(platform::AsciiUpper(folder)) != std::string::npos) return;
  RegWriteString(HKEY_CURRENT_USER, general, "ACAD", folder + ";" + list);
}

void SetAcadWorkspace(RunContext& ctx, const Release& release, std::string_view profileGeneralKey) {
  if (!release.Has(kSetsWorkspace)) return;
  if (IsEmptyKey(profileGeneralKey)) {
    ctx.Note(FormatText(text::kLogNoAcadProfile, {profileGeneralKey}));
    return;
  }
  RegWriteString(HKEY_CURRENT_USER, std::string(profileGeneralKey), "WSCURRENT", text::kAcadWorkspace);
}

std::string SetGstarProfile(const Release& release) {
  const std::string base = release.KeyPath(true);
  bool polish = true;
  std::string set = base + "\\pl-pl\\Profiles";
  std::optional<std::vector<std::string>> names = ProfileNames(set);
  if (!names) {
    polish = false;
    set = base + "\\en-WW\\Profiles";
    names = ProfileNames(set);
  }
  if (!names || names->empty()) return std::string();
  // The profile named after version 15 of the product, else the first one
  // the registry lists (alphabetically). Every name is compared, so the
  // profile is found whatever order the names come in.
  std::string chosen = names->front();
  for (const std::string& name : *names) {
    if (platform::SameTextNoCase(name, "Tervo_K V15")) {
      chosen = name;
      break;
    }
  }
  const std::string key = set + "\\" + chosen;
  RegWriteString(HKEY_CURRENT_USER, key, "WorkspaceNameAtProfileSave",
                 polish ? text::kGstarWorkspacePolish : text::kGstarWorkspaceEnglish);
  RegWriteInteger(HKEY_CURRENT_USER, key + "\\Config", "ACADLSPASDOC", 1);
  return key;
}

void AddGstarSupportPath(RunContext& ctx, std::string_view profileKey, std::string_view productFolder) {
  if (profileKey.empty()) {
    ctx.Note(text::kLogNoGstarProfile);
    return;
  }
  const std::string general = std::string(profileKey) + "\\General";
  const std::string list = RegReadString(HKEY_CURRENT_USER, general, "GCAD");
  if (list.find(ProductFolderName) != std::string::npos) return;
  RegWriteString(HKEY_CURRENT_USER, general, "GCAD", ProductFolderForProfile(productFolder) + ";" + list);
}

}  // namespace tvk
