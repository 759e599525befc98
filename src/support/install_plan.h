// Everything an installation run carries out, decided before it starts: the
// chosen release, the CAD folder and what was found in the CAD's profile,
// the product's target folder, the owner and the choices of the ready and
// add-on pages. The shell fills it in completely as the run starts; the run
// reads it and nothing else of the pages.
#pragma once

#include <string>

#include "support/release.h"

namespace tvk {

struct InstallPlan {
  Release release;
  // The installation medium. Folders travel plain (see PlainFolder);
  // the product's records store a folder with StoredFolder.
  std::string mediumFolder;
  // The CAD program's folder; the settings files store it with a trailing
  // backslash.
  std::string cadFolder;
  // The product folder the run installs into, as the folder page shows it
  // (no trailing backslash).
  std::string targetFolder;
  // The owner as the product's record stores it (ANSI-safe, at most 255
  // bytes of the code page).
  std::string owner;
  // What the CAD's profile gave: its product key, its current profile's
  // "General" key, its template and support folders and its locale (each
  // empty when not found).
  std::string cadProductKey;
  std::string cadProfileGeneralKey;
  std::string cadTemplateFolder;
  std::string cadSupportFolder;
  std::string cadLocale;
  // A version of the product is installed: a conditional file step then
  // copies only what is newer.
  bool productInstalled = false;
  // The last installation into the same target folder ended without
  // finishing (a killed installer left its description in the lock file).
  bool previousRunInterrupted = false;
  bool toolkit = false;       // AutoCAD LT: the add-on CADSTA Max ("rbToolkit")
  bool extender = false;      // AutoCAD LT: the add-on LT-Extender ("rbExtender")
  bool vozeRureru = false;    // the RizA demo "cbVozeRureru"
  bool rad2Evo = false;       // the RizA demo "cbRad2Evo"
  bool dudodiz = false;       // "cbDudodiz"
  bool reinstallAll = false;  // "cbPonownie": copy every file again

  // The target folder as the product's records store it, with a trailing
  // backslash: the installation log's first record, the product record,
  // the uninstall entry, the run's report.
  std::string ProductFolder() const;
};

// The folders an installation run derives from its plan and the machine.
// Only the product folder keeps the trailing backslash, as the product's
// records store it; the others have none.
struct RunFolders {
  std::string product;  // the target folder, trailing backslash
  std::string user;     // the per-user folder "...\Velmark\TervoK"
  std::string data;     // the shared data folder
  std::string common;   // the common-files folder
};

}  // namespace tvk
