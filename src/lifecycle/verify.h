// The check of an installation against its record (/VERIFY): what the
// installation put on the machine is still there as it put it. It reads
// only; it writes nothing at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lifecycle/record.h"

namespace tvk::lifecycle {

// One thing that differs from the record.
struct Difference {
  // "file", "value", "shortcut", "uninstallEntry", "key", "folder"
  std::string what;
  // The file or folder (Windows path, else host path), the key
  // ("HKLM\\path"), the value ("HKLM\\path" and its name in quotes), the
  // uninstall entry (its name, or its value as a value is named).
  std::string item;
  std::string reason;  // "missing", "changed"
  bool operator==(const Difference&) const = default;
};

// Each installed file present with its content's digest, each value still
// holding what was written last, each key and folder created still there,
// the shortcut and the uninstall entry present; in the record's order.
std::vector<Difference> CompareWithRecord(platform::Machine& machine, const InstallationRecord& record);

// How many threads read and hash the installed files: one per core that
// nothing else is running on (`runnable` counts the tasks ready to run on
// the machine now, this one included), at least one and at most four. A
// machine busy with other work gets no more threads than it has room for.
unsigned CheckThreads(unsigned cores, unsigned runnable);

// An installation made before records were kept: the uninstall entry of
// `name` and the files its Uninstall.dat lists (the folder named by the
// entry's UninstallString) are present.
std::vector<Difference> CompareLegacy(platform::Machine& machine, std::string_view name);

// The line that names one difference (Polish).
std::string DifferenceLine(const Difference& difference);

// The uninstall entry key of an installation (below HKLM).
std::string UninstallEntryKey(std::string_view name);

}  // namespace tvk::lifecycle
