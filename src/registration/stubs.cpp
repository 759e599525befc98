// Placeholders until the registration steps land; each is removed in the
// commit that adds the real function.
#include "registration/registration.h"

namespace tvk {
bool PrepareUserFolders(Session&) { return true; }
bool WriteUserSettings(Session&) { return true; }
bool EnsureFolder(Session&, std::string_view) { return true; }
}  // namespace tvk
