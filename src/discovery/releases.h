// Which releases of each CAD environment are installed: the machine-wide
// release lists (read once at start-up), the release buttons of the version
// page and the test for the CAD's main program file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/cad_program.h"
#include "support/state.h"

namespace tvk {

// Fills the release list of every program with a machine root with the
// sub-key names of that machine-wide key (a key that does not open leaves
// its list as it was).
void ReadEnvironmentRoots(InstallerState& st);

// A release button of the version page and whether it may be chosen.
struct ReleaseButtonState {
  std::string name;
  bool enabled = false;
  bool operator==(const ReleaseButtonState&) const = default;
};

// The release buttons of `program` whose state the scan decides, in the
// order they are set: first those the program never offers (disabled),
// then each scanned release, enabled exactly when it was found. Buttons
// the form design fixes are not listed.
std::vector<ReleaseButtonState> ScanReleaseButtons(const InstallerState& st, const CadProgram& program);

// A release whose program registers itself per user (GstarCAD 2022 to
// 2025) is usable: its key is listed machine-wide, registered for the
// current user, and the medium carries its release folder and the
// program's shared library folder.
bool ReleaseAvailableForUser(const InstallerState& st, const Release& release);

// The chosen CAD's main program file exists in sCadDir.
bool CadExecutableExists(const InstallerState& st);

// Case-insensitive membership test of the release lists.
bool ListHolds(const std::vector<std::string>& list, std::string_view name);

}  // namespace tvk
