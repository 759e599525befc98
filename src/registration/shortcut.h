// The desktop shortcut's name: also the uninstall entry's key name and its
// "DisplayName", so every environment and release gets its own.
#pragma once

#include <string>

namespace tvk {

std::string ShortcutName(int environment, int tag);

}  // namespace tvk
