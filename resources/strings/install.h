// Texts of the installation run, the file set, the copy engine, the archive
// extraction, the backup of a previous version and the user folders (UTF-8).
// '\r' is a line break, as the program shows it.
#pragma once

#include <string_view>

namespace tvk::text {

// Installation run.
inline constexpr std::string_view kNoPermission =
    "Brak wystarczających uprawnień do instalacji programu!\rProsimy o zapoznanie się z plikiem "
    "\"Instalacja programu.pdf\". Nastąpi zakończenie pracy instalatora.";
inline constexpr std::string_view kCopyFailedAbort =  // string 65080
    "Błąd podczas kopiowania plików. Instalacja zostanie przerwana!";
inline constexpr std::string_view kLogCannotCreate = "Nie można utworzyć pliku \"%s\": %s";

// One installation at a time on a machine: who holds the installation lock
// (process id, environment, target folder) and the box shown while this
// installer waits for it.
inline constexpr std::string_view kInstallLockHolder = "proces %s: %s, folder %s";
inline constexpr std::string_view kInstallLockHolderUnknown = "bez opisu";
inline constexpr std::string_view kInstallationBusy =
    "Na tym komputerze trwa inna instalacja programu Tervo_K V17 (%s).\rInstalacja rozpocznie się, "
    "gdy tamta się zakończy. Wybierz \"Anuluj\", aby zrezygnować.";
// A lock file that cannot be taken: the file (host path) and one of the
// reasons below. The run does not start, so that two installations never
// run at once on the machine.
inline constexpr std::string_view kInstallLockRefused =
    "Nie można zająć pliku blokady instalacji \"%s\": %s\rInstalacja nie może się rozpocząć, bo nie "
    "byłoby pewne, że na tym komputerze nie trwa w tym czasie inna instalacja.";
inline constexpr std::string_view kInstallLockIsFolder = "jest to folder.";
inline constexpr std::string_view kInstallLockIsLink = "jest to dowiązanie symboliczne.";
inline constexpr std::string_view kInstallLockNotRegular = "nie jest to zwykły plik.";
inline constexpr std::string_view kInstallLockCannotOpen = "nie można go otworzyć do zapisu.";
inline constexpr std::string_view kInstallLockCannotLock = "system plików nie pozwala go zablokować.";

// File set.
inline constexpr std::string_view kCannotCreateFolder = "Wystąpił problem z utworzeniem folderu: \"";
inline constexpr std::string_view kCannotCreateFolderTail = "\".\rInstalacja nie jest możliwa!";
inline constexpr std::string_view kProblemCopyingFile = "Problem z kopiowaniem pliku ";  // string 65083
inline constexpr std::string_view kProblemCopyingToFolder = "Problem kopiowania plików do folderu: ";
// A further folder copy that the abort request cut short: the step as the
// run names it, and the log line.
inline constexpr std::string_view kCutShortStep = "\"%s\" do \"%s\"";
inline constexpr std::string_view kLogCutShort =
    "Przerwano na żądanie kopiowanie plików z %s; instalacja jest kontynuowana";

// Copy engine.
inline constexpr std::string_view kFolderCopyError = " Błąd kopiowania pliku [";
inline constexpr std::string_view kFolderCopyErrorTail = "]!";
inline constexpr std::string_view kNotPlainName =
    "Nazwa pliku nie jest pojedynczą nazwą (zawiera separator, dwukropek albo kropki na końcu).";
inline constexpr std::string_view kLinkLeavesMedium =
    "Plik jest dowiązaniem prowadzącym poza nośnik instalacyjny.";
inline constexpr std::string_view kSameFolder = "Folder źródłowy i docelowy są tym samym folderem.";
inline constexpr std::string_view kSameFile = "Plik źródłowy i docelowy są tym samym plikiem.";
inline constexpr std::string_view kLogCopyRefused = "Nie skopiowano pliku \"%s\": %s";

// Archive extraction.
inline constexpr std::string_view kExtractError = "Wystąpił problem z wyodrębnieniem pliku: ";
inline constexpr std::string_view kLogExtractRefused = "Odrzucono archiwum \"%s\": %s";

// Backup of a previous version.
inline constexpr std::string_view kBackupQuestion =
    "Instalator wykrył zainstalową wersję programu Tervo_K V17, o numerze: %s\rznajdującą się w "
    "folderze: %s\rWybierz przycisk [Tak], aby zachować kopię tej wersji,\rprzycisk [Nie], aby "
    "nadpisać program albo przycisk [Anuluj], aby wrócić do poprzedniego okna.";
inline constexpr std::string_view kBackupMade =
    "Kopia poprzedniej wersji znajduje się w folderze \"%s\"\rAby przywrócić poprzednią wersję, "
    "wystarczy zmienić nazwę folderu, usuwając znaki \"%s\".";
// Added to kBackupMade when the last installation into the folder was
// ended before it finished: with the folder of the copy kept before it,
// or alone when there is none.
inline constexpr std::string_view kBackupOfInterruptedRun =
    "\rUwaga: poprzednia instalacja do tego folderu została przerwana przed końcem, więc ta kopia może "
    "być niepełna. Pełna poprzednia wersja jest w ostatniej wcześniejszej kopii, w folderze \"%s\".";
inline constexpr std::string_view kBackupOfInterruptedRunOnly =
    "\rUwaga: poprzednia instalacja do tego folderu została przerwana przed końcem, więc ta kopia może "
    "być niepełna.";
inline constexpr std::string_view kBackupFailed =
    "Nie wykonano kopii poprzedniej wersji: nie można zmienić nazwy folderu \"%s\" na \"%s\".\r"
    "Przyczyna: %s\rZamknij programy, które używają plików z tego folderu, i spróbuj ponownie.";

// DUDODIZ module.
inline constexpr std::string_view kDudodizFolderError = "Bład utworzenia folderu: ";
inline constexpr std::string_view kDudodizCopyError = "Problem z kopiowaniem plików DUDODIZ";

// User folders.
inline constexpr std::string_view kFolderCreateError = "Błąd utworzenia folderu: \r\"";
inline constexpr std::string_view kInstallerWillEnd = "Nastąpi zakończenie pracy instalatora.";  // string 65084
inline constexpr std::string_view kNoUserFolder =
    "Błąd! Instalator nie może zlokalizować folderu użytkownika: \r\"";

}  // namespace tvk::text
