// Settings of the wizard: the CAD programs it offers, and what the
// product's vendor may change without a new build: the web address shown
// on the first page and the author credit of the DUDODIZ module. Defaults
// are built in; the host environment variables TVK_WEB_URL and TVK_AUTHOR
// override them when set and not empty.
#pragma once

#include <span>
#include <string>

#include "support/cad_program.h"

namespace tvk {

struct ShellSettings {
  std::string webUrl;
  std::string authorCredit;
  // The programs' descriptors, in the order of the environment buttons:
  // the pages, their buttons and handlers are built from them.
  std::span<const CadProgram> programs = CadPrograms();

  static ShellSettings Defaults();
  static ShellSettings FromEnvironment();
};

}  // namespace tvk
