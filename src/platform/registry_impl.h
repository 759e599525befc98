// Inside of Registry: the loaded hives of one prefix and the rules for
// changing them (rights, immediate atomic save, roll-back on failure).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/faults.h"
#include "platform/hive.h"
#include "platform/registry.h"

namespace tvk::platform {

struct Registry::Impl {
  std::string prefixDir;
  std::shared_ptr<FaultModel> faults;
  std::optional<hive::Hive> hives[2];
  // The piece of hive text being saved; its memory serves every save.
  std::string saveBuffer;

  static std::size_t Index(RegRoot root) { return root == RegRoot::LocalMachine ? 0 : 1; }
  FaultModel& Faults() { return *faults; }
  std::string HivePath(RegRoot root) const;

  // The hive, loaded on first use. RegistryError when it cannot be read or
  // does not parse; such a hive stays unloaded and is never written.
  hive::Hive& Load(RegRoot root);
  // The key at a canonical path, or nullptr.
  hive::Key* Find(RegRoot root, const std::string& canonical);
  bool HiveWritable(RegRoot root);
  // Whether a key may be changed now: hive writable and no fault on the key.
  bool KeyWritable(RegRoot root, const std::string& canonical);

  // Saves the hive after `change` made a change in memory. When saving
  // fails, `undo` puts memory back as it was and RegistryError is raised.
  void Commit(RegRoot root, const std::function<void()>& undo);
};

}  // namespace tvk::platform
