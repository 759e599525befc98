// The installation run started by Next on the ready page.
#pragma once

#include "platform/prefix/install_lock.h"
#include "support/session.h"

namespace tvk {

// Prepares the folders and the installation log, offers to keep an existing
// installation, installs the file set of the chosen environment, wires the
// CAD in and records the installation; ends with the Finished phase (or
// ends the installer after a failure message, or goes back with ReadyAgain
// when the question about an existing installation was cancelled). Every
// stretch of the run is reported to the session's progress receiver.
void RunInstallation(Session& s);

// Takes the machine's installation lock for the run about to start, so
// that only one installation runs on a prefix at a time. While another
// installation holds it, a box names that installation and waits until it
// ends. True once the lock is held (or the prefix offers no lock file to
// take, a prefix that cannot be written); false when the user gave up
// waiting: ReadyAgain is then reported and nothing has been written.
bool TakeInstallationLock(Session& s, platform::InstallLock& lock);

}  // namespace tvk
