// The in-memory tree of a hive: sorted sub-keys and values, Wine's name
// order, times and the text conversions the hive needs.
#include "platform/hive.h"

#include <algorithm>
#include <array>
#include <ctime>

namespace tvk::platform::hive {
namespace {

// Lower-case mapping of the BMP for the scripts that occur in names: Latin,
// Greek, Cyrillic, Armenian and full-width Latin. Built once.
struct LowerTable {
  // One slot for each char16_t value, so a lookup needs no range check. Units without a mapping,
  // surrogates included, stand for themselves.
  std::array<char16_t, 65536> map;
  LowerTable() {
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<char16_t>(i);
    auto range = [&](unsigned from, unsigned to, unsigned delta) {
      for (unsigned c = from; c <= to; ++c) map[c] = static_cast<char16_t>(c + delta);
    };
    // Pairs where the capital is at an even (or odd) code point and the
    // small letter follows it.
    auto pairs = [&](unsigned from, unsigned to) {
      // The bound is the last small letter: pairs(0x139, 0x148) ends by mapping 0x147 to 0x148. A
      // start of the wrong parity would map small letters to the next capital.
      for (unsigned c = from; c < to; c += 2) map[c] = static_cast<char16_t>(c + 1);
    };
    range('A', 'Z', 32);
    range(0xC0, 0xD6, 32);
    // The gap at 0xD7 is the multiplication sign, which has no small form.
    range(0xD8, 0xDE, 32);
    pairs(0x100, 0x137);
    pairs(0x139, 0x148);
    pairs(0x14A, 0x177);
    map[0x178] = 0xFF;
    pairs(0x179, 0x17E);
    pairs(0x182, 0x185);
    pairs(0x1A0, 0x1A5);
    pairs(0x1CD, 0x1DC);
    pairs(0x1DE, 0x1EF);
    pairs(0x1F8, 0x21F);
    pairs(0x222, 0x233);
    map[0x386] = 0x3AC;
    range(0x388, 0x38A, 37);
    map[0x38C] = 0x3CC;
    range(0x38E, 0x38F, 63);
    range(0x391, 0x3A1, 32);
    range(0x3A3, 0x3AB, 32);
    pairs(0x3D8, 0x3EF);
    range(0x400, 0x40F, 80);
    range(0x410, 0x42F, 32);
    pairs(0x460, 0x481);
    pairs(0x48A, 0x4BF);
    map[0x4C0] = 0x4CF;
    pairs(0x4C1, 0x4CE);
    pairs(0x4D0, 0x52F);
    range(0x531, 0x556, 48);
    range(0x10A0, 0x10C5, 7264);
    pairs(0x1E00, 0x1E95);
    pairs(0x1EA0, 0x1EFF);
    range(0x2160, 0x216F, 16);
    range(0x24B6, 0x24CF, 26);
    range(0xFF21, 0xFF3A, 32);
  }
};

const LowerTable& Lower() {
  static const LowerTable table;
  return table;
}

template <typename Vec, typename Get>
auto LowerBound(Vec& items, std::u16string_view name, Get get) {
  // Binary search for the first item not below the name. The items must already be sorted by
  // CompareNames, and the result may be end() or a different name, so callers compare again before
  // using it as a match.
  return std::lower_bound(items.begin(), items.end(), name,
                          [&](const auto& item, std::u16string_view n) {
                            return CompareNames(get(item), n) < 0;
                          });
}

std::u16string_view KeyName(const std::unique_ptr<Key>& k) { return k->name; }
std::u16string_view ValueName(const Value& v) { return v.name; }

constexpr std::uint64_t kTicksPerSecond = 10000000;
// 134774 days lie between 1601 and 1970; times 86400 seconds and 10000000 ticks that gives this
// number.
constexpr std::uint64_t kTicks1601To1970 = 116444736000000000ULL;

}  // namespace

char16_t LowerUnit(char16_t c) { return Lower().map[c]; }

// Only the sign of the result counts. "b" against "A" gives 98 - 97 = 1; "AB" against "abc" agrees
// for two units, so the shorter length decides and gives -1.
int CompareNames(std::u16string_view a, std::u16string_view b) {
  const auto& map = Lower().map;
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int d = static_cast<int>(map[a[i]]) - static_cast<int>(map[b[i]]);
    if (d != 0) return d;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The key stays owned by its parent. Since each one is held by its own unique_ptr, the pointer
// survives later insertions and removals of siblings.
Key* Key::FindSubkey(std::u16string_view n) const {
  // Files list keys in this order, so the last sub-key is the usual hit.
  if (!subkeys.empty() && CompareNames(subkeys.back()->name, n) == 0) return subkeys.back().get();
  auto it = LowerBound(subkeys, n, KeyName);
  if (it != subkeys.end() && CompareNames((*it)->name, n) == 0) return it->get();
  return nullptr;
}

// Keys arriving in order are appended without a search. With "a" and "c" present, adding "b" finds
// the last key greater and inserts before "c". An existing key is returned with its spelling and
// time unchanged.
Key* Key::AddSubkey(std::u16string_view n, std::uint64_t time, bool* created) {
  auto it = subkeys.end();
  if (!subkeys.empty()) {
    int last = CompareNames(subkeys.back()->name, n);
    if (last == 0) {
      if (created) *created = false;
      return subkeys.back().get();
    }
    if (last > 0) {
      // The last key sorts after the name here, so the search cannot return end() and the result
      // can be dereferenced.
      it = LowerBound(subkeys, n, KeyName);
      if (CompareNames((*it)->name, n) == 0) {
        if (created) *created = false;
        return it->get();
      }
    }
  }
  auto key = std::make_unique<Key>();
  key->name = std::u16string(n);
  key->modified = time;
  Key* raw = key.get();
  subkeys.insert(it, std::move(key));
  if (created) *created = true;
  return raw;
}

std::unique_ptr<Key> Key::TakeSubkey(std::u16string_view n) {
  auto it = LowerBound(subkeys, n, KeyName);
  if (it == subkeys.end() || CompareNames((*it)->name, n) != 0) return nullptr;
  std::unique_ptr<Key> key = std::move(*it);
  // The move left a null pointer in the slot; it has to go, since every search dereferences the
  // keys it passes.
  subkeys.erase(it);
  return key;
}

// The pointer goes into the vector itself, so adding or removing a value of this key may
// invalidate it.
const Value* Key::FindValue(std::u16string_view n) const {
  auto it = LowerBound(values, n, ValueName);
  if (it != values.end() && CompareNames(it->name, n) == 0) return &*it;
  return nullptr;
}

std::optional<Value> Key::SetValue(Value value) {
  auto it = values.end();
  // Equal and greater share this branch, so the search always lands on an element; a name past the
  // last one is simply appended.
  if (!values.empty() && CompareNames(values.back().name, value.name) >= 0) {
    it = LowerBound(values, value.name, ValueName);
    if (CompareNames(it->name, value.name) == 0) {
      // The stored name keeps its spelling, as a Windows value does.
      Value old = std::move(*it);
      it->type = value.type;
      it->data = std::move(value.data);
      // Moving the old value out took its name too. It is copied back because the sorted order
      // depends on it, while the returned value keeps its own copy.
      it->name = old.name;
      return old;
    }
  }
  values.insert(it, std::move(value));
  return std::nullopt;
}

std::optional<Value> Key::RemoveValue(std::u16string_view n) {
  auto it = LowerBound(values, n, ValueName);
  if (it == values.end() || CompareNames(it->name, n) != 0) return std::nullopt;
  Value old = std::move(*it);
  values.erase(it);
  return old;
}

std::uint64_t FileTimeNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return kTicks1601To1970 + static_cast<std::uint64_t>(ts.tv_sec) * kTicksPerSecond +
         static_cast<std::uint64_t>(ts.tv_nsec) / 100;
}

// One second before 1970 gives -1, stored as 4294967295. Division truncates toward zero, so half a
// second before 1970 gives 0.
std::uint32_t FileTimeToUnixSeconds(std::uint64_t fileTime) {
  // Wine divides the signed difference; times before 1970 wrap the same way.
  auto diff = static_cast<std::int64_t>(fileTime - kTicks1601To1970);
  return static_cast<std::uint32_t>(diff / static_cast<std::int64_t>(kTicksPerSecond));
}

// Zero gives the 1970 offset itself. Fractions dropped by FileTimeToUnixSeconds do not come back,
// so a round trip can change a time by less than a second.
std::uint64_t UnixSecondsToFileTime(std::uint64_t seconds) {
  return kTicks1601To1970 + seconds * kTicksPerSecond;
}

}  // namespace tvk::platform::hive
