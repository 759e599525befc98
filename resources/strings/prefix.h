// Texts of the machine prefix itself (UTF-8): why a prefix cannot be used.
// They reach the user as the reason the program ends before it starts.
#pragma once

#include <string_view>

namespace tvk::text {

// Drive C: of the prefix ("dosdevices/c:"), followed by its host path.
inline constexpr std::string_view kDriveCLoop = "Dysk C: prefiksu jest pętlą dowiązań symbolicznych: ";
inline constexpr std::string_view kDriveCMissing = "Dysk C: prefiksu prowadzi do nieistniejącego miejsca: ";
inline constexpr std::string_view kDriveCUnreachable = "Dysk C: prefiksu jest niedostępny: ";
inline constexpr std::string_view kDriveCNotFolder = "Dysk C: prefiksu nie jest folderem: ";
inline constexpr std::string_view kDriveCNoWindows =
    "Dysk C: prefiksu nie zawiera folderu systemu Windows (windows\\system32): ";

}  // namespace tvk::text
