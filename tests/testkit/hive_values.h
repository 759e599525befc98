// Values that the program itself never writes but finds on machines, put
// straight into a hive file as another program (Wine's regedit, a CAD's
// setup) leaves them.
#pragma once

#include <string_view>

#include "platform/registry/registry.h"

namespace tvk::testing {

// A REG_EXPAND_SZ value `name` of `key` (created when missing), written
// into the hive file of `root`; `registry` reads the file again at next use.
void WriteExpandString(platform::Registry& registry, platform::RegRoot root, std::string_view key,
                       std::string_view name, std::string_view value);

}  // namespace tvk::testing
