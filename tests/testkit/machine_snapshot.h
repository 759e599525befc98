// What a machine prefix holds, to compare it before and after: every file
// and folder of drive_c with its bytes, and both hives key by key and value
// by value as the registry reads them (type and stored bytes; the keys'
// times are not compared).
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace tvk::testing {

struct MachineSnapshot {
  // Path below drive_c ("folder/" for a folder) -> bytes.
  std::map<std::string, std::string> files;
  // "HKEY_...\key" -> "name=type:bytes" per value, in the registry's order.
  std::map<std::string, std::vector<std::string>> keys;
};

inline void SnapshotKey(platform::Registry& registry, platform::RegRoot root, const std::string& key,
                        MachineSnapshot& snapshot) {
  platform::RegOpenResult opened = registry.OpenReadOnly(root, key);
  if (!opened) return;
  std::vector<std::string>& values = snapshot.keys[std::string(platform::RootName(root)) + "\\" + key];
  for (const std::string& name : opened.key->ValueNames()) {
    const auto value = opened.key->ReadValue(name);
    values.push_back(name + "=" + std::to_string(static_cast<int>(value->type)) + ":" + value->data);
  }
  for (const std::string& sub : opened.key->SubKeyNames()) {
    SnapshotKey(registry, root, key.empty() ? sub : key + "\\" + sub, snapshot);
  }
}

inline MachineSnapshot TakeSnapshot(const std::filesystem::path& prefix, platform::Registry& registry) {
  namespace fs = std::filesystem;
  MachineSnapshot snapshot;
  const fs::path drive = prefix / "drive_c";
  for (auto it = fs::recursive_directory_iterator(drive); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), drive).generic_string();
    if (it->is_symlink()) {
      snapshot.files[relative] = "-> " + fs::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      snapshot.files[relative + "/"] = "";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      snapshot.files[relative] = bytes.str();
    }
  }
  registry.Invalidate();
  SnapshotKey(registry, platform::RegRoot::LocalMachine, "", snapshot);
  SnapshotKey(registry, platform::RegRoot::CurrentUser, "", snapshot);
  return snapshot;
}

// The entries of `a` whose value differs in `b` or that `b` lacks, and the
// other way round: "+ name" (only in b), "- name" (only in a), "~ name".
template <class Map>
std::vector<std::string> Differences(const Map& a, const Map& b) {
  std::vector<std::string> out;
  for (const auto& [name, value] : a) {
    const auto found = b.find(name);
    if (found == b.end()) out.push_back("- " + name);
    else if (found->second != value) out.push_back("~ " + name);
  }
  for (const auto& [name, value] : b) {
    if (a.find(name) == a.end()) out.push_back("+ " + name);
  }
  return out;
}

}  // namespace tvk::testing
