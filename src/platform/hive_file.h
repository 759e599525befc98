// Reading and atomically replacing hive files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/large_block.h"

namespace tvk::platform {

class FaultModel;

namespace hive {

// The whole file; nullopt when it does not exist. RegistryError when it
// exists but cannot be read.
std::optional<FileText> ReadHiveFile(const std::string& path);

// Replaces the file with `bytes` so that it is always either the old or the
// new file: a temporary file next to it is written (its bytes taken from the
// fault model's write budget), flushed to disk and renamed over it. The
// old file's permissions and owner carry over. A symbolic link is followed
// and its target replaced. On failure the temporary file is removed, the old
// file is untouched and RegistryError is raised.
void ReplaceHiveFile(const std::string& path, std::string_view bytes, FaultModel& faults);

}  // namespace hive
}  // namespace tvk::platform
