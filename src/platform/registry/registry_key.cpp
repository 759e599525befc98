// Operations on an open registry key: listing, reading and writing values.
#include "platform/registry/registry_impl.h"
#include "resources/strings/registry.h"

namespace tvk::platform {
namespace {

std::vector<std::string> Names(const std::vector<std::u16string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const auto& n : names) out.push_back(hive::Utf16To8(n));
  return out;
}

// Builds the value that the three Write methods pass to PutValue. It runs while PutValue's
// arguments are evaluated, so a bad name raises before rights are checked or the lock is taken.
hive::Value MakeValue(std::string_view name, RegType type, std::string data) {
  hive::Value v;
  v.name = hive::Utf8To16(name);
  // The length is counted in UTF-16 units after conversion: 16383 passes and 16384 raises, and a
  // character stored as a surrogate pair counts as two.
  if (v.name.size() > 16383) throw RegistryError(std::string(text::kBadName) + std::string(name));
  v.type = static_cast<std::uint32_t>(type);
  v.data = std::move(data);
  return v;
}

}  // namespace

// A key that no longer exists gives an empty list, the same as a key without subkeys.
std::vector<std::string> RegKey::SubKeyNames() const {
  std::vector<std::string> out;
  if (const hive::Key* key = reg_->impl_->Find(root_, path_)) {
    out.reserve(key->subkeys.size());
    for (const auto& sub : key->subkeys) out.push_back(hive::Utf16To8(sub->name));
  }
  return out;
}

std::vector<std::string> RegKey::ValueNames() const {
  std::vector<std::u16string> names;
  if (const hive::Key* key = reg_->impl_->Find(root_, path_))
    for (const auto& v : key->values) names.emplace_back(v.name);
  return Names(names);
}

bool RegKey::ValueExists(std::string_view name) const { return ValueType(name).has_value(); }

// Empty when either the key or the value is missing. The stored number is cast without a check, so
// it need not match a named RegType.
std::optional<RegType> RegKey::ValueType(std::string_view name) const {
  const hive::Key* key = reg_->impl_->Find(root_, path_);
  const hive::StoredValue* v = key ? key->FindValue(hive::Utf8To16(name)) : nullptr;
  if (!v) return std::nullopt;
  return static_cast<RegType>(v->type);
}

// A missing key or value is an empty result, but a value of another type raises RegistryError.
// ExpandSz text is returned without expanding anything here.
std::optional<std::string> RegKey::ReadString(std::string_view name) const {
  const hive::Key* key = reg_->impl_->Find(root_, path_);
  const hive::StoredValue* v = key ? key->FindValue(hive::Utf8To16(name)) : nullptr;
  if (!v) return std::nullopt;
  if (v->type != static_cast<std::uint32_t>(RegType::Sz) &&
      v->type != static_cast<std::uint32_t>(RegType::ExpandSz))
    throw RegistryError(std::string(text::kValueWrongType) + std::string(name));
  return hive::Utf16To8(hive::FromStringData(v->data));
}

