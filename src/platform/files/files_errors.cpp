// Win32 last-error codes and their texts as a Polish Windows words them.
#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/file_site.h"
#include "resources/strings/files.h"

namespace tvk::platform {
namespace {
// Turns errno values into Win32 codes and those codes into Polish sentences, and keeps one last
// code per thread. Win32FromErrno does the mapping, and ErrnoMessage feeds its result to
// SystemErrorMessage. Fail and ChangeForbidden store a code for LastError, while the conversions
// leave it alone. A stored code must be read on the thread that set it, before another failure
// there replaces it.
thread_local std::uint32_t lastError = kErrorSuccess;
// A pipe whose reader is gone (only the log, a pipe it may be given, meets it).
constexpr std::uint32_t kErrorBrokenPipe = 109;
}  // namespace

std::uint32_t LastError() { return lastError; }
void SetLastError(std::uint32_t code) { lastError = code; }

std::string SystemErrorMessage(std::uint32_t code) {
  switch (code) {
    case kErrorSuccess: return "Operacja ukończona pomyślnie.";
    case kErrorFileNotFound: return "Nie można odnaleźć określonego pliku.";
    case kErrorPathNotFound: return "Nie można odnaleźć określonej ścieżki.";
    case kErrorAccessDenied: return "Odmowa dostępu.";
    case kErrorNotSameDevice: return "System nie może przenieść pliku na inną stację dysków.";
    case kErrorSharingViolation:
      return "Proces nie może uzyskać dostępu do pliku, ponieważ jest on używany przez inny proces.";
    case kErrorFileExists: return "Plik istnieje.";
    case kErrorDiskFull: return "Na dysku jest za mało miejsca.";
    case kErrorBrokenPipe: return "Potok został zakończony.";
    case kErrorInvalidName:
      return "Nazwa pliku, nazwa katalogu lub składnia etykiety woluminu jest niepoprawna.";
    case kErrorDirNotEmpty: return "Katalog nie jest pusty.";
    case kErrorAlreadyExists: return "Nie można utworzyć pliku, który już istnieje.";
    case kErrorBadExeFormat: return "%1 nie jest prawidłową aplikacją systemu Win32.";
    case kErrorDirectory: return "Nazwa katalogu jest nieprawidłowa.";
    case kErrorCantAccessFile: return "System nie może uzyskać dostępu do pliku.";
    case kErrorSourceChanged: return std::string(text::kSourceChanged);
    // Keeps the number in decimal, so that codes without a text can still be told apart.
    default: return "Nieznany błąd (" + std::to_string(code) + ").";
  }
}

std::uint32_t Win32ErrorFromErrno(int err, const std::filesystem::path& host) {
  return detail::Win32FromErrno(err, host);
}

std::string ErrnoMessage(int err, const std::filesystem::path& host) {
  return SystemErrorMessage(detail::Win32FromErrno(err, host));
}

namespace detail {

// The constant result lets a bool function store the code and give up in one return statement.
bool Fail(std::uint32_t code) {
  SetLastError(code);
  return false;
}

// Several errno values share one code, so the errno cannot be recovered from it; `host` matters
// for ENOENT alone.
std::uint32_t Win32FromErrno(int err, const std::filesystem::path& host) {
  switch (err) {
    case 0: return kErrorSuccess;
    case ENOENT: {
      // With `ec` passed, a parent that cannot be examined counts as no directory instead of
      // throwing.
      std::error_code ec;
      // For a missing /a/b/c.txt, the file is what is missing if /a/b is a directory, otherwise
      // the path is. A bare relative name has an empty parent and gives the path code.
      return std::filesystem::is_directory(host.parent_path(), ec) ? kErrorFileNotFound
                                                                   : kErrorPathNotFound;
    }
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kErrorAccessDenied;
    // kErrorFileExists never comes from this mapping.
    case EEXIST: return kErrorAlreadyExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrorDiskFull;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENAMETOOLONG:
    case EILSEQ: return kErrorInvalidName;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    case EXDEV: return kErrorNotSameDevice;
    case EPIPE: return kErrorBrokenPipe;
    // An errno without a case, such as EIO, still counts as a failure.
    default: return kErrorAccessDenied;
  }
}

// Judges the Windows path, not the host path, and leaves the last error untouched when the change
// is allowed.
bool ChangeForbidden(const Resolved& r) {
  if (CurrentFileSite().writes().MayChange(r.windows)) return false;
  SetLastError(kErrorAccessDenied);
  return true;
}

// "Open" with C:\a.txt and kErrorAccessDenied gives: Open "C:\a.txt". Odmowa dostępu.
std::string ErrorText(std::string_view what, std::string_view windowsPath, std::uint32_t code) {
  return std::string(what) + " \"" + std::string(windowsPath) + "\". " + SystemErrorMessage(code);
}

}  // namespace detail
}  // namespace tvk::platform
