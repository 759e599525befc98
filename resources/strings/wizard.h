// Texts of the wizard window's log (/LOG=FILE without /SILENT or
// /VERYSILENT) and of the arguments the wizard ignores (UTF-8). The entries
// it shares with an unattended run are in unattended.h.
#pragma once

#include <string_view>

namespace tvk::text {

inline constexpr std::string_view kLogWizardStart = "Kreator instalacji: tervok-setup%s";
// The arguments that are not switches the program knows, as given.
inline constexpr std::string_view kNoteIgnoredArguments = "Pominięto nieznane argumenty:%s";

// Why the wizard ended (the outcome line of its log).
inline constexpr std::string_view kWizardClosedBefore =
    "Instalator zamknięto przed rozpoczęciem instalacji (strona \"%s\")";
inline constexpr std::string_view kWizardClosedNotReady =
    "Instalator zamknięto na stronie, na której instalacja nie może się rozpocząć (strona \"%s\")";

}  // namespace tvk::text
