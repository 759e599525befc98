// Where the chosen CAD is installed and where its current profile keeps its
// support files and drawing templates. The registry roots differ per
// product: AutoCAD takes the product sub-key from the current user and the
// folder from the machine; BricsCAD reads both from the machine; GstarCAD
// takes CURVER from the machine and the folder from the current user.
#pragma once

#include <string>
#include <string_view>

#include "support/state.h"

namespace tvk {

// The CAD folder of Srodowisko and the chosen release's Tag, with a trailing
// backslash, or empty when not found. `productKey` receives the product's
// registry key; for AutoCAD sAcadProductKey is set when a product sub-key
// was found.
std::string FindCadFolder(InstallerState& st, std::string& productKey);

// Sets sAcadLocale, sSupportDir, sTemplateDir and, for AutoCAD and AutoCAD
// LT, sProfileGeneralKey from the profile of `productKey` (may be empty, then
// only the folder-based fallbacks apply). Reads sCadDir.
void DiscoverProfilePaths(InstallerState& st, std::string_view productKey);

}  // namespace tvk
