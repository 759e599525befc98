// Inside of Registry: the hives of one prefix as last read or saved, and
// the rules for changing them (rights, read-modify-write under the prefix's
// registry lock, immediate atomic save, deferred flush).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/change_journal.h"
#include "platform/registry/hive.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_writes.h"

namespace tvk::platform {

// The journal's entry for a key created or deleted, or for its value
// `name` written or removed (the caller adds a written value's data).
inline Change KeyChange(ChangeKind kind, RegRoot root, std::string path, std::string name = {}) {
  Change change;
  change.kind = kind;
  change.root = root;
  change.path = std::move(path);
  change.name = std::move(name);
  return change;
}

struct Registry::Impl {
  // One hive in memory and the file it stands for.
  struct Slot {
    std::optional<hive::Hive> hive;
    hive::FileStamp stamp;   // of the file the hive was read from or saved as
    bool unflushed = false;  // saved (renamed into place) but not yet fsynced
    bool heldCurrent = false;  // checked against its file under the present read holds
    // KeepInMemory: the text of the hive as it is now, from its last save
    // in memory (none until the first).
    std::optional<std::string> text;
  };
  bool inMemory = false;  // KeepInMemory: no file is read again or written

  std::string prefixDir;
  RegistryWrites* writes = &RealRegistryWrites();
  std::vector<std::shared_ptr<RegistryWrites>> wrappers;  // keeps every wrapper put in place
  std::shared_ptr<ChangeJournal> journal;
  Slot hives[2];
  int readHolds = 0;  // Registry::ReadHold objects alive
  // The piece of hive text being saved; its memory serves every save.
  std::string saveBuffer;

  static std::size_t Index(RegRoot root) { return root == RegRoot::LocalMachine ? 0 : 1; }
  std::string HivePath(RegRoot root) const;

  // The hive as its file is now: read again when the file changed since it
  // was read or saved (another inode, size or modification time), else the
  // copy in memory after one stat. RegistryError when it cannot be read or
  // does not parse; such a hive stays unloaded and is never written. Under a
  // read hold the file is checked once, at the hive's first use, unless
  // `fresh` asks for the file as it is now (a change reads it so).
  hive::Hive& Load(RegRoot root, bool fresh = false);
  // The key at a canonical path, or nullptr.
  hive::Key* Find(RegRoot root, const std::string& canonical);
  bool HiveWritable(RegRoot root);
  // Whether a key may be changed now: hive writable and full rights on the key.
  bool KeyWritable(RegRoot root, const std::string& canonical);

  // A read-modify-write: under the prefix's registry lock, with no
  // wineserver running or able to start, `change` is applied to the hive as
  // its file is now and the result is renamed into place before this
  // returns. `change` returns false when it changed nothing (nothing is
  // saved); it raises only before it changes anything. When the save fails
  // the hive in memory is dropped (the file is unchanged and is read again
  // at next use) and RegistryError is raised; a running wineserver fails the
  // write with the message that a Wine program runs on the prefix.
  void Modify(RegRoot root, const std::function<bool(hive::Hive&)>& change);
  // Modify of a hive kept in memory: no lock, no file; a change whose save
  // would not fit (the write points or the file system's free space) is
  // undone and raises the RegistryError of a full disk.
  void ModifyInMemory(RegRoot root, const std::function<bool(hive::Hive&)>& change);
  // The path of the key at `canonical` with each name as the hive stores
  // it, for the journal; `canonical` itself where a key is missing.
  std::string StoredPath(RegRoot root, const std::string& canonical);
  // fsync of every hive saved since its last flush.
  void Flush(RegRoot root);
};

}  // namespace tvk::platform
