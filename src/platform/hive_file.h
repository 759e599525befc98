// Reading and atomically replacing hive files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hive.h"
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

// The same, with the bytes handed by `produce` to the sink it is given.
// Each piece goes to disk while the next ones are made, so that at the end
// little is left to flush. An exception from `produce` fails the
// replacement as a failed write does (the old file stays) and goes on.
void ReplaceHiveFile(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                     FaultModel& faults);

}  // namespace hive
}  // namespace tvk::platform
