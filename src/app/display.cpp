/*
 * Checks three environment variables in turn; one that is set but empty counts as missing, and no
 * display is contacted.
 */
#include "app/display.h"

#include <cstdlib>
#include <initializer_list>

namespace tvk::app {

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace tvk::app
