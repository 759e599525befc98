// The product's file set for the chosen environment and release: the
// target folders, the progress maximum, the folders, archives and single
// files of the medium, and the removal of obsolete LISP modules.
#pragma once

#include <string_view>

#include "support/session.h"

namespace tvk {

// Installs the file set; true when every target folder exists and every
// required folder and archive was installed. An abort request ends the set
// with false during the required steps; during the further steps it only
// cuts their folder copies short (named in the state's `cutShort`) and the
// set still gives true. Its progress goes to the session's receiver, and on
// every way out (an escaping error too) the end of the file set is reported.
bool InstallFileSet(Session& s);

// Whether a conditional step installs `source` (a medium folder) into
// `target`: always for a first installation or when "copy all again" is
// checked, else when the source's content version is unknown (0) or newer
// than the target's.
bool ShouldInstall(Session& s, std::string_view source, std::string_view target);

// The integer in the folder's "Version17.inf"; 0 when the file is missing or
// holds anything but exactly one decimal integer.
int ReadVersionInf(std::string_view folder);

// Deletes the obsolete LISP modules from the product folder itself.
void RemoveOldLspFiles(Session& s);

}  // namespace tvk
