// Texts of the installation record and of its check (/VERIFY) (UTF-8).
#pragma once

#include <string_view>

namespace tvk::text {

// The record of an installation (the file named, then the reason).
inline constexpr std::string_view kRecordUnreadable = "Nie można odczytać zapisu instalacji \"%s\": %s";
// Takes the file first, then the reason. The three texts below start in lower case and have no
// full stop, so they read on after the colon.
inline constexpr std::string_view kRecordDamaged =
    "Zapis instalacji \"%s\" jest uszkodzony i nie zostanie użyty: %s";
inline constexpr std::string_view kRecordNotJson = "to nie jest poprawny dokument JSON";
inline constexpr std::string_view kRecordWrongFormat = "nieznana wersja zapisu %s";
inline constexpr std::string_view kRecordBadMember = "błędny element \"%s\"";
inline constexpr std::string_view kRecordNotWritten = "Nie można zapisać zapisu instalacji \"%s\": %s";

// The check of an installation (/VERIFY): one line per difference (the
// item named), and the outcome.
inline constexpr std::string_view kDiffFileMissing = "Brak pliku: %s";
inline constexpr std::string_view kDiffFileChanged = "Plik zmieniony: %s";
// Folders and registry keys have only a "missing" text; files, shortcuts, values and uninstall
// entries have a "changed" one as well.
inline constexpr std::string_view kDiffFolderMissing = "Brak folderu: %s";
inline constexpr std::string_view kDiffShortcutMissing = "Brak skrótu na pulpicie: %s";
inline constexpr std::string_view kDiffShortcutChanged = "Skrót na pulpicie zmieniony: %s";
inline constexpr std::string_view kDiffValueMissing = "Brak wartości rejestru: %s";
inline constexpr std::string_view kDiffValueChanged = "Wartość rejestru zmieniona: %s";
inline constexpr std::string_view kDiffKeyMissing = "Brak klucza rejestru: %s";
inline constexpr std::string_view kDiffEntryMissing = "Brak wpisu dezinstalacji: %s";
inline constexpr std::string_view kDiffEntryChanged = "Wpis dezinstalacji zmieniony: %s";
// No space stands before %s, so the argument must bring its own: " /VERIFY" gives "tervok-setup
// /VERIFY".
inline constexpr std::string_view kVerifyStart = "Sprawdzenie instalacji: tervok-setup%s";
// Without a record only the files in Uninstall.dat and the uninstall entry are compared, so the
// result says nothing of the desktop shortcut or other registry values.
inline constexpr std::string_view kVerifyLegacy =
    "Instalacja \"%s\" nie ma zapisu (wykonana przez wcześniejszą wersję instalatora): sprawdzane są "
    "pliki z Uninstall.dat i wpis dezinstalacji";
inline constexpr std::string_view kVerifyWhole = "Instalacja \"%s\" jest kompletna";
// Name first, then the count. The form "różnice: N" avoids Polish plural endings, so it fits 1, 2
// and 5 alike.
inline constexpr std::string_view kVerifyDiffers = "Instalacja \"%s\" różni się od zapisu (różnice: %s)";
inline constexpr std::string_view kVerifyNoSuch = "Na tym komputerze nie ma instalacji \"%s\"";
inline constexpr std::string_view kVerifyNone = "Na tym komputerze nie ma żadnej instalacji programu Tervo_K V17";
// Ends with a colon because the names to choose from follow it.
inline constexpr std::string_view kVerifySeveral =
    "Na tym komputerze jest kilka instalacji programu Tervo_K V17; wskaż jedną przez /VERIFY=NAZWA:";
inline constexpr std::string_view kVerifyBusy =
    "Na tym prefiksie trwa inna instalacja lub odinstalowanie (%s); sprawdzenie nie może się odbyć";
// A bare /VERIFY is valid and finds the installation itself; only an equals sign with nothing
// after it is an error.
inline constexpr std::string_view kVerifyEmptyName = "Przełącznik /VERIFY= wymaga nazwy instalacji";

}  // namespace tvk::text
