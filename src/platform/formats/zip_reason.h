// libzip's errors as the installer words them: in Polish, like every other
// text a user sees, instead of libzip's English.
#pragma once

#include <zip.h>

#include <string>

namespace tvk::platform {

// The reason for `error`: the text of its libzip code, followed by the
// system's text where a system call failed (a read error, for instance).
std::string ZipReason(const zip_error_t* error);
// The reason for the last error of an archive or of an open entry.
std::string ZipReason(zip_t* archive);
std::string ZipReason(zip_file_t* entry);

}  // namespace tvk::platform
