// Texts of the CAD integration (UTF-8): the fixed lines of the startup
// loader files, the profile values and the messages of the module.
#pragma once

#include <string_view>

namespace tvk::text {

// String resource 65072: the product's compiled LISP application.
inline constexpr std::string_view kAcadApplicationFile = "TvkV17.vlx";

// First two and last lines of every loader file.
inline constexpr std::string_view kLoaderHeading = ";;; Uruchomienie programów Tervo_K V17";
inline constexpr std::string_view kLoaderDoNotModify = ";;; Nie modyfikować poniższych wierszy!";
inline constexpr std::string_view kLoaderUserPart = ";;; Poniżej można włączyć inne programy";

// A loader file could not be written: followed by the path, ": " and the
// system's reason.
inline constexpr std::string_view kLoaderWriteFailed = "Nie można zapisać pliku ";

// The earlier version's loader could not be rewritten.
inline constexpr std::string_view kAdaptFailedStart =
    "Wystąpił problem z adaptacją poprzedniej wersji,\rplik [";
inline constexpr std::string_view kAdaptFailedEnd = "]!";

// Workspace names written into the CAD profiles.
inline constexpr std::string_view kAcadWorkspace = "AutoCAD - wersja standardowa";
inline constexpr std::string_view kGstarWorkspacePolish = "GstarCAD Klasyczny";
inline constexpr std::string_view kGstarWorkspaceEnglish = "GstarCAD Classic";

// Log lines of profile steps skipped for want of a profile key.
inline constexpr std::string_view kLogNoAcadProfile =
    "Pominięto ustawienia profilu AutoCAD: brak klucza profilu (\"%s\")";
inline constexpr std::string_view kLogNoGstarProfile =
    "Pominięto ścieżkę wyszukiwania GstarCAD: nie znaleziono profilu";

}  // namespace tvk::text
