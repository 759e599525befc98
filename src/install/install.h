// The installation run started by Next on the ready page.
#pragma once

#include "platform/install_lock.h"
#include "support/session.h"

namespace tvk {

// Prepares the folders and the installation log, offers to keep an existing
// installation, installs the file set of the chosen environment, wires the
// CAD in, records the installation and shows the finish page (or ends the
// installer after a failure message).
void RunInstallation(Session& s);

// Shows the ready page "3" again with both navigation pairs, as after a
// cancelled run.
void BackToReadyPage(Session& s);

// Takes the machine's installation lock for the run about to start, so
// that only one installation runs on a prefix at a time. While another
// installation holds it, a box names that installation and waits until it
// ends. True once the lock is held (or the prefix offers no lock file to
// take, a prefix that cannot be written); false when the user gave up
// waiting: the ready page is then shown again and nothing has been written.
bool TakeInstallationLock(Session& s, platform::InstallLock& lock);

}  // namespace tvk
