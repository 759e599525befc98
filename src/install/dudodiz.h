// The optional DUDODIZ module, unpacked into the user's own data folder.
#pragma once

#include "install/installation.h"

namespace tvk {

// Installs "_dudodiz\Dudodiz.zip" of the medium into "Dudodiz" of the
// per-user folder. Failures show their messages; they never stop the run.
void InstallDudodiz(Installation& run);

}  // namespace tvk
