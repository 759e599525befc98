// Earlier installations of the product and the proposed owner name, read
// from the machine-wide product area "Software\Velmark" and the Windows
// registration data of the current user.
#pragma once

#include <string_view>

#include "support/state.h"

namespace tvk {

// sOwner := the first 255 characters of the current user's "DefCompany"
// (empty when the key or value is missing).
void ReadDefaultOwner(InstallerState& st);

// Fills Names with the sub-keys of HKLM "Software\Velmark", reads the record
// of "Tvk16"/"Tvk15" and of the first sub-key with an owner into sIstFirma
// and sIstVer, proposes that owner in sOwner. Returns whether a version 17
// installation ("Tvk17", any letter case) is recorded.
bool DiscoverInstalledProduct(InstallerState& st);

// sIstFirma and sIstVer := "Firma" and "Ver" of HKLM "Software\Velmark\<name>"
// (both overwritten, also with empty text).
void ReadProductRecord(InstallerState& st, std::string_view name);

}  // namespace tvk
