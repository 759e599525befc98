/*
 * Writes whole files through the platform's atomic write, reporting failure either as false with
 * LastError or as an exception.
 */
#include "cad/file_output.h"

#include <string>

#include "platform/files/files.h"
#include "resources/strings/cad.h"

namespace tvk {

bool ReplaceFileContent(std::string_view path, std::string_view bytes) {
  const std::uint32_t attributes = platform::GetFileAttributes(path);
  // Failed attribute lookups skip the read-only test and go on to the write, so a file that does
  // not exist yet is not refused here.
  if (attributes != platform::kInvalidAttributes && (attributes & platform::kAttrReadOnly)) {
    platform::SetLastError(platform::kErrorAccessDenied);
    return false;
  }
  return platform::WriteFileAtomic(path, bytes);
}

void ReplaceFileContentOrThrow(std::string_view path, std::string_view bytes) {
  if (ReplaceFileContent(path, bytes)) return;
  // The code is saved first, since building the message makes further calls that could replace
  // LastError.
  const std::uint32_t code = platform::LastError();
  throw platform::IoError(code, std::string(text::kLoaderWriteFailed) + std::string(path) +
                                    ": " + platform::SystemErrorMessage(code));
}

}  // namespace tvk
