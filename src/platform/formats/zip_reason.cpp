/*
 * Turns a libzip error into one user-facing text. The zip_error_t overload does the work: it maps
 * the code to a fixed text and adds the system's message where an errno lies behind the failure.
 * The archive and entry overloads pass on the error kept inside their handle, so call them before
 * that handle is closed or used again.
 */
#include "platform/formats/zip_reason.h"

#include <filesystem>
#include <string_view>

#include "platform/files/files.h"
#include "resources/strings/zip.h"

namespace tvk::platform {
namespace {

std::string_view CodeText(int code) {
  switch (code) {
    case ZIP_ER_MULTIDISK: return text::kZipReasonMultiDisk;
    case ZIP_ER_SEEK: return text::kZipReasonSeek;
    case ZIP_ER_READ: return text::kZipReasonRead;
    case ZIP_ER_CRC: return text::kZipReasonCrc;
    case ZIP_ER_NOENT: return text::kZipReasonNoEntry;
    case ZIP_ER_OPEN: return text::kZipReasonOpen;
    case ZIP_ER_ZLIB: return text::kZipReasonInflate;
    case ZIP_ER_MEMORY: return text::kZipReasonMemory;
    case ZIP_ER_COMPNOTSUPP: return text::kZipReasonMethod;
    case ZIP_ER_EOF: return text::kZipReasonEnd;
    case ZIP_ER_NOZIP: return text::kZipNotAZip;
    case ZIP_ER_INCONS: return text::kZipReasonInconsistent;
    case ZIP_ER_ENCRNOTSUPP: return text::kZipReasonEncryption;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return text::kZipReasonEncrypted;
    case ZIP_ER_TELL: return text::kZipReasonTell;
    case ZIP_ER_COMPRESSED_DATA: return text::kZipReasonData;
    case ZIP_ER_CANCELLED: return text::kZipReasonCancelled;
    // An empty view marks a code without a text of its own; ZipReason tests for it and shows the
    // number instead.
    default: return {};
  }
}

}  // namespace

std::string ZipReason(const zip_error_t* error) {
  // libzip's accessors take a non-const error but only read it.
  auto* e = const_cast<zip_error_t*>(error);
  const int code = zip_error_code_zip(e);
  std::string out(CodeText(code));
  if (out.empty()) out = std::string(text::kZipReasonOther) + std::to_string(code) + ")";
  // For other error types, zlib's for instance, the second code is not an errno and must not be
  // worded as one.
  if (zip_error_system_type(e) == ZIP_ET_SYS && zip_error_code_system(e) != 0) {
    out += ": ";
    out += ErrnoMessage(zip_error_code_system(e), {});
  }
  return out;
}

std::string ZipReason(zip_t* archive) { return ZipReason(zip_get_error(archive)); }

std::string ZipReason(zip_file_t* entry) { return ZipReason(zip_file_get_error(entry)); }

}  // namespace tvk::platform
