/*
 * Edits a hive file directly, past the registry object: the file is parsed into a tree, the key
 * path is walked from the root with missing subkeys added, the value is set, and the whole hive
 * replaces the old file. A prefix without that hive file throws.
 */
#include "testkit/hive_values.h"

#include <optional>
#include <stdexcept>

#include "platform/registry/hive.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/registry_writes.h"

namespace tvk::testing {

void WriteExpandString(platform::Registry& registry, platform::RegRoot root, std::string_view key,
                       std::string_view name, std::string_view value) {
  namespace hive = platform::hive;
  const std::string path = registry.HivePath(root);
  const std::uint64_t now = hive::FileTimeNow();
  const std::optional<platform::FileText> text = hive::ReadHiveFile(path);
  if (!text) throw std::runtime_error("no hive at " + path);
  hive::Hive changed = hive::ParseHive(text->view(), now);
  hive::Key* node = &changed.root;
  for (const std::u16string& part : hive::SplitKeyPath(hive::CanonicalKeyPath(key))) node = node->AddSubkey(part, now);
  node->SetValue(hive::Value{hive::Utf8To16(name), static_cast<std::uint32_t>(platform::RegType::ExpandSz),
                             hive::ToStringData(hive::Utf8To16(value))});
  node->modified = now;
  hive::ReplaceHiveFile(path, hive::WriteHive(changed), platform::RealRegistryWrites());
  // Must follow the replacement, or reads could still answer from the hive as it was before.
  registry.Invalidate();
}

}  // namespace tvk::testing
