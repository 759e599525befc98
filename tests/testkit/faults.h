// Rights and faults of a machine that the host file system cannot show
// when the tests run as root (as CI does): a hive or key can be made
// read-only or unreadable, a folder not writable, and file writes can be made
// to fail after a number of bytes (a full disk). The model sits in wrappers
// around the machine's file writes and its registry's writes (Faults()), so
// real permissions still apply below it; the model can only take rights away.
#pragma once

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_writes.h"
#include "platform/prefix/machine.h"
#include "platform/registry/registry_writes.h"
#include "platform/registry/registry.h"

namespace tvk::testing {

enum class KeyFault { ReadOnly, Unreadable };

class FaultModel {
 public:
  // Registry: a whole hive, or a key and everything below it.
  void SetHiveReadOnly(platform::RegRoot root, bool on = true);
  bool HiveReadOnly(platform::RegRoot root) const;
  void SetKeyFault(platform::RegRoot root, std::string_view key, KeyFault fault);
  // The strongest fault that applies to this key (itself or an ancestor).
  std::optional<KeyFault> KeyFaultFor(platform::RegRoot root, std::string_view key) const;
  // Whether a fault applies to this key or to any key below it.
  bool KeyFaultAtOrBelow(platform::RegRoot root, std::string_view key) const;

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
  struct KeyRule { platform::RegRoot root; std::string key; KeyFault fault; };
  std::vector<KeyRule> keyRules_;
  std::vector<std::string> readOnlyFolders_;
  std::optional<std::uint64_t> writeBudget_;
  std::function<void(std::string_view)> writeObserver_;
};

// The model around the machine's file writes: read-only folders refuse
// every change below them, each file about to be written is told to the
// observer, and the budget cuts writes short.
class FaultyFileWrites final : public platform::FileWrites {
 public:
  FaultyFileWrites(std::shared_ptr<FaultModel> model, platform::FileWrites& inner)
      : model_(std::move(model)), inner_(inner) {}
  FaultModel& model() { return *model_; }
  const std::shared_ptr<FaultModel>& shared() const { return model_; }

  bool MayChange(std::string_view windowsPath) override {
    return !model_->FolderReadOnly(windowsPath) && inner_.MayChange(windowsPath);
  }
  void Opening(std::string_view windowsPath) override {
    model_->NoteWrite(windowsPath);
    inner_.Opening(windowsPath);
  }
  std::uint64_t Writing(std::string_view windowsPath, std::uint64_t bytes) override {
    model_->NoteWrite(windowsPath);
    return inner_.Writing(windowsPath, model_->TakeWriteBudget(bytes));
  }
  std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& host) override {
    std::optional<std::uint64_t> free = inner_.FreeSpace(host);
    if (const auto budget = model_->WriteBudgetLeft(); free && budget) free = std::min(*free, *budget);
    return free;
  }

 private:
  std::shared_ptr<FaultModel> model_;
  platform::FileWrites& inner_;
};

// The model around a registry's writes: read-only hives, read-only and
// unreadable keys, and hive saves cut short by the budget.
class FaultyRegistryWrites final : public platform::RegistryWrites {
 public:
  FaultyRegistryWrites(std::shared_ptr<FaultModel> model, platform::RegistryWrites& inner)
      : model_(std::move(model)), inner_(inner) {}
  FaultModel& model() { return *model_; }
  const std::shared_ptr<FaultModel>& shared() const { return model_; }

  bool HiveWritable(platform::RegRoot root, const std::string& hivePath) override {
    return !model_->HiveReadOnly(root) && inner_.HiveWritable(root, hivePath);
  }
  platform::KeyRights Rights(platform::RegRoot root, std::string_view key) override {
    const std::optional<KeyFault> fault = model_->KeyFaultFor(root, key);
    if (fault == KeyFault::Unreadable) return platform::KeyRights::None;
    if (fault == KeyFault::ReadOnly) return platform::KeyRights::ReadOnly;
    return inner_.Rights(root, key);
  }
  bool MayDeleteTree(platform::RegRoot root, std::string_view key) override {
    return !model_->KeyFaultAtOrBelow(root, key) && inner_.MayDeleteTree(root, key);
  }
  std::uint64_t Writing(const std::string& hivePath, std::uint64_t bytes) override {
    return inner_.Writing(hivePath, model_->TakeWriteBudget(bytes));
  }

 private:
  std::shared_ptr<FaultModel> model_;
  platform::RegistryWrites& inner_;
};

// The fault model of `machine`: on first use it is put, in wrappers, around
// the machine's file writes and its registry's writes, where it stays as
// long as the machine lives; later calls give the same model.
FaultModel& Faults(platform::Machine& machine);
// The same for a registry of its own (its hive saves and key rights).
FaultModel& Faults(platform::Registry& registry);

}  // namespace tvk::testing
