// Where the file set of the chosen environment and release comes from on
// the installation medium: release folder name, library folder, menu
// subfolder, compiled-LISP (FAS) folder; and the obsolete LISP modules that
// an installation removes from the product folder.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "support/state.h"

namespace tvk {

// The release folder's name inside the medium's "x64" ("_acx15",
// "_acxG24", ...); empty when the environment and Tag have none.
std::string ReleaseName(const InstallerState& st);
// The library folder holding "_dll.zxt", relative to the medium
// ("x64\_dllA", "x86\_dllG", ...).
std::string LibraryFolder(const InstallerState& st);
// The environment's menu subfolder inside the medium's "_mnu"; empty when
// it has none.
std::string MenuSubfolder(const InstallerState& st);
// The FAS folder of the medium; `extender` is whether the AutoCAD LT
// add-on LT-Extender was chosen.
std::string FasFolder(const InstallerState& st, bool extender);

// Obsolete LISP modules (without ".lsp"), in the order they are deleted.
extern const std::array<std::string_view, 102> OldLspNames;

}  // namespace tvk
