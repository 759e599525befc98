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

// Temporary files and their leftovers. A writer holds an exclusive flock
// on its temporary file from its creation until it renames or removes it;
// the kernel drops the lock when the writer ends in any way. A temporary
// file whose lock can be taken is therefore the leftover of a writer that
// is gone (a killed program), whatever its name says.
//
// Takes that lock on the file just created at `path` and open in `fd`.
// False when the name no longer leads to the file (another program's
// clearing removed it before the lock was held): the caller makes another.
// On a file system without locks the file stays unlocked, and no clearing
// can take it for a leftover either.
bool LockNewTemp(int fd, const std::string& path);

// Removes `path` when it is a leftover: a regular file (a link is never
// followed) whose lock can be taken. True when it was removed.
bool RemoveIfLeftover(const std::string& path);

// fsync of the folder `dir`, so that a rename in it is durable: 0 or errno.
int FlushFolder(const std::string& dir);

}  // namespace tvk::platform
