/*
 * Finds a release by building the shortcut name of each table row and comparing it with the given
 * name; the first match wins.
 */
#include "uninstall/installations.h"

#include "platform/text/codepage.h"
#include "support/cad_program.h"

namespace tvk {

std::optional<Release> ReleaseOfEntry(std::string_view name) {
  for (const CadProgram& program : CadPrograms()) {
    for (const ReleaseRow& row : program.releases) {
      const Release release{&program, row.tag};
      if (platform::SameTextNoCase(release.ShortcutName(), name)) return release;
    }
  }
  return std::nullopt;
}

}  // namespace tvk
