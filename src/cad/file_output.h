// Replacing whole files in the product and CAD folders so that no
// half-written file is ever left behind: the new content goes to a
// temporary file that then takes the old file's place.
#pragma once

#include <string_view>

namespace tvk {

// False with LastError when the file cannot be replaced; a read-only file
// is refused (ERROR_ACCESS_DENIED) as Windows refuses to open it for writing.
bool ReplaceFileContent(std::string_view path, std::string_view bytes);

// ReplaceFileContent that raises platform::IoError naming the file.
void ReplaceFileContentOrThrow(std::string_view path, std::string_view bytes);

}  // namespace tvk
