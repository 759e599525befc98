// The fault model: rights taken away from hives, keys and folders, and the
// write budget of a full disk.
#include "testkit/faults.h"

#include <algorithm>
#include <memory>

#include "platform/files/file_writes.h"
#include "platform/registry/hive.h"
#include "platform/registry/registry_writes.h"
#include "platform/text/casefold.h"

namespace tvk::testing {
namespace {

namespace hive = platform::hive;
using platform::RegRoot;
using platform::LowerUnit;

// Keeps the rules for simulated faults and answers the wrappers that ask them before a write.
// Registry rules are matched by canonical key path and folder rules by a lower-case path, both
// covering everything below them. Faults() installs the wrappers on first use, and a machine's
// files and registry share one model, hence one write budget.
std::size_t Index(RegRoot root) { return root == RegRoot::LocalMachine ? 0 : 1; }

// A Windows folder path in a form that compares by prefix: backslashes,
// single separators, no trailing one, lower case.
std::u16string FolderKey(std::string_view path) {
  std::string slashes(path);
  // Done first, so that both kinds of slash count as separators in the next step: C:/Temp//A/
  // becomes c:\temp\a.
  std::replace(slashes.begin(), slashes.end(), '/', '\\');
  std::u16string key = hive::Utf8To16(hive::CanonicalKeyPath(slashes));
  for (char16_t& c : key) c = LowerUnit(c);
  return key;
}

}  // namespace

void FaultModel::SetHiveReadOnly(RegRoot root, bool on) {
  hiveReadOnly_[Index(root)] = on;
}

bool FaultModel::HiveReadOnly(RegRoot root) const {
  return hiveReadOnly_[Index(root)];
}

void FaultModel::SetKeyFault(RegRoot root, std::string_view key, KeyFault fault) {
  // Rules add up and a later one does not replace an earlier one for the same key; only Clear()
  // removes them.
  keyRules_.push_back({root, hive::CanonicalKeyPath(key), fault});
}

std::optional<KeyFault> FaultModel::KeyFaultFor(RegRoot root, std::string_view key) const {
  const std::string path = hive::CanonicalKeyPath(key);
  std::optional<KeyFault> found;
  for (const KeyRule& rule : keyRules_) {
    if (rule.root != root || !hive::KeyPathWithin(path, rule.key)) continue;
    // Nothing is stronger, so the search ends here. A read-only match is only remembered, because
    // a later rule may still make the key unreadable.
    if (rule.fault == KeyFault::Unreadable) return KeyFault::Unreadable;
    found = rule.fault;
  }
  return found;
}

bool FaultModel::KeyFaultAtOrBelow(RegRoot root, std::string_view key) const {
  const std::string path = hive::CanonicalKeyPath(key);
  for (const KeyRule& rule : keyRules_)
    if (rule.root == root && (hive::KeyPathWithin(path, rule.key) || hive::KeyPathWithin(rule.key, path)))
      return true;
  return false;
}

void FaultModel::SetFolderReadOnly(std::string_view windowsFolder, bool on) {
  std::string key = hive::Utf16To8(FolderKey(windowsFolder));
  auto it = std::find(readOnlyFolders_.begin(), readOnlyFolders_.end(), key);
  if (on && it == readOnlyFolders_.end()) readOnlyFolders_.push_back(key);
  if (!on && it != readOnlyFolders_.end()) readOnlyFolders_.erase(it);
}

bool FaultModel::FolderReadOnly(std::string_view windowsPath) const {
  if (readOnlyFolders_.empty()) return false;  // spares the key of every path changed
  const std::u16string path = FolderKey(windowsPath);
  for (const std::string& folder8 : readOnlyFolders_) {
    std::u16string folder = hive::Utf8To16(folder8);
    // The prefix must end at a separator, so c:\cad covers c:\cad\x but not c:\cad2. An empty
    // folder key covers every path.
    if (path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
        (path.size() == folder.size() || path[folder.size()] == u'\\' || folder.empty()))
      return true;
  }
  return false;
}

void FaultModel::SetWriteBudget(std::optional<std::uint64_t> bytes) {
  writeBudget_ = bytes;
}

std::uint64_t FaultModel::TakeWriteBudget(std::uint64_t wanted) {
  if (!writeBudget_) return wanted;
  // Grants what is left rather than refusing outright: with a budget of 100, two requests for 60
  // get 60 and 40, and further ones get 0.
  std::uint64_t granted = std::min(wanted, *writeBudget_);
  *writeBudget_ -= granted;
  return granted;
}

std::optional<std::uint64_t> FaultModel::WriteBudgetLeft() const {
  return writeBudget_;
}

void FaultModel::SetWriteObserver(std::function<void(std::string_view)> observer) {
  writeObserver_ = std::move(observer);
}

void FaultModel::NoteWrite(std::string_view windowsPath) {
  // Called through a copy: the observer may replace or clear itself.
  const std::function<void(std::string_view)> observer = writeObserver_;
  if (observer) observer(windowsPath);
}

// Resets the rules only; the wrappers stay in place and the same model can be given new faults.
void FaultModel::Clear() {
  hiveReadOnly_[0] = hiveReadOnly_[1] = false;
  keyRules_.clear();
  readOnlyFolders_.clear();
  writeBudget_.reset();
  writeObserver_ = nullptr;
}

namespace {

// The model already around `registry`, or a new one put there.
std::shared_ptr<FaultModel> RegistryModel(platform::Registry& registry, std::shared_ptr<FaultModel> fresh) {
  // Only the outermost layer is examined. When it already holds a model, that one is returned and
  // `fresh` is dropped.
  if (auto* wrapped = dynamic_cast<FaultyRegistryWrites*>(&registry.writes())) return wrapped->shared();
  registry.Wrap(std::make_shared<FaultyRegistryWrites>(fresh, registry.writes()));
  return fresh;
}

}  // namespace

FaultModel& Faults(platform::Machine& machine) {
  if (auto* wrapped = dynamic_cast<FaultyFileWrites*>(&machine.writes())) return wrapped->model();
  // A registry that was wrapped earlier on its own passes its model on, so faults already set
  // there stay in force.
  std::shared_ptr<FaultModel> model = RegistryModel(machine.registry(), std::make_shared<FaultModel>());
  machine.WrapFileWrites(std::make_shared<FaultyFileWrites>(model, machine.writes()));
  return *model;
}

FaultModel& Faults(platform::Registry& registry) {
  return *RegistryModel(registry, std::make_shared<FaultModel>());
}

}  // namespace tvk::testing
