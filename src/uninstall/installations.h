// The release an installation's name belongs to.
#pragma once

#include <optional>
#include <string_view>

#include "support/release.h"

namespace tvk {

// The product's vendor key below HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kVendorKey = "Software\\Velmark";
inline constexpr std::string_view kUninstallEntriesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The release whose uninstall entry (and desktop shortcut) has the name
// `name`, without regard to case, when one of the CAD programs has it.
std::optional<Release> ReleaseOfEntry(std::string_view name);

}  // namespace tvk
