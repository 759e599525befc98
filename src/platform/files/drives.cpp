#include "platform/files/drives.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/files/file_site.h"

namespace tvk::platform {

std::vector<std::string> LogicalDrives() {
  namespace fs = std::filesystem;
  std::vector<std::string> roots;
  const fs::path devices = CurrentFileSite().dir() / "dosdevices";
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    // A drive is a link (or folder) "x:" that leads to a folder; "x::" names
    // the raw device and is no drive.
    std::error_code ec;
    if (!fs::is_directory(devices / std::string{letter, ':'}, ec)) continue;
    roots.push_back(std::string{static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), ':', '\\'});
  }
  return roots;
}

}  // namespace tvk::platform
