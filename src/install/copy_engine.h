// The copy engine of the installation run: puts files in place, reports
// each one (folder, file, count) to the run's progress receiver, logs each
// one in the run's "Uninstall.dat" and asks before each file whether the
// run must stop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "install/installation.h"

namespace tvk {

// Copies every file directly inside `source` into `target` (subfolders are
// neither copied nor entered). False on the first failing file, when the
// source cannot be listed (after its message) or on an abort (silently).
// A source file that cannot be opened or a target that cannot be created
// raises platform::IoError. Each copied file is a new file with the time of
// the copy.
bool CopyFolderFiles(Installation& run, std::string_view source, std::string_view target,
                     std::int32_t kind);
// As CopyFolderFiles, from a folder of the installer's own whose files are
// not needed afterwards (an archive extracted there): a file whose name is
// new in `target` is moved there instead of copied (see
// platform::MoveFolderEntry) and so has the time of its extraction.
bool MoveFolderFiles(Installation& run, std::string_view source, std::string_view target,
                     std::int32_t kind);

// Copies one file keeping its times; a relative source is taken relative to
// the process's working directory. Shows no message; ignores the abort
// token. A log record that cannot be written raises platform::IoError. A
// refused source (a link leaving the medium, a file that changed while it
// was copied) is noted in the log with its reason, which `refusal`, when
// given, receives for the caller's message.
bool CopySingleFile(Installation& run, std::string_view source, std::string_view target,
                    std::int32_t kind, std::string* refusal = nullptr);

// The system copy over an existing (even read-only) target; the result is
// never read-only.
bool CopyFileOver(std::string_view source, std::string_view target);

// Removes the read-only attribute of an existing file.
void ClearReadOnly(std::string_view file);

// Appends the record {kind, path} to the run's open "Uninstall.dat".
void LogInstalledFile(Installation& run, std::string_view path, std::int32_t kind);

// Counts one more installed file and reports the count.
void AdvanceProgress(Installation& run);

}  // namespace tvk
