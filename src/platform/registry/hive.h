// One registry hive in memory and its text form, Wine's "WINE REGISTRY
// Version 2" files (system.reg, user.reg, userdef.reg).
//
// Names are kept as UTF-16 code units and value data as raw bytes, so every
// hive loads and saves losslessly. Sub-keys and values are kept sorted in
// Wine's order (CompareNames), which is also the order they are written in.
// A hive written by Wine and saved back unchanged is byte-identical.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/large_block.h"

namespace tvk::platform::hive {

// A text that is not a hive, with the line where reading stopped.
class HiveParseError : public std::runtime_error {
 public:
  HiveParseError(int line, const std::string& what)
      : std::runtime_error(what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// A value as callers hand it to a key and get it back: it owns its name
// and data.
struct Value {
  std::u16string name;  // empty: the default value
  std::uint32_t type = 0;
  std::string data;     // raw bytes; strings are UTF-16LE with their NUL
};

// A value as a key keeps it: name and data live in the hive's storage and
// stay valid for as long as the hive does.
struct StoredValue {
  std::u16string_view name;  // empty: the default value
  std::uint32_t type = 0;
  std::string_view data;     // raw bytes; strings are UTF-16LE with their NUL
};

// Memory of one hive's keys, names, data and lists, taken from large
// blocks and given back only with the hive. Loading a hive then costs a
// few allocations instead of several for every key and value, and freeing
// it costs as few. What a change replaces stays until the hive goes, which
// is little: the program changes a hive a few hundred times at most.
class HiveStorage {
 public:
  HiveStorage() = default;
  HiveStorage(const HiveStorage&) = delete;
  HiveStorage& operator=(const HiveStorage&) = delete;

  void* Allocate(std::size_t bytes, std::size_t align);
  std::u16string_view Keep(std::u16string_view text);
  std::string_view Keep(std::string_view bytes);

  // Room for `bytes` at the top, 8-byte aligned, not yet taken: a reader
  // writes up to that much and then takes what it wrote with Take.
  char* Reserve(std::size_t bytes) {
    if (left_ < bytes) NewBlock(bytes);
    return top_;
  }
  // Room for `bytes` in all for the reservation in progress, whose first
  // `used` bytes are kept (they move when the block is full).
  char* Extend(std::size_t used, std::size_t bytes);
  void Take(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    top_ += bytes;
    left_ -= bytes;
  }

 private:
  void NewBlock(std::size_t atLeast);

  std::vector<LargeBlock> blocks_;
  char* top_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextBlock_ = 16 * 1024;
};

// A list kept in the hive's storage; its key changes it, callers read it.
template <typename T>
class HiveList {
 public:
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("HiveList::at");
    return items_[i];
  }
  const T& front() const { return items_[0]; }
  const T& back() const { return items_[size_ - 1]; }

 private:
  friend struct Key;
  T* items_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

struct Key {
  explicit Key(HiveStorage* storage) : storage_(storage) {}
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  Key(Key&&) = default;
  Key& operator=(Key&&) = default;

  std::u16string_view name;
  std::uint64_t modified = 0;  // FILETIME: 100 ns units since 1601
  std::optional<std::u16string_view> className;
  bool link = false;
  HiveList<StoredValue> values;  // sorted by CompareNames
  HiveList<Key*> subkeys;        // sorted by CompareNames

  Key* FindSubkey(std::u16string_view name) const;
  // The sub-key of that name, created (with `modified` as its time) when
  // missing. `created` tells which happened.
  Key* AddSubkey(std::u16string_view name, std::uint64_t modified, bool* created = nullptr);
  // Removes the sub-key and returns it (nullptr when missing). It stays in
  // the hive's storage until the hive is destroyed.
  Key* TakeSubkey(std::u16string_view name);
  const StoredValue* FindValue(std::u16string_view name) const;
  // Inserts or replaces the value of the same name; returns the old one.
  std::optional<Value> SetValue(const Value& value);
  std::optional<Value> RemoveValue(std::u16string_view name);

  // For a reader whose names and data are already in this hive's storage:
  // inserts or replaces without copying them, and takes a whole run of
  // values sorted by name, each name once, into a key that has none.
  void SetStoredValue(const StoredValue& value);
  void AdoptValues(const StoredValue* first, std::size_t count);

 private:
  template <typename T>
  void Insert(HiveList<T>& list, std::size_t at, const T& item);

  HiveStorage* storage_;
};

struct Hive {
  Hive() : storage(std::make_unique<HiveStorage>()), root(storage.get()) {}
  Hive(Hive&&) = default;
  Hive& operator=(Hive&&) = default;

  // The comment on line 2, e.g. "REGISTRY\\Machine" as written in the file.
  std::string relativeTo;
  // "#arch=" option ("win64"); empty when the file had none.
  std::string arch;
  // Holds every key but the root, and all names, data and lists.
  std::unique_ptr<HiveStorage> storage;
  Key root;
};

// Wine's name order: UTF-16 units compared after lowercasing, the shorter
// name first when one is a prefix of the other. <0, 0, >0.
int CompareNames(std::u16string_view a, std::u16string_view b);

// Parses a hive text. `now` (FILETIME) is the time of keys whose line
// carries none. Raises HiveParseError for text that is not a hive or holds
// a line this reader does not understand, so a hive is never rewritten with
// a part of it dropped.
Hive ParseHive(std::string_view text, std::uint64_t now);
// Wine's canonical text of a hive: pure ASCII, Wine's order and wrapping.
std::string WriteHive(const Hive& hive);
// The same text in place of the content of `out`, whose memory is reused:
// a program that saves a hive after every change keeps one buffer for it.
void WriteHive(const Hive& hive, std::string& out);
// The same text handed to `sink` in pieces of about a megabyte as it is
// made; `buffer` holds one piece at a time and afterwards keeps its room,
// not a text, for the next call.
using ByteSink = std::function<void(std::string_view)>;
void WriteHive(const Hive& hive, std::string& buffer, const ByteSink& sink);

// FILETIME of the current time, and its conversion to Unix seconds.
std::uint64_t FileTimeNow();
std::uint32_t FileTimeToUnixSeconds(std::uint64_t fileTime);
std::uint64_t UnixSecondsToFileTime(std::uint64_t seconds);

// UTF-8 <-> UTF-16 as the hive needs it: a lone surrogate travels as its
// three-byte form (WTF-8), an invalid UTF-8 byte is dropped as Wine drops it.
std::u16string Utf8To16(std::string_view utf8);
std::string Utf16To8(std::u16string_view utf16);
// UTF-16LE bytes of a text, with a terminating NUL.
std::string ToStringData(std::u16string_view text);
// The text of string data: UTF-16LE bytes up to the first NUL.
std::u16string FromStringData(std::string_view data);

// A key text in canonical form: names separated by single backslashes,
// none leading or trailing.
std::string CanonicalKeyPath(std::string_view key);
// The names of a canonical path.
std::vector<std::u16string> SplitKeyPath(std::string_view canonical);
// Whether `inner` is `outer` or lies below it (canonical paths, case
// ignored as names are compared).
bool KeyPathWithin(std::string_view inner, std::string_view outer);

}  // namespace tvk::platform::hive
