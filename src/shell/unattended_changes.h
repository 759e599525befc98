// What an installation run wrote besides the files it logs itself: the
// files (new or changed, found by size and time of last write) below a few
// host folders, and the registry values below the keys the installer and
// the CAD programs use. A snapshot is taken before the run and compared
// with one taken after it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace tvk {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t lastWrite = 0;
  bool operator==(const FileStamp&) const = default;
};

struct ChangeSnapshot {
  std::map<std::string, FileStamp> files;     // host path -> stamp
  std::map<std::string, std::string> values;  // "ROOT\key: name" -> shown value
};

// Files below `fileRoots` (host folders; missing ones are skipped) and the
// registry values of the machine's product, uninstall and CAD keys.
ChangeSnapshot TakeSnapshot(platform::Machine& machine,
                            const std::vector<std::filesystem::path>& fileRoots);

struct Changes {
  std::vector<std::string> files;   // host paths, sorted
  std::vector<std::string> values;  // "ROOT\key: name = value", sorted
};

// New or changed entries of `after`.
Changes Compare(const ChangeSnapshot& before, const ChangeSnapshot& after);

}  // namespace tvk