std::optional<std::uint32_t> RegKey::ReadDword(std::string_view name) const {
  const hive::Key* key = reg_->impl_->Find(root_, path_);
  const hive::StoredValue* v = key ? key->FindValue(hive::Utf8To16(name)) : nullptr;
  if (!v) return std::nullopt;
  // The size check is what keeps the four byte reads below inside the data.
  if (v->type != static_cast<std::uint32_t>(RegType::Dword) || v->data.size() != 4)
    throw RegistryError(std::string(text::kValueWrongType) + std::string(name));
  const auto* b = reinterpret_cast<const unsigned char*>(v->data.data());
  // Lowest byte first: 78 56 34 12 gives 0x12345678. The top byte is widened to unsigned before
  // its shift, because 0x80 or more shifted by 24 does not fit a signed int.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Takes a value of any type and copies its bytes, so the result does not depend on the hive
// staying loaded.
std::optional<RegValueData> RegKey::ReadValue(std::string_view name) const {
  const hive::Key* key = reg_->impl_->Find(root_, path_);
  const hive::StoredValue* v = key ? key->FindValue(hive::Utf8To16(name)) : nullptr;
  if (!v) return std::nullopt;
  return RegValueData{static_cast<RegType>(v->type), std::string(v->data)};
}

namespace {

// Whether a write may go to the key; RegistryError when it may not.
void CheckWritable(Registry::Impl& impl, RegRoot root, const std::string& path, bool opened) {
  if (!opened || !impl.KeyWritable(root, path))
    throw RegistryError(std::string(text::kKeyNotWritable) + std::string(RootName(root)) + "\\" + path);
}

// The key a write goes to, in the hive as its file is now.
hive::Key& KeyToChange(Registry::Impl& impl, RegRoot root, const std::string& path) {
  hive::Key* key = impl.Find(root, path);
  // Raised inside Modify's callback, where the hive may just have been read again and the key be
  // gone. It comes before any change, as Modify requires of its callback.
  if (!key) throw RegistryError(std::string(text::kKeyDeleted) + std::string(RootName(root)) + "\\" + path);
  return *key;
}

// The journal's entry of a value written: the key's and the value's
// names as the hive holds them after the write.
Change WrittenValue(Registry::Impl& impl, RegRoot root, const std::string& path, const hive::Value& value) {
  const hive::Key* key = impl.Find(root, path);
  const hive::StoredValue* stored = key ? key->FindValue(value.name) : nullptr;
  Change change = KeyChange(ChangeKind::ValueWritten, root, impl.StoredPath(root, path),
                            hive::Utf16To8(stored ? stored->name : std::u16string_view(value.name)));
  change.type = static_cast<RegType>(value.type);
  // Only strings and four-byte Dwords get a readable form in the entry; for other data just the
  // type is set here.
  if (change.type == RegType::Sz || change.type == RegType::ExpandSz) {
    change.text = hive::Utf16To8(hive::FromStringData(value.data));
  } else if (change.type == RegType::Dword && value.data.size() == 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(value.data.data());
    change.number = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }
  return change;
}

// What a value held before a change, for a recording that keeps
// before-images.
void TakeBefore(Change& change, const hive::StoredValue* previous) {
  // Absent records that the value did not exist, which differs from a value that existed with
  // empty data.
  if (!previous) {
    change.before = Before::Absent;
    return;
  }
  change.before = Before::Present;
  change.beforeType = static_cast<RegType>(previous->type);
  change.beforeData = std::string(previous->data);
}

// Common path of all value writes: check rights, change and save through Modify, then note the
// change. Modify raises when the save fails, so the journal gets no entry for a write that did not
// reach the hive.
void PutValue(Registry::Impl& impl, RegRoot root, const std::string& path, bool opened, const hive::Value& value) {
  CheckWritable(impl, root, path, opened);
  const bool keepBefore = impl.journal->keepsBefore();
  Change before;
  impl.Modify(root, [&](hive::Hive&) {
    hive::Key& key = KeyToChange(impl, root, path);
    // Must come before SetValue, which replaces what the found pointer refers to. Taken inside the
    // callback, it shows the value as it is at the moment of the change.
    if (keepBefore) TakeBefore(before, key.FindValue(value.name));
    key.SetValue(value);
    key.modified = hive::FileTimeNow();
    // Returned even when the new data equals the old, so every write updates the key's time and is
    // saved.
    return true;
  });
  if (impl.journal->recording()) {
    Change change = WrittenValue(impl, root, path, value);
    // Without before-images these three fields are still the defaults of a fresh Change.
    change.before = before.before;
    change.beforeType = before.beforeType;
    change.beforeData = std::move(before.beforeData);
    impl.journal->Note(change);
  }
}

}  // namespace

// Stores type Sz, whatever type the value had before.
void RegKey::WriteString(std::string_view name, std::string_view value) {
  PutValue(*reg_->impl_, root_, path_, writable_,
           MakeValue(name, RegType::Sz, hive::ToStringData(hive::Utf8To16(value))));
}

void RegKey::WriteDword(std::string_view name, std::uint32_t value) {
  std::string data(4, '\0');
  // Lowest byte first, the order ReadDword expects: 0x102 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  PutValue(*reg_->impl_, root_, path_, writable_, MakeValue(name, RegType::Dword, std::move(data)));
}

// The caller supplies the bytes in stored form; for a Dword that means four, or ReadDword will
// refuse the value.
void RegKey::WriteValue(std::string_view name, const RegValueData& value) {
  PutValue(*reg_->impl_, root_, path_, writable_, MakeValue(name, value.type, value.data));
}

// Deleting a value that does not exist is no error and leaves no journal entry, while a missing
// key raises RegistryError.
void RegKey::DeleteValue(std::string_view name) {
  CheckWritable(*reg_->impl_, root_, path_, writable_);
  const std::u16string wanted = hive::Utf8To16(name);
  // Lives outside the callback because the journal entry needs the removed value's stored name,
  // type and data after the save.
  std::optional<hive::Value> removed;
  reg_->impl_->Modify(root_, [&](hive::Hive&) {
    hive::Key& key = KeyToChange(*reg_->impl_, root_, path_);
    removed = key.RemoveValue(wanted);
    // False tells Modify that nothing changed, so no save follows and the key keeps its time.
    if (!removed) return false;
    key.modified = hive::FileTimeNow();
    return true;
  });
  ChangeJournal& journal = *reg_->impl_->journal;
  if (removed && journal.recording()) {
    Change change = KeyChange(ChangeKind::ValueDeleted, root_, reg_->impl_->StoredPath(root_, path_),
                              hive::Utf16To8(removed->name));
    if (journal.keepsBefore()) {
      change.before = Before::Present;
      change.beforeType = static_cast<RegType>(removed->type);
      change.beforeData = removed->data;
    }
    journal.Note(change);
  }
}

// Covers the whole hive this key belongs to, not just the key's own changes.
void RegKey::Flush() const { reg_->Flush(root_); }

}  // namespace tvk::platform
