// The exit code of the wizard window, by the same table as an unattended
// run, so that a script that starts the wizard for a user can tell what
// happened.
#pragma once

#include "shell/tfmain.h"

namespace tvk {

// The exit code for the installer ending now, from where the wizard is:
// 0 on the finish page; 5 when the run stopped on the abort request, or
// reached the finish page after the request cut further copies short; 4 when
// the run failed (an error escaped it, also when an abort was asked for
// afterwards) or ended while it was under way; 3 on a page that could
// not go on (missing write access, the newer-version warning, no release of
// the environment found, the CAD program not in the folder); otherwise 2,
// the user closed before the installation started.
int WizardExitCode(TfMain& main);

}  // namespace tvk
