// One registry hive in memory and its text form, Wine's "WINE REGISTRY
// Version 2" files (system.reg, user.reg, userdef.reg).
//
// Names are kept as UTF-16 code units and value data as raw bytes, so every
// hive loads and saves losslessly. Sub-keys and values are kept sorted in
// Wine's order (CompareNames), which is also the order they are written in.
// A hive written by Wine and saved back unchanged is byte-identical.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

struct Value {
  std::u16string name;  // empty: the default value
  std::uint32_t type = 0;
  std::string data;     // raw bytes; strings are UTF-16LE with their NUL
};

struct Key {
  std::u16string name;
  std::uint64_t modified = 0;  // FILETIME: 100 ns units since 1601
  std::optional<std::u16string> className;
  bool link = false;
  std::vector<Value> values;                 // sorted by CompareNames
  std::vector<std::unique_ptr<Key>> subkeys;  // sorted by CompareNames

  Key* FindSubkey(std::u16string_view name) const;
  // The sub-key of that name, created (with `modified` as its time) when
  // missing. `created` tells which happened.
  Key* AddSubkey(std::u16string_view name, std::uint64_t modified, bool* created = nullptr);
  // Removes and returns the sub-key (nullptr when missing).
  std::unique_ptr<Key> TakeSubkey(std::u16string_view name);
  const Value* FindValue(std::u16string_view name) const;
  // Inserts or replaces the value of the same name; returns the old one.
  std::optional<Value> SetValue(Value value);
  std::optional<Value> RemoveValue(std::u16string_view name);
};

struct Hive {
  // The comment on line 2, e.g. "REGISTRY\\Machine" as written in the file.
  std::string relativeTo;
  // "#arch=" option ("win64"); empty when the file had none.
  std::string arch;
  Key root;
};

// Wine's name order: UTF-16 units compared after lowercasing, the shorter
// name first when one is a prefix of the other. <0, 0, >0.
int CompareNames(std::u16string_view a, std::u16string_view b);
char16_t LowerUnit(char16_t c);

// Parses a hive text. `now` (FILETIME) is the time of keys whose line
// carries none. Raises HiveParseError for text that is not a hive or holds
// a line this reader does not understand, so a hive is never rewritten with
// a part of it dropped.
Hive ParseHive(std::string_view text, std::uint64_t now);
// Wine's canonical text of a hive: pure ASCII, Wine's order and wrapping.
std::string WriteHive(const Hive& hive);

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
