// The registry of a prefix: hives read when first used and again whenever
// their file changed, keys opened by path, every change a read-modify-write
// of the current file saved at once and flushed to the disk later.
#include "platform/files/file_site.h"
#include "platform/files/files.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/registry_impl.h"
#include "platform/registry/registry_lock.h"
#include "platform/registry/wineserver.h"
#include "resources/strings/registry.h"

namespace tvk::platform {
namespace {

constexpr std::string_view kRelativeTo[2] = {"REGISTRY\\\\Machine",
                                             "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"};

void CheckNames(const std::vector<std::u16string>& names, std::string_view key) {
  for (const auto& name : names)
    if (name.size() > 255) throw RegistryError(std::string(text::kBadName) + std::string(key));
}

}  // namespace

std::string_view RootName(RegRoot root) {
  return root == RegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string Registry::Impl::HivePath(RegRoot root) const {
  return prefixDir + (root == RegRoot::LocalMachine ? "/system.reg" : "/user.reg");
}

hive::Hive& Registry::Impl::Load(RegRoot root, bool fresh) {
  Slot& slot = hives[Index(root)];
  if (inMemory && slot.hive) return *slot.hive;
  if (slot.hive && slot.heldCurrent && readHolds > 0 && !fresh) return *slot.hive;
  const std::string path = HivePath(root);
  slot.heldCurrent = readHolds > 0;
  if (slot.hive && hive::StampOf(path) == slot.stamp) return *slot.hive;
  slot.hive.reset();
  hive::FileStamp stamp;
  std::optional<FileText> text = hive::ReadHiveFile(path, &stamp);
  const std::uint64_t now = hive::FileTimeNow();
  if (!text) {
    // A missing hive is an empty one; it is written with the first change.
    hive::Hive fresh;
    fresh.relativeTo = std::string(kRelativeTo[Index(root)]);
    fresh.arch = "win64";
    fresh.root.modified = now;
    slot.hive = std::move(fresh);
    slot.stamp = {};
    return *slot.hive;
  }
  try {
    slot.hive = hive::ParseHive(*text, now);
  } catch (const hive::HiveParseError& e) {
    throw RegistryError(std::string(text::kHiveInvalid) + path + ", " + e.what());
  }
  if (slot.hive->relativeTo.empty()) slot.hive->relativeTo = std::string(kRelativeTo[Index(root)]);
  slot.stamp = stamp;
  return *slot.hive;
}

hive::Key* Registry::Impl::Find(RegRoot root, const std::string& canonical) {
  hive::Key* key = &Load(root).root;
  for (const auto& name : hive::SplitKeyPath(canonical)) {
    key = key->FindSubkey(name);
    if (!key) return nullptr;
  }
  return key;
}

bool Registry::Impl::HiveWritable(RegRoot root) {
  return writes->HiveWritable(root, HivePath(root));
}

bool Registry::Impl::KeyWritable(RegRoot root, const std::string& canonical) {
  return HiveWritable(root) && writes->Rights(root, canonical) == KeyRights::Full;
}

void Registry::Impl::Modify(RegRoot root, const std::function<bool(hive::Hive&)>& change) {
  if (inMemory) return ModifyInMemory(root, change);
  RegistryLock lock(prefixDir, RegistryLock::Mode::Exclusive);
  // A wineserver that runs now would save its older copy over ours when it
  // ends; one that would start during the save is kept waiting until the
  // new file is in place, and then reads it.
  if (RunningWineserver(prefixDir)) throw RegistryError(std::string(text::kWineProgramRunning) + prefixDir);
  WineserverStartGuard guard(prefixDir);
  if (guard.serverRunning()) throw RegistryError(std::string(text::kWineProgramRunning) + prefixDir);
  Slot& slot = hives[Index(root)];
  if (!change(Load(root, true))) return;
  try {
    const hive::Hive& changed = *slot.hive;
    slot.stamp = hive::ReplaceHiveFile(
        HivePath(root), [&](const hive::ByteSink& sink) { hive::WriteHive(changed, saveBuffer, sink); },
        *writes, hive::Durability::Deferred);
    slot.unflushed = true;
  } catch (...) {
    slot.hive.reset();
    slot.stamp = {};
    throw;
  }
}

void Registry::Impl::ModifyInMemory(RegRoot root, const std::function<bool(hive::Hive&)>& change) {
  Slot& slot = hives[Index(root)];
  hive::Hive& before = Load(root);
  // The hive as it was, to go back to when the save would not fit: the
  // text of its last save in memory, made here only before the first.
  if (!slot.text) hive::WriteHive(before, slot.text.emplace());
  bool changed = false;
  try {
    changed = change(before);
  } catch (...) {
    slot.text.reset();  // what the change did before it failed is not in it
    throw;
  }
  if (!changed) {
    slot.text.reset();
    return;
  }
  // The save takes the room and the bytes a save of the file would take:
  // the file system's free space and what the write points grant.
  const std::string path = HivePath(root);
  std::uint64_t size = 0;
  bool full = false;
  std::string saved;
  saved.reserve(slot.text->size());
  hive::WriteHive(*slot.hive, saveBuffer, [&](std::string_view piece) {
    saved += piece;
    if (full) return;
    const std::uint64_t granted = writes->Writing(path, piece.size());
    size += granted;
    full = granted < piece.size();
  });
  if (!full) {
    const std::optional<std::uint64_t> free = CurrentFileSite().writes().FreeSpace(prefixDir);
    full = free && *free < size;
  }
  if (!full) {
    slot.text = std::move(saved);
    return;
  }
  slot.hive = hive::ParseHive(*slot.text, hive::FileTimeNow());
  slot.text.reset();
  throw RegistryError(std::string(text::kHiveNotSaved) + path + ": " + SystemErrorMessage(kErrorDiskFull),
                      kErrorDiskFull);
}

void Registry::Impl::Flush(RegRoot root) {
  Slot& slot = hives[Index(root)];
  if (!slot.unflushed) return;
  hive::FlushHiveFile(HivePath(root));
  slot.unflushed = false;
}

std::string Registry::Impl::StoredPath(RegRoot root, const std::string& canonical) {
  std::string stored;
  const hive::Key* key = &Load(root).root;
  for (const auto& name : hive::SplitKeyPath(canonical)) {
    key = key->FindSubkey(name);
    if (!key) return canonical;
    if (!stored.empty()) stored += '\\';
    stored += hive::Utf16To8(key->name);
  }
  return stored;
}

Registry::Registry(std::string prefixDir, std::shared_ptr<ChangeJournal> journal)
    : impl_(std::make_unique<Impl>()) {
  impl_->prefixDir = std::move(prefixDir);
  impl_->journal = journal ? std::move(journal) : std::make_shared<ChangeJournal>();
}

ChangeJournal& Registry::journal() { return *impl_->journal; }

RegistryWrites& Registry::writes() { return *impl_->writes; }

void Registry::Wrap(std::shared_ptr<RegistryWrites> wrapper) {
  impl_->writes = wrapper.get();
  impl_->wrappers.push_back(std::move(wrapper));
}

Registry::~Registry() {
  try {
    Flush();
  } catch (const RegistryError&) {
    // Nobody is left to tell; every change is in its file already.
  }
}

bool Registry::KeyExists(RegRoot root, std::string_view key) {
  return impl_->Find(root, hive::CanonicalKeyPath(key)) != nullptr;
}

RegOpenResult Registry::OpenReadOnly(RegRoot root, std::string_view key) {
  std::string path = hive::CanonicalKeyPath(key);
  if (!impl_->Find(root, path)) return {RegOpen::NotFound, std::nullopt};
  if (impl_->writes->Rights(root, path) == KeyRights::None)
    return {RegOpen::AccessDenied, std::nullopt};
  return {RegOpen::Ok, RegKey(this, root, std::move(path), false)};
}

RegOpenResult Registry::OpenOrCreate(RegRoot root, std::string_view key) {
  std::string path = hive::CanonicalKeyPath(key);
  const auto names = hive::SplitKeyPath(path);
  CheckNames(names, key);
  const bool exists = impl_->Find(root, path) != nullptr;
  if (!impl_->KeyWritable(root, path)) return {RegOpen::AccessDenied, std::nullopt};
  std::vector<std::string> createdKeys;  // noted once the hive is saved
  if (!exists) impl_->Modify(root, [&](hive::Hive& hive) {
    const std::uint64_t now = hive::FileTimeNow();
    hive::Key* node = &hive.root;
    std::string stored;
    createdKeys.clear();
    for (const auto& name : names) {
      bool created = false;
      hive::Key* parent = node;
      node = parent->AddSubkey(name, now, &created);
      if (!stored.empty()) stored += '\\';
      stored += hive::Utf16To8(node->name);
      if (created && createdKeys.empty()) parent->modified = now;  // a new sub-key changes its parent
      if (created) createdKeys.push_back(stored);
    }
    return !createdKeys.empty();
  });
  for (std::string& created : createdKeys) {
    Change change = KeyChange(ChangeKind::KeyCreated, root, std::move(created));
    if (impl_->journal->keepsBefore()) change.before = Before::Absent;
    impl_->journal->Note(change);
  }
  return {RegOpen::Ok, RegKey(this, root, std::move(path), true)};
}

bool Registry::DeleteKeyTree(RegRoot root, std::string_view key) {
  const std::string path = hive::CanonicalKeyPath(key);
  const std::size_t sep = path.rfind('\\');
  const std::string parentPath = sep == std::string::npos ? std::string() : path.substr(0, sep);
  if (path.empty() || !impl_->Find(root, path)) return false;
  // A key below that may not be deleted keeps the whole tree, so that a
  // refused delete leaves nothing half removed.
  if (!impl_->HiveWritable(root) || !impl_->writes->MayDeleteTree(root, path)) return false;
  bool deleted = false;
  const std::string stored = impl_->journal->recording() ? impl_->StoredPath(root, path) : std::string();
  impl_->Modify(root, [&](hive::Hive&) {
    hive::Key* parent = impl_->Find(root, parentPath);
    if (!parent || !parent->TakeSubkey(hive::SplitKeyPath(path).back())) return false;
    parent->modified = hive::FileTimeNow();
    deleted = true;
    return true;
  });
  if (deleted) impl_->journal->Note(KeyChange(ChangeKind::KeyDeleted, root, stored));
  return deleted;
}

std::string Registry::HivePath(RegRoot root) const { return impl_->HivePath(root); }

void Registry::Invalidate() {
  if (impl_->inMemory) return;  // the copies in memory are the hives now
  for (Impl::Slot& slot : impl_->hives) slot.hive.reset();
}

Registry::ReadHold::ReadHold(Registry& registry) : impl_(*registry.impl_) { ++impl_.readHolds; }

Registry::ReadHold::~ReadHold() {
  if (--impl_.readHolds == 0) {
    for (Impl::Slot& slot : impl_.hives) slot.heldCurrent = false;
  }
}

void Registry::KeepInMemory() { impl_->inMemory = true; }

void Registry::Flush(RegRoot root) { impl_->Flush(root); }

void Registry::Flush() {
  impl_->Flush(RegRoot::LocalMachine);
  impl_->Flush(RegRoot::CurrentUser);
}

}  // namespace tvk::platform
