// The ZIP reader of the installation medium's archives (".zxt", ".zip").
//
// Contract
// - Archives and target folders are Windows paths of the machine prefix.
// - Extraction streams entry by entry through one fixed buffer: memory does
//   not grow with the size of the archive or of its entries. Files are
//   written through the platform's file layer, so the machine's rights and
//   faults apply to them as to every other write.
// - Folders of the archive are recreated below the target; entry names are
//   taken as UTF-8 (CP437 names without the UTF-8 flag are converted).
// - An entry that would land outside the target is refused before anything
//   of it is written: a name that is absolute ("/x", "\x"), carries a drive
//   or stream colon ("C:\x"), or has a ".." component (with '/' or '\' as
//   separator), and every symbolic-link entry. Such an archive counts as
//   damaged.
// - Every failure raises ZipError: a missing file, a file that is not a ZIP
//   archive or is truncated, a CRC or inflate error, a refused entry, a
//   write that fails (the text then names the system's reason), the limits
//   below. Every refusal names the entry and the reason.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/files.h"

namespace tvk::platform {

inline constexpr std::uint32_t kErrorInvalidData = 13;

class ZipError : public IoError {
 public:
  explicit ZipError(const std::string& message) : IoError(kErrorInvalidData, message) {}
};

// Number of entries of the archive, folder entries included.
std::uint64_t ZipEntryCount(std::string_view archive);

// Unpacks every entry of the archive into `folder` (which must exist).
// Entries already unpacked stay when a later one fails. Before anything is
// written the archive is refused when an entry is a bomb (larger than 2 GiB,
// or above 1 MiB and more than 100 times its compressed size), when its
// path is more than 256 folders deep or too long for the system, or when its files together do not fit
// into the free space of the folder's file system (the text then says the
// disk is full). `cancelled`, asked before each entry, stops the unpacking:
// the result is then false.
bool ZipExtractAll(std::string_view archive, std::string_view folder,
                   const std::function<bool()>& cancelled = {});

}  // namespace tvk::platform
