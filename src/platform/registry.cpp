// The registry of a prefix: hives loaded on first use, keys opened by
// path, every change saved at once.
#include <fcntl.h>
#include <unistd.h>

#include "platform/hive_file.h"
#include "platform/machine.h"
#include "platform/registry_impl.h"
#include "resources/strings/registry.h"

namespace tvk::platform {
namespace {

// Picked by Index(root), so the order has to follow that function. These are ordinary literals:
// four backslashes in the source give two in the string, the same escaped form as in the
// template's hive headers.
constexpr std::string_view kRelativeTo[2] = {"REGISTRY\\\\Machine",
                                             "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"};

// AT_EACCESS makes the check use the effective user and group, which are the ones a later write
// runs under.
bool MayWrite(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The limit is counted in UTF-16 units: 255 pass, 256 throw. The message quotes the whole key as
// the caller gave it.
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

// The parsed hive stays in its slot, so later calls return the same object and never look at the
// file again until Invalidate. When parsing throws, the slot stays empty and the next call reads
// the file anew.
hive::Hive& Registry::Impl::Load(RegRoot root) {
  auto& slot = hives[Index(root)];
  if (slot) return *slot;
  const std::string path = HivePath(root);
  std::optional<FileText> text = hive::ReadHiveFile(path);
  const std::uint64_t now = hive::FileTimeNow();
  if (!text) {
    // A missing hive is an empty one; it is written with the first change.
    hive::Hive fresh;
    fresh.relativeTo = std::string(kRelativeTo[Index(root)]);
    fresh.arch = "win64";
    fresh.root.modified = now;
    slot = std::move(fresh);
    return *slot;
  }
  try {
    slot = hive::ParseHive(*text, now);
  } catch (const hive::HiveParseError& e) {
    throw RegistryError(std::string(text::kHiveInvalid) + path + ", " + e.what());
  }
  if (slot->relativeTo.empty()) slot->relativeTo = std::string(kRelativeTo[Index(root)]);
  return *slot;
}

// Expects a canonical path. An empty one has no names to walk and yields the root key itself. The
// pointer leads into the loaded hive and must not outlive Invalidate.
hive::Key* Registry::Impl::Find(RegRoot root, const std::string& canonical) {
  hive::Key* key = &Load(root).root;
  for (const auto& name : hive::SplitKeyPath(canonical)) {
    key = key->FindSubkey(name);
    if (!key) return nullptr;
  }
  return key;
}

bool Registry::Impl::HiveWritable(RegRoot root) {
  if (Faults().HiveReadOnly(root)) return false;
  if (!MayWrite(prefixDir)) return false;
  const std::string path = HivePath(root);
  // A hive file that does not exist yet counts as writable, because the folder check above already
  // passed.
  return ::access(path.c_str(), F_OK) != 0 || MayWrite(path);
}

bool Registry::Impl::KeyWritable(RegRoot root, const std::string& canonical) {
  return HiveWritable(root) && !Faults().KeyFaultFor(root, canonical);
}

// Called after the change has been made in memory; it writes the whole hive. Any failure, a
// running wineserver included, calls undo and passes the exception on, so that memory does not run
// ahead of the file. The server check lies inside the try for that reason.
void Registry::Impl::Commit(RegRoot root, const std::function<void()>& undo) {
  try {
    if (RunningWineserver(prefixDir))
      throw RegistryError(std::string(text::kWineserverRunning) + prefixDir);
    const hive::Hive& changed = *hives[Index(root)];
    hive::ReplaceHiveFile(
        HivePath(root), [&](const hive::ByteSink& sink) { hive::WriteHive(changed, saveBuffer, sink); },
        Faults());
  } catch (...) {
    undo();
    throw;
  }
}

Registry::Registry(std::string prefixDir, std::shared_ptr<FaultModel> faults)
    : impl_(std::make_unique<Impl>()) {
  impl_->prefixDir = std::move(prefixDir);
  // A null model is replaced by a fresh one, so that Faults() has an object to refer to.
  impl_->faults = faults ? std::move(faults) : std::make_shared<FaultModel>();
}

Registry::~Registry() = default;

bool Registry::KeyExists(RegRoot root, std::string_view key) {
  return impl_->Find(root, hive::CanonicalKeyPath(key)) != nullptr;
}

RegOpenResult Registry::OpenReadOnly(RegRoot root, std::string_view key) {
  std::string path = hive::CanonicalKeyPath(key);
  if (!impl_->Find(root, path)) return {RegOpen::NotFound, std::nullopt};
  if (impl_->Faults().KeyFaultFor(root, path) == KeyFault::Unreadable)
    return {RegOpen::AccessDenied, std::nullopt};
  return {RegOpen::Ok, RegKey(this, root, std::move(path), false)};
}

RegOpenResult Registry::OpenOrCreate(RegRoot root, std::string_view key) {
  std::string path = hive::CanonicalKeyPath(key);
  const auto names = hive::SplitKeyPath(path);
  CheckNames(names, key);
  hive::Key* node = &impl_->Load(root).root;
  // Asked before any sub-key is added, so a refusal leaves the tree unchanged. It applies to keys
  // that already exist as well, since the result is opened for writing.
  if (!impl_->KeyWritable(root, path)) return {RegOpen::AccessDenied, std::nullopt};
  const std::uint64_t now = hive::FileTimeNow();
  hive::Key* parentOfNew = nullptr;
  std::uint64_t parentTime = 0;
  std::u16string firstNew;
  for (const auto& name : names) {
    bool created = false;
    hive::Key* parent = node;
    const std::uint64_t before = parent->modified;
    node = parent->AddSubkey(name, now, &created);
    // Only the topmost new key is remembered, because taking it out removes everything created
    // below it. If Software exists and Software\A\B is asked for, undo takes A from Software and
    // restores Software's time.
    if (created && !parentOfNew) {
      parentOfNew = parent;
      parentTime = before;
      firstNew = name;
      parent->modified = now;  // a new sub-key changes its parent
    }
  }
  // Opening a path that already exists in full writes nothing.
  if (parentOfNew) {
    impl_->Commit(root, [&] {
      parentOfNew->TakeSubkey(firstNew);
      parentOfNew->modified = parentTime;
    });
  }
  return {RegOpen::Ok, RegKey(this, root, std::move(path), true)};
}

bool Registry::DeleteKeyTree(RegRoot root, std::string_view key) {
  const std::string path = hive::CanonicalKeyPath(key);
  const std::size_t sep = path.rfind('\\');
  // A key directly under the root has no separator; its parent path is empty, which Find resolves
  // to the root.
  const std::string parentPath = sep == std::string::npos ? std::string() : path.substr(0, sep);
  if (path.empty() || !impl_->Find(root, path)) return false;
  // A key below that may not be deleted keeps the whole tree, so that a
  // refused delete leaves nothing half removed.
  if (!impl_->HiveWritable(root) || impl_->Faults().KeyFaultAtOrBelow(root, path)) return false;
  // Cannot be null, since the key below it was found above.
  hive::Key* parent = impl_->Find(root, parentPath);
  const std::u16string name = hive::SplitKeyPath(path).back();
  const std::uint64_t before = parent->modified;
  hive::Key* taken = parent->TakeSubkey(name);
  parent->modified = hive::FileTimeNow();
  // The taken key is kept by pointer, so undo can put it back with its whole subtree.
  impl_->Commit(root, [&] {
    parent->InsertSubkey(taken);
    parent->modified = before;
  });
  return true;
}

bool Registry::HiveWritable(RegRoot root) { return impl_->HiveWritable(root); }

std::string Registry::HivePath(RegRoot root) const { return impl_->HivePath(root); }

// The next access to either root reads its file again. Key pointers taken earlier become invalid.
void Registry::Invalidate() {
  impl_->hives[0].reset();
  impl_->hives[1].reset();
}

}  // namespace tvk::platform
