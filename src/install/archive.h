// Installing the medium's ZIP archives: each is unpacked into the one
// temporary folder "VelmarkTmp" and its top-level files are installed from
// there with the copy engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "install/installation.h"

namespace tvk {

// True when the archive was unpacked and its top-level files installed into
// `target`; false after the error box naming the archive and the target.
// A damaged or hostile archive (an entry that would land outside the
// temporary folder) is an extraction failure.
bool ExtractArchive(Installation& run, std::string_view archive, std::string_view target,
                    std::int32_t kind);

// Entries of the archive (folder entries included); 0 when the file does not
// exist. An existing file that is not a ZIP archive raises platform::ZipError.
int CountZipEntries(std::string_view archive);

// Deletes a folder and everything in it; the outcome is not examined.
void DeleteFolderTree(std::string_view folder);

// The user's temporary-files folder, with a trailing backslash.
std::string TempFolderPath();

}  // namespace tvk
