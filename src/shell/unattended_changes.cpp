/*
 * Records a machine's state as two maps, file stamps and registry values shown as text, and
 * reports what a later record adds or alters. TakeSnapshot fills both, walking the given folders
 * and then the listed registry keys; a registry key that cannot be read is left out instead of
 * stopping the run. Compare looks up the later entries in the earlier record, so both must be
 * taken with the same folders, and what has gone is not reported.
 */
#include "shell/unattended_changes.h"

#include <chrono>
#include <string_view>
#include <system_error>

#include "platform/codepage.h"
#include "platform/registry.h"

namespace tvk {
namespace fs = std::filesystem;
namespace {

using platform::RegRoot;

struct RegArea {
  RegRoot root;
  std::string_view key;
};

// The keys an installation writes below: the product record, the uninstall
// entries and the profiles of the CAD programs.
constexpr RegArea kAreas[] = {
    {RegRoot::LocalMachine, "Software\\Velmark"},
    {RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {RegRoot::LocalMachine, "Software\\Autodesk"},
    {RegRoot::LocalMachine, "Software\\Bricsys"},
    {RegRoot::LocalMachine, "Software\\Gstarsoft"},
    {RegRoot::LocalMachine, "Software\\ZWSOFT"},
    {RegRoot::CurrentUser, "Software\\Velmark"},
    {RegRoot::CurrentUser, "Software\\Autodesk"},
    {RegRoot::CurrentUser, "Software\\Bricsys"},
    {RegRoot::CurrentUser, "Software\\Gstarsoft"},
    {RegRoot::CurrentUser, "Software\\ZWSOFT"},
};

// Strings appear in quotes and a DWORD in decimal, so 16 gives dword:16; another type gives only
// its number in parentheses, not its data.
std::string ShownValue(const platform::RegKey& key, const std::string& name) {
  const auto type = key.ValueType(name);
  if (type == platform::RegType::Sz || type == platform::RegType::ExpandSz) {
    return "\"" + key.ReadString(name).value_or("") + "\"";
  }
  if (type == platform::RegType::Dword) return "dword:" + std::to_string(*key.ReadDword(name));
  return "(" + std::to_string(type ? static_cast<unsigned>(*type) : 0u) + ")";
}

void WalkKey(platform::Registry& reg, RegRoot root, const std::string& path,
             std::map<std::string, std::string>& out, int depth) {
  // The area's own key has depth 0, so at most 33 levels are read.
  if (depth > 32) return;
  try {
    auto opened = reg.OpenReadOnly(root, path);
    if (!opened) return;
    const platform::RegKey& key = *opened.key;
    const std::string prefix = std::string(platform::RootName(root)) + "\\" + key.path() + ": ";
    for (const std::string& name : key.ValueNames()) {
      // A key's unnamed default value is listed as @, as in .reg files.
      out[prefix + (name.empty() ? "@" : name)] = ShownValue(key, name);
    }
    for (const std::string& sub : key.SubKeyNames()) {
      // The call catches its own registry errors, so a bad subkey does not keep its siblings from
      // being read.
      WalkKey(reg, root, path + "\\" + sub, out, depth + 1);
    }
  } catch (const platform::RegistryError&) {
    // An unreadable key is not part of what the run wrote.
  }
}

void WalkFiles(const fs::path& root, std::map<std::string, FileStamp>& out) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Kept apart from ec, so that trouble with one entry does not end the walk.
    std::error_code entryError;
    // is_regular_file follows links, so the second test is what leaves out a link to a file.
    if (!it->is_regular_file(entryError) || it->is_symlink(entryError)) continue;
    FileStamp stamp;
    stamp.size = it->file_size(entryError);
    // Raw ticks of the file clock, meaningful only against another stamp.
    stamp.lastWrite = it->last_write_time(entryError).time_since_epoch().count();
    if (!entryError) out[it->path().string()] = stamp;
  }
}

}  // namespace

ChangeSnapshot TakeSnapshot(platform::Machine& machine, const std::vector<fs::path>& fileRoots) {
  ChangeSnapshot snapshot;
  for (const fs::path& root : fileRoots) WalkFiles(root, snapshot.files);
  for (const RegArea& area : kAreas) {
    WalkKey(machine.registry(), area.root, std::string(area.key), snapshot.values, 0);
  }
  return snapshot;
}

Changes Compare(const ChangeSnapshot& before, const ChangeSnapshot& after) {
  Changes changes;
  for (const auto& [path, stamp] : after.files) {
    auto old = before.files.find(path);
    if (old == before.files.end() || !(old->second == stamp)) changes.files.push_back(path);
  }
  for (const auto& [name, value] : after.values) {
    auto old = before.values.find(name);
    if (old == before.values.end() || old->second != value) {
      changes.values.push_back(name + " = " + value);
    }
  }
  return changes;
}

}  // namespace tvk
