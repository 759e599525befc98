// Texts of the registration steps (UTF-8).
#pragma once

#include <string_view>

namespace tvk::text {

// String resource 65101: the value name of the owner in the product record.
inline constexpr std::string_view kOwnerValueName = "Firma";

// The uninstall entry cannot be made.
inline constexpr std::string_view kUninstallKeyFailed =
    "Klucz informacji o instalacji nie może być stworzony lub otwarty.";
inline constexpr std::string_view kUninstallNoDisplayName =
    "Pole \"DisplayName\" musi zawierać nazwę aplikacji.";
inline constexpr std::string_view kUninstallNoUninstallString =
    "Pole \"UninstallString\" musi zawierać ścieżkę do pliku instalatora.";

// The shortcut file could not be saved (its path, the system's reason); the
// installation goes on to the uninstall entry and the records.
inline constexpr std::string_view kLogShortcutNotSaved =
    "Nie zapisano skrótu na pulpicie \"%s\": %s Instalacja jest kontynuowana bez skrótu.";

// Status texts while a partner demo is installed.
inline constexpr std::string_view kInstallingVozeRureru = "Instaluje program VozeRureru...";
inline constexpr std::string_view kInstallingRad2Evo = "Instaluje program Rad2Evo...";

}  // namespace tvk::text
