// The registry's write points: before the registry lets a key be opened,
// created or deleted, or a hive file be written, it asks its
// RegistryWrites. Production binds the real one, which allows what the
// host allows; a wrapper around it (a test's fault model) can take rights
// away from hives and keys or cut a hive's save short, without a check of
// its own inside the registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace tvk::platform {

// What may be done with a key.
enum class KeyRights { Full, ReadOnly, None };

class RegistryWrites {
 public:
  virtual ~RegistryWrites() = default;

  // Whether the hive of `root`, whose file is `hivePath`, may be written.
  virtual bool HiveWritable(RegRoot root, const std::string& hivePath) = 0;
  // What may be done with the key at the canonical path `key`, as far as
  // the key itself is concerned (the hive's rights come on top).
  virtual KeyRights Rights(RegRoot root, std::string_view key) = 0;
  // Whether the key at `key` and every key below it may be deleted, as far
  // as the keys are concerned.
  virtual bool MayDeleteTree(RegRoot root, std::string_view key) = 0;
  // `bytes` more bytes are about to be written to a new version of the hive
  // file `hivePath`: how many of them the disk takes. Fewer than `bytes`
  // means the disk is full after those.
  virtual std::uint64_t Writing(const std::string& hivePath, std::uint64_t bytes) = 0;
};

// The host as it is: a hive is writable when the user may write both its
// file (or create it) and the folder that holds it; every key may be
// opened, changed and deleted; every byte is taken. One object for the
// process.
RegistryWrites& RealRegistryWrites();

}  // namespace tvk::platform
