// Texts of the installation record and of its check (/VERIFY) (UTF-8).
#pragma once

#include <string_view>

namespace tvk::text {

// The record of an installation (the file named, then the reason).
inline constexpr std::string_view kRecordUnreadable = "Nie można odczytać zapisu instalacji \"%s\": %s";
inline constexpr std::string_view kRecordDamaged =
    "Zapis instalacji \"%s\" jest uszkodzony i nie zostanie użyty: %s";
inline constexpr std::string_view kRecordNotJson = "to nie jest poprawny dokument JSON";
inline constexpr std::string_view kRecordWrongFormat = "nieznana wersja zapisu %s";
inline constexpr std::string_view kRecordBadMember = "błędny element \"%s\"";
inline constexpr std::string_view kRecordNotWritten = "Nie można zapisać zapisu instalacji \"%s\": %s";

}  // namespace tvk::text
