// /VERIFY[=NAME]: the front end that checks an installation against its
// record, without a window. It writes nothing on the machine prefix (not
// even the installation lock: it only asks whether the lock is held); it
// prints one line per difference, writes /LOG and /REPORT, and ends with
// 0 (whole), 6 (something differs), 7 (no such installation), 3 (an
// installation or uninstall runs on the prefix) or 1 (a bad command line,
// several installations and no name, a prefix or record that cannot be
// used).
#pragma once

#include "shell/unattended.h"

namespace tvk {

int RunVerify(const UnattendedRun& run);

}  // namespace tvk
