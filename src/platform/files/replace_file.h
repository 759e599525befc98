// Atomic replacement of a file by a new version written beside it: the one
// way the platform puts whole files in place (hives, INI and loader files,
// shell links, copied files).
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/files/fd.h"

namespace tvk::platform {

// When a replaced file reaches the disk.
enum class Durability {
  Now,       // file and folder flushed (fsync) before the call returns
  Deferred,  // renamed into place only; a later flush (or the system's
             // own writeback) makes it durable
};

// Puts the fully written temporary file `temp` (open in `temp`, named
// `tempPath`, in the folder of `target`) in place of `target`, so that
// `target` is always either the old or the new file. With Durability::Now
// the new file's data is flushed before the rename and the folder after it,
// so that both the content and the name survive a crash. `temp` is closed
// in any case; `written`, when given, receives the new file's status,
// taken from the file itself before the rename (a rename keeps inode, size
// and times). Returns 0, or the errno of the step that failed, in which
// case the temporary file is removed and `target` is untouched. A failed
// flush of the folder after the rename is not a failure: the file is
// already in place and the next flush of the folder covers it.
int ReplaceWithTemp(Fd& temp, const std::string& tempPath, const std::string& target, Durability durability,
                    struct stat* written = nullptr);

// fsync of the folder `dir`, so that a rename in it is durable: 0 or errno.
int FlushFolder(const std::string& dir);

}  // namespace tvk::platform
