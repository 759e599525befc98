// The installation run started by Next on the ready page.
#pragma once

#include "support/session.h"

namespace tvk {

// Prepares the folders and the installation log, offers to keep an existing
// installation, installs the file set of the chosen environment, wires the
// CAD in, records the installation and shows the finish page (or ends the
// installer after a failure message).
void RunInstallation(Session& s);

}  // namespace tvk
