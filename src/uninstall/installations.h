// The installations on the machine that an uninstall can name: each is
// known by the name of its uninstall entry below
// HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/release.h"

namespace tvk {

inline constexpr std::string_view kUninstallEntriesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The names of the product's uninstall entries, in the registry's order.
std::vector<std::string> InstalledEntryNames();

// The release an entry name belongs to (its desktop shortcut's name), when
// one of the CAD programs has it.
std::optional<Release> ReleaseOfEntry(std::string_view name);

// Which installation an uninstall acts on.
struct InstallationChoice {
  std::string name;                     // chosen; empty when none
  std::vector<std::string> candidates;  // several and none chosen: all of them
};

// `given` (/UNINSTALL=NAME, compared without regard to case), else the
// installation of `release` when given, else the one installation there
// is. None found: an empty name and no candidates.
InstallationChoice ChooseInstallation(const std::vector<std::string>& installed,
                                      const std::optional<std::string>& given,
                                      const std::optional<Release>& release);

}  // namespace tvk
