// The installation log "Uninstall.dat" that the product's uninstaller
// replays: fixed 260-byte records without header or trailer.
//   offset 0, 4 bytes: kind, signed 32-bit little-endian
//   offset 4, 1 byte:  length of the text, 0..255
//   offset 5, 255 bytes: the path in the ANSI code page (bytes after
//                        `length` are zero)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"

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
// One record read back from a log.
struct UninstallRecord {
  std::int32_t kind = 0;
  std::string path;  // UTF-8, or the stored ANSI bytes (UninstallText::Stored)
  bool operator==(const UninstallRecord&) const = default;
};

// How a decoded record gives its path: converted from the ANSI code page to
// UTF-8, as the installer knows it, or as the bytes the record stores.
enum class UninstallText { Utf8, Stored };

// The records of a log's bytes, in order: what EncodeUninstallRecord wrote
// (the path as the code page holds it, cut as it was stored). Only whole
// records count, as the uninstaller reads them: bytes after the last whole
// record are not a record. A text length is never read past its record.
std::vector<UninstallRecord> DecodeUninstallLog(std::string_view bytes,
                                                UninstallText text = UninstallText::Utf8);

// Appends a record to the open log; raises platform::IoError when the log
// is not open or the write fails (a full disk), after cutting the file back
// to its last whole record. A record written is noted in the machine's
// change journal with the path as given (UTF-8, before the conversion).
void AppendUninstallRecord(platform::File& log, std::int32_t kind, std::string_view path);

// The "Uninstall.dat" of one installation run: created empty, appended to
// record by record, closed once its last record is written. A log left
// open is closed quietly when the object goes (the run is already failing).
class UninstallLog {
 public:
  UninstallLog() = default;
  ~UninstallLog();
  UninstallLog(const UninstallLog&) = delete;
  UninstallLog& operator=(const UninstallLog&) = delete;

  // Creates (or empties) the file `path`; raises platform::IoError.
  void Create(const std::string& path);
  bool is_open() const { return file_.has_value(); }
  // Raises platform::IoError as AppendUninstallRecord does, also when the
  // log was never created or is closed.
  void Append(std::int32_t kind, std::string_view path);
  // Flushes and closes; a flush or close that fails raises.
  void Close();

 private:
  std::optional<platform::File> file_;
};

}  // namespace tvk
