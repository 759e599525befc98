// Choices of the command line applied to the wizard window: started with an
// environment and /RELEASE (without /SILENT or /VERYSILENT), the window
// opens on the release page with that release chosen.
#pragma once

#include <string>

namespace tvk::app {

// Arranges, before the application object exists, that the wizard window
// passes the environment page and clicks the release button once it has
// been shown (and its own first-show step has run).
void PreselectReleaseWhenShown(std::string release);

}  // namespace tvk::app
