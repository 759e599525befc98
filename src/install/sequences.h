// The installation sequence of each environment: the file set, then the
// CAD integration steps. Each returns true when its file set succeeded.
#pragma once

#include "support/session.h"

namespace tvk {

bool InstallForAutoCAD(Session& s);
// AutoCAD LT has no loader file and no profile settings: its sequence
// installs the file set only.
bool InstallForAutoCADLT(Session& s);
bool InstallForBricsCAD(Session& s);
bool InstallForGstarCAD(Session& s);

}  // namespace tvk
