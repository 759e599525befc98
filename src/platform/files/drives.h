// The drives of the machine, as GetLogicalDriveStrings lists them: one root
// ("C:\", "Z:\") per drive letter of the prefix whose link reaches a folder.
#pragma once

#include <string>
#include <vector>

namespace tvk::platform {

// The roots of the drives in letter order, each ending with a backslash.
std::vector<std::string> LogicalDrives();

}  // namespace tvk::platform
