// Placeholder until the installation run lands; removed in the commit that
// adds the real function.
#include "install/install.h"

namespace tvk {
void RunInstallation(Session&) {}
}  // namespace tvk
