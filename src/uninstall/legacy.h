// The undoing of an installation known only from its uninstall entry and
// its "Uninstall.dat" (one made before installations left a record): the
// files and the shortcut the log lists, the settings files, the folders
// left empty, the uninstall entry and the product's registry record. What
// the installation changed in the CAD program (profile values, loader
// lines) is not known and is listed as not undone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uninstall/undo.h"

namespace tvk {

struct LegacyUndo {
  std::string productFolder;      // from the uninstall entry; "" when it names none
  std::vector<UndoItem> items;    // in the order to undo them
  std::vector<LeftEntry> unknown;  // what cannot be undone: not recorded
};

// The plan for the entry `name`, among the product's `installed`
// installations (the others share the settings and the product record).
LegacyUndo PlanLegacyUndo(std::string_view name, const std::vector<std::string>& installed);

}  // namespace tvk
