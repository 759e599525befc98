/*
 * Reads owner and version of earlier installations from the registry into the installer state.
 * DiscoverInstalledProduct replaces the owner only when it finds one, so ReadDefaultOwner has to
 * run before it; run afterwards, it would overwrite the recorded owner.
 */
#include "discovery/product.h"

#include "platform/text/codepage.h"
#include "platform/prefix/machine.h"
#include "support/helpers.h"

namespace tvk {
namespace {

constexpr std::string_view kProductArea = "Software\\Velmark";
constexpr std::string_view kUserInfoKey = "\\Software\\Microsoft\\MS Setup (ACME)\\User info";

}  // namespace

void ReadDefaultOwner(InstallerState& st) {
  st.SetOwner(RegReadString(HKEY_CURRENT_USER, kUserInfoKey, "DefCompany"));
}

void ReadProductRecord(InstallerState& st, std::string_view name) {
  const std::string key = std::string(kProductArea) + "\\" + std::string(name);
  st.sIstFirma = RegReadString(HKEY_LOCAL_MACHINE, key, "Firma");
  st.sIstVer = RegReadString(HKEY_LOCAL_MACHINE, key, "Ver");
}

bool DiscoverInstalledProduct(InstallerState& st) {
  st.sIstVer.clear();
  st.sIstFirma.clear();
  auto area = platform::Machine::Current().registry().OpenReadOnly(HKEY_LOCAL_MACHINE, kProductArea);
  // If the area does not open, Names keeps its earlier content and the loop runs over that.
  if (area) st.Names = area.key->SubKeyNames();

  bool version17 = false;
  for (const std::string& name : st.Names) {
    if (platform::SameTextNoCase(name, "Tvk16")) ReadProductRecord(st, name);
    if (platform::SameTextNoCase(name, "Tvk15")) ReadProductRecord(st, name);
    // Other names only fill a gap, while Tvk15 and Tvk16 overwrite: for "Abc", "Tvk15", "Tvk16"
    // the record of Tvk16 remains, being read last.
    if (st.sIstFirma.empty()) ReadProductRecord(st, name);
    if (platform::SameTextNoCase(name, "Tvk17")) version17 = true;
  }
  if (!st.sIstFirma.empty()) st.SetOwner(st.sIstFirma);
  return version17;
}

}  // namespace tvk
