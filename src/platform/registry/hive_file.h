// Reading and atomically replacing hive files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/hive.h"
#include "platform/registry/large_block.h"
#include "platform/files/replace_file.h"

namespace tvk::platform {

class RegistryWrites;

namespace hive {

// What tells one version of a hive file from another: hives are replaced
// by renaming a new file over them, so a change shows as another inode, and
// a change in place as another size or modification time.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeSec = 0;
  std::int64_t mtimeNsec = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` now (a symbolic link is followed); a
// missing file has the stamp of no file.
FileStamp StampOf(const std::string& path);

// The whole file; nullopt when it does not exist. RegistryError when it
// exists but cannot be read. `stamp`, when given, receives the stamp of the
// file that was read.
std::optional<FileText> ReadHiveFile(const std::string& path, FileStamp* stamp = nullptr);

// When a replaced hive reaches the disk: Durability::Deferred leaves it to
// FlushHiveFile.
using platform::Durability;

// Replaces the file with `bytes` so that it is always either the old or the
// new file: a temporary file next to it is written (each piece of bytes as
// far as `writes` takes it) and renamed over it; with Durability::Now the
// file is flushed before and the folder after the rename. The old file's
// permissions and owner carry over. A symbolic link is followed and its
// target replaced. On failure the temporary file is removed, the old file
// is untouched and RegistryError is raised. Returns the new file's stamp.
FileStamp ReplaceHiveFile(const std::string& path, std::string_view bytes, RegistryWrites& writes,
                          Durability durability = Durability::Now);

// The same, with the bytes handed by `produce` to the sink it is given. An
// exception from `produce` fails the replacement as a failed write does
// (the old file stays) and goes on.
FileStamp ReplaceHiveFile(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                          RegistryWrites& writes, Durability durability = Durability::Now);

// Makes the hive file at `path` and its folder durable (fsync of both).
// RegistryError when the file cannot be flushed; a missing file has nothing
// to flush.
void FlushHiveFile(const std::string& path);

}  // namespace hive
}  // namespace tvk::platform
