// The undoing of an installation from its record: each recorded change,
// in reverse order, becomes one item with what the installation left and
// what was there before it.
#pragma once

#include <vector>

#include "lifecycle/record.h"
#include "uninstall/undo.h"

namespace tvk {

struct RecordUndo {
  std::vector<UndoItem> items;     // in the order to undo them
  std::vector<LeftEntry> unknown;  // changes whose earlier state was not taken
};

RecordUndo PlanRecordUndo(const lifecycle::InstallationRecord& record);

// Removes the record of `name` (the last step of an uninstall that undid
// everything or left it as it was): one unlink, and the folder synced, so
// that after a crash the record is either whole or gone. The records'
// folder goes too when it is left empty. RecordError when it cannot.
void RemoveRecord(platform::Machine& machine, std::string_view name);

}  // namespace tvk
