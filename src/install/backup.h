// Keeping an existing installation as a renamed copy before a run writes
// anything.
#pragma once

#include "install/installation.h"

namespace tvk {

// When the target folder exists, asks whether to keep a copy (the folder is
// renamed to its path followed by the shortest free run of "_"), overwrite
// it, or go back. False when the user goes back, and when the copy could
// not be made (after a message that says so and why); true otherwise.
bool BackupPreviousVersion(Installation& run);

}  // namespace tvk
