// The product's file set for the chosen environment and release: the
// target folders, the progress maximum, the folders, archives and single
// files of the medium, and the removal of obsolete LISP modules.
#pragma once

#include <string_view>

#include "install/installation.h"

namespace tvk {

// Installs the file set; true when every target folder exists and every
// required folder and archive was installed. An abort request ends the set
// with false during the required steps; during the further steps it only
// cuts their folder copies short (named in the run's `cutShort`) and the
// set still gives true. Its progress goes to the run's receiver, and on
// every way out (an escaping error too) the end of the file set is reported.
bool InstallFileSet(Installation& run);

// Whether a conditional step installs `source` (a medium folder) into
// `target`: always for a first installation or when "copy all again" is
// checked, else when the source's content version is unknown (0) or newer
// than the target's.
bool ShouldInstall(Installation& run, std::string_view source, std::string_view target);

// The integer in the folder's "Version17.inf"; 0 when the file is missing or
// holds anything but exactly one decimal integer.
int ReadVersionInf(std::string_view folder);

// Deletes the obsolete LISP modules from the product folder itself.
void RemoveOldLspFiles(Installation& run);

}  // namespace tvk
