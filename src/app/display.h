// Whether a window can be opened: an X11 or Wayland display is named, or Qt
// is told which platform to use (such as "offscreen").
#pragma once

namespace tvk::app {

bool DisplayAvailable();

}  // namespace tvk::app
