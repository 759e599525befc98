// Entries of the machine's change journal as tests expect them, and their
// printing in failure messages (kind and names instead of a byte dump).
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/registry/change_journal.h"

namespace tvk::platform {

inline void PrintTo(const Change& c, std::ostream* os) {
  *os << "{kind " << static_cast<int>(c.kind) << ", path \"" << c.path << "\"";
  if (!c.target.empty()) *os << ", target \"" << c.target << "\"";
  if (!c.name.empty()) *os << ", name \"" << c.name << "\"";
  if (c.type != RegType::None) *os << ", type " << static_cast<int>(c.type);
  if (!c.text.empty()) *os << ", text \"" << c.text << "\"";
  if (c.number != 0) *os << ", number " << c.number;
  if (c.before != Before::NotTaken) {
    *os << ", before " << (c.before == Before::Absent ? "absent" : "present");
    if (c.beforeType != RegType::None) *os << " type " << static_cast<int>(c.beforeType);
    if (!c.beforeData.empty()) *os << " " << c.beforeData.size() << " bytes";
  }
  *os << "}";
}

}  // namespace tvk::platform

namespace tvk::testing {

// A file or folder entry (host paths); `target` for a rename.
inline platform::Change FileEntry(platform::ChangeKind kind, std::string path, std::string target = {}) {
  platform::Change c;
  c.kind = kind;
  c.path = std::move(path);
  c.target = std::move(target);
  return c;
}

// A key created or deleted, or a value removed (`name`).
inline platform::Change KeyEntry(platform::ChangeKind kind, platform::RegRoot root, std::string key,
                                 std::string name = {}) {
  platform::Change c;
  c.kind = kind;
  c.root = root;
  c.path = std::move(key);
  c.name = std::move(name);
  return c;
}

// A value written: a string type with `text`, REG_DWORD with `number`.
inline platform::Change ValueEntry(platform::RegRoot root, std::string key, std::string name, platform::RegType type,
                                   std::string text, std::int64_t number = 0) {
  platform::Change c = KeyEntry(platform::ChangeKind::ValueWritten, root, std::move(key), std::move(name));
  c.type = type;
  c.text = std::move(text);
  c.number = number;
  return c;
}

// A record appended to the installation log `log` (a Windows path).
inline platform::Change LogEntry(std::string log, std::int64_t kind, std::string text) {
  platform::Change c;
  c.kind = platform::ChangeKind::LogRecord;
  c.path = std::move(log);
  c.text = std::move(text);
  c.number = kind;
  return c;
}

inline std::vector<platform::Change> Listed(std::span<const platform::Change> changes) {
  return {changes.begin(), changes.end()};
}

}  // namespace tvk::testing
