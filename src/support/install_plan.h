// What the wizard's pages have decided, for the work modules to carry out:
// the chosen release, the product's target folder and the choices of the
// ready and add-on pages. The pages fill it in as the user passes them; the
// installation run reads it and nothing else of the pages.
#pragma once

#include <string>

#include "support/release.h"

namespace tvk {

struct InstallPlan {
  Release release;
  // The product folder the run installs into, as the folder page shows it
  // (no trailing backslash).
  std::string targetFolder;
  bool toolkit = false;       // AutoCAD LT: the add-on CADSTA Max ("rbToolkit")
  bool extender = false;      // AutoCAD LT: the add-on LT-Extender ("rbExtender")
  bool vozeRureru = false;    // the RizA demo "cbVozeRureru"
  bool rad2Evo = false;       // the RizA demo "cbRad2Evo"
  bool dudodiz = false;       // "cbDudodiz"
  bool reinstallAll = false;  // "cbPonownie": copy every file again
};

}  // namespace tvk
