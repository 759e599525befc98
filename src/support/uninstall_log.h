// The installation log "Uninstall.dat" that the product's uninstaller
// replays: fixed 260-byte records without header or trailer.
//   offset 0, 4 bytes: kind, signed 32-bit little-endian
//   offset 4, 1 byte:  length of the text, 0..255
//   offset 5, 255 bytes: the path in the ANSI code page (bytes after
//                        `length` are zero)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/state.h"

namespace tvk {

enum InstallKind : std::int32_t {
  kLogProductDir = 0,  // the product folder, always the first record
  kLogShortcut = 1,    // the desktop shortcut file
  kLogFile10 = 10, kLogFile11 = 11, kLogFile12 = 12, kLogFile13 = 13,  // installed files
};

inline constexpr std::size_t kUninstallRecordSize = 260;
inline constexpr std::string_view kUninstallLogName = "Uninstall.dat";

// The record's bytes; the path (UTF-8) is converted to the ANSI code page
// and cut to 255 bytes.
std::string EncodeUninstallRecord(std::int32_t kind, std::string_view path);
// Appends a record to the open log; raises platform::IoError when the log
// is not open or the write fails (a full disk), after cutting the file back
// to its last whole record. A record written is noted in the machine's
// change journal with the path as given (UTF-8, before the conversion).
void AppendUninstallRecord(InstallerState& st, std::int32_t kind, std::string_view path);

}  // namespace tvk
