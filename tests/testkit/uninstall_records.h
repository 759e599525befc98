// Records of "Uninstall.dat" in test failure messages: {kind, path}
// instead of the bytes of the structure.
#pragma once

#include <ostream>

#include "support/uninstall_log.h"

namespace tvk {

inline void PrintTo(const UninstallRecord& r, std::ostream* os) { *os << "{" << r.kind << ", " << r.path << "}"; }

}  // namespace tvk
