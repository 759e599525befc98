// The in-memory tree of a hive: sorted sub-keys and values, Wine's name
// order, times and the text conversions the hive needs.
#include "platform/registry/hive.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <new>
#include <type_traits>

#include "platform/text/casefold.h"

namespace tvk::platform::hive {
namespace {

// The first position whose name is not before `name`.
template <typename T, typename Get>
std::size_t LowerBound(const HiveList<T>& items, std::u16string_view name, Get get) {
  // Binary search, so the list must already be in CompareNames order. The result may equal size(),
  // and a hit only means "not before", so callers that need an exact match compare once more.
  const T* it = std::lower_bound(items.begin(), items.end(), name, [&](const T& item, std::u16string_view n) {
    return CompareNames(get(item), n) < 0;
  });
  return static_cast<std::size_t>(it - items.begin());
}

std::u16string_view KeyName(Key* const& k) { return k->name; }
std::u16string_view ValueName(const StoredValue& v) { return v.name; }

// Copies name and data out of the storage, so the result still holds after its list slot is
// overwritten or shifted.
Value Owned(const StoredValue& v) { return Value{std::u16string(v.name), v.type, std::string(v.data)}; }

constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::uint64_t kTicks1601To1970 = 116444736000000000ULL;

}  // namespace

int CompareNames(std::u16string_view a, std::u16string_view b) {
  const auto& map = kLowerCase;
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Only the sign of the result has meaning, since this difference can be any size. "ab" against
    // "ABC" finds no difference in two units, and the length then decides: -1.
    int d = static_cast<int>(map[a[i]]) - static_cast<int>(map[b[i]]);
    if (d != 0) return d;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Keys live in the storage and are never destroyed one by one.
static_assert(std::is_trivially_destructible_v<Key>);

void HiveStorage::NewBlock(std::size_t atLeast) {
  // Rounds up to a multiple of 8 (13 becomes 16). Block sizes and every Take are multiples of 8,
  // so a request that fits in left_ still fits after Take rounds it.
  const std::size_t size = std::max(nextBlock_, (atLeast + 7) & ~std::size_t{7});
  // Blocks double from 16 KiB to at most 4 MiB; a larger request gets a block of its own size.
  // What was left of the previous block is not used again.
  nextBlock_ = std::min<std::size_t>(nextBlock_ * 2, 4 << 20);
  blocks_.emplace_back(size);  // aligned for any fundamental type
  top_ = blocks_.back().data();
  left_ = size;
}

void* HiveStorage::Allocate(std::size_t bytes, std::size_t align) {
  (void)align;  // every piece starts 8-byte aligned, enough for what a hive holds
  char* p = Reserve(bytes);
  Take(bytes);
  return p;
}

// `bytes` is the total wanted, including the `used` ones. Nothing has been taken yet, so a caller
// must go on with the returned pointer and drop the one it had.
char* HiveStorage::Extend(std::size_t used, std::size_t bytes) {
  if (left_ >= bytes) return top_;
  char* const old = top_;
  NewBlock(bytes);
  std::memcpy(top_, old, used);
  return top_;
}

std::u16string_view HiveStorage::Keep(std::u16string_view text) {
  if (text.empty()) return {};
  auto* p = static_cast<char16_t*>(Allocate(text.size() * sizeof(char16_t), alignof(char16_t)));
  std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
  return {p, text.size()};
}

std::string_view HiveStorage::Keep(std::string_view bytes) {
  if (bytes.empty()) return {};
  auto* p = static_cast<char*>(Allocate(bytes.size(), 1));
  std::memcpy(p, bytes.data(), bytes.size());
  return {p, bytes.size()};
}

template <typename T>
void Key::Insert(HiveList<T>& list, std::size_t at, const T& item) {
  static_assert(std::is_trivially_copyable_v<T>);
  // Capacity goes 0, 4, 8, 16. The outgrown array stays in the storage, so an old pointer into it
  // still reads, but no longer sees changes.
  if (list.size_ == list.capacity_) {
    const std::uint32_t capacity = list.capacity_ == 0 ? 4 : list.capacity_ * 2;
    T* items = static_cast<T*>(storage_->Allocate(capacity * sizeof(T), alignof(T)));
    if (list.size_ != 0) std::memcpy(items, list.items_, list.size_ * sizeof(T));
    list.items_ = items;
    list.capacity_ = capacity;
  }
  // The ranges overlap, hence memmove; with `at` equal to the size it moves nothing. The caller
  // picks `at` so that the order holds.
  std::memmove(list.items_ + at + 1, list.items_ + at, (list.size_ - at) * sizeof(T));
  list.items_[at] = item;
  ++list.size_;
}

Key* Key::FindSubkey(std::u16string_view n) const {
  // Files list keys in this order, so the last sub-key is the usual hit.
  if (subkeys.empty()) return nullptr;
  if (CompareNames(subkeys.back()->name, n) == 0) return subkeys.back();
  const std::size_t at = LowerBound(subkeys, n, KeyName);
  if (at < subkeys.size() && CompareNames(subkeys[at]->name, n) == 0) return subkeys[at];
  return nullptr;
}

// An existing key is returned untouched: `time` and the spelling of `n` apply only to a new one.
Key* Key::AddSubkey(std::u16string_view n, std::uint64_t time, bool* created) {
  std::size_t at = subkeys.size();
  if (!subkeys.empty()) {
    int last = CompareNames(subkeys.back()->name, n);
    if (last == 0) {
      if (created) *created = false;
      return subkeys.back();
    }
    if (last > 0) {
      // The last name sorts after `n`, so the search ends on an existing entry and needs no bounds
      // check.
      at = LowerBound(subkeys, n, KeyName);
      if (CompareNames(subkeys[at]->name, n) == 0) {
        if (created) *created = false;
        return subkeys[at];
      }
    }
  }
  Key* key = new (storage_->Allocate(sizeof(Key), alignof(Key))) Key(storage_);
  key->name = storage_->Keep(n);
  key->modified = time;
  Insert(subkeys, at, key);
  if (created) *created = true;
  return key;
}

Key* Key::TakeSubkey(std::u16string_view n) {
  const std::size_t at = LowerBound(subkeys, n, KeyName);
  if (at == subkeys.size() || CompareNames(subkeys[at]->name, n) != 0) return nullptr;
  Key* key = subkeys.items_[at];
  // Only the list's pointers shift; Key objects do not move, so pointers to the other sub-keys
  // stay good.
  std::memmove(subkeys.items_ + at, subkeys.items_ + at + 1, (subkeys.size_ - at - 1) * sizeof(Key*));
  --subkeys.size_;
  return key;
}

// The pointer leads into the list's array: after a value is added to or removed from this key, it
// may show another value or an outdated one.
const StoredValue* Key::FindValue(std::u16string_view n) const {
  const std::size_t at = LowerBound(values, n, ValueName);
  if (at < values.size() && CompareNames(values[at].name, n) == 0) return &values[at];
  return nullptr;
}

void Key::SetStoredValue(const StoredValue& value) {
  std::size_t at = values.size();
  // Equality is included so that rewriting the last value replaces it instead of appending a
  // duplicate.
  if (!values.empty() && CompareNames(values.back().name, value.name) >= 0) {
    at = LowerBound(values, value.name, ValueName);
    if (CompareNames(values[at].name, value.name) == 0) {
      // The stored name keeps its spelling, as a Windows value does.
      values.items_[at].type = value.type;
      values.items_[at].data = value.data;
      return;
    }
  }
  Insert(values, at, value);
}

// Replaces the list without merging or checking order. The entries are copied, but their names and
// data are not, so those must already live in this storage.
void Key::AdoptValues(const StoredValue* first, std::size_t count) {
  auto* items = static_cast<StoredValue*>(storage_->Allocate(count * sizeof(StoredValue), alignof(StoredValue)));
  std::memcpy(items, first, count * sizeof(StoredValue));
  values.items_ = items;
  values.size_ = values.capacity_ = static_cast<std::uint32_t>(count);
}

std::optional<Value> Key::SetValue(const Value& value) {
  std::optional<Value> old;
  if (const StoredValue* found = FindValue(value.name)) {
    // Must come before SetStoredValue, which overwrites the entry `found` points to.
    old = Owned(*found);
    SetStoredValue(StoredValue{found->name, value.type, storage_->Keep(value.data)});
  } else {
    SetStoredValue(StoredValue{storage_->Keep(value.name), value.type, storage_->Keep(value.data)});
  }
  return old;
}

std::optional<Value> Key::RemoveValue(std::u16string_view n) {
  const std::size_t at = LowerBound(values, n, ValueName);
  if (at == values.size() || CompareNames(values[at].name, n) != 0) return std::nullopt;
  // Copied first, because the shift below overwrites this slot.
  Value old = Owned(values[at]);
  std::memmove(values.items_ + at, values.items_ + at + 1, (values.size_ - at - 1) * sizeof(StoredValue));
  --values.size_;
  return old;
}

std::uint64_t FileTimeNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return kTicks1601To1970 + static_cast<std::uint64_t>(ts.tv_sec) * kTicksPerSecond +
         static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

std::uint32_t FileTimeToUnixSeconds(std::uint64_t fileTime) {
  // Wine divides the signed difference; times before 1970 wrap the same way.
  auto diff = static_cast<std::int64_t>(fileTime - kTicks1601To1970);
  // Division truncates toward zero: 15,000,000 ticks after 1970 give 1, half a second before gives
  // 0, and one full second before wraps to 4294967295.
  return static_cast<std::uint32_t>(diff / static_cast<std::int64_t>(kTicksPerSecond));
}

std::uint64_t UnixSecondsToFileTime(std::uint64_t seconds) {
  return kTicks1601To1970 + seconds * kTicksPerSecond;
}

}  // namespace tvk::platform::hive
