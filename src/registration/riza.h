// Detection of the partner firm's installed programs: each registers itself
// with an INI file in "<common application data>\RizA\DirectCAD\Apps".
#pragma once

#include <string>
#include <string_view>

namespace tvk {

// The program path of the installed application with this short name
// (ASCII letters compared without regard to case) whose program file
// exists; among several, the one whose INI file was written last. Empty
// when there is none.
std::string FindRizAApp(std::string_view shortName);

// The name without its extension (the part from its last dot):
// "VozeRureru.ini" -> "VozeRureru".
std::string FileBaseName(std::string_view name);

// A file's times as local date-times (days since 1899-12-30 with the time
// of day as fraction), shifted by the machine's time-zone bias only.
struct FileDates {
  double creation = 0;
  double lastAccess = 0;
  double lastWrite = 0;
};
// False when the file cannot be opened for reading.
bool GetFileDates(std::string_view path, FileDates& dates);

}  // namespace tvk
