// Rights and faults of the machine that the host file system cannot show
// when the program runs as root (as CI does): a hive or key can be made
// read-only or unreadable, a folder not writable, and file writes can be made
// to fail after a number of bytes (a full disk). Real permissions still apply
// on top of this model; the model can only take rights away.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace tvk::platform {

enum class KeyFault { ReadOnly, Unreadable };

class FaultModel {
 public:
  // Registry: a whole hive, or a key and everything below it.
  void SetHiveReadOnly(RegRoot root, bool on = true);
  bool HiveReadOnly(RegRoot root) const;
  void SetKeyFault(RegRoot root, std::string_view key, KeyFault fault);
  // The strongest fault that applies to this key (itself or an ancestor).
  std::optional<KeyFault> KeyFaultFor(RegRoot root, std::string_view key) const;
  // Whether a fault applies to this key or to any key below it.
  bool KeyFaultAtOrBelow(RegRoot root, std::string_view key) const;

  // Files: Windows folders (and everything below them) where nothing may be
  // created, replaced, renamed or deleted.
  void SetFolderReadOnly(std::string_view windowsFolder, bool on = true);
  bool FolderReadOnly(std::string_view windowsPath) const;

  // Disk full: after this many more bytes written through the platform's
  // file layer (files and hives alike), every write fails. nullopt: no limit.
  void SetWriteBudget(std::optional<std::uint64_t> bytes);
  // Takes up to `wanted` bytes from the budget and returns how many may be
  // written.
  std::uint64_t TakeWriteBudget(std::uint64_t wanted);
  // What is left of the budget; nullopt: no limit.
  std::optional<std::uint64_t> WriteBudgetLeft() const;

  // Called with the Windows path of every file the file layer is about to
  // create, replace or write (tests stop or signal the program there). The
  // observer runs inside the write and must not write files itself.
  void SetWriteObserver(std::function<void(std::string_view windowsPath)> observer);
  void NoteWrite(std::string_view windowsPath);

  void Clear();

 private:
  bool hiveReadOnly_[2] = {false, false};
  struct KeyRule { RegRoot root; std::string key; KeyFault fault; };
  std::vector<KeyRule> keyRules_;
  std::vector<std::string> readOnlyFolders_;
  std::optional<std::uint64_t> writeBudget_;
  std::function<void(std::string_view)> writeObserver_;
};

}  // namespace tvk::platform
