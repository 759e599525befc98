// Placeholders until the registration steps land; each is removed in the
// commit that adds the real function.
#include "registration/registration.h"

namespace tvk {
void WriteProductRecord(Session&) {}
void WriteSettingsIni(Session&, int, bool) {}
bool PrepareUserFolders(Session&) { return true; }
bool WriteUserSettings(Session&) { return true; }
bool EnsureFolder(Session&, std::string_view) { return true; }
void CreateDesktopShortcut(Session&, int, int) {}
void InstallRizADemos(Session&, bool, bool) {}
}  // namespace tvk
