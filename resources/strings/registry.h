// Texts of the registry of the machine prefix (UTF-8). They reach the user
// in the error box that shows an unforeseen failure.
#pragma once

#include <string_view>

namespace tvk::text {

// Followed by the hive file and the reason.
inline constexpr std::string_view kHiveUnreadable = "Nie można odczytać pliku rejestru ";
inline constexpr std::string_view kHiveInvalid = "Plik rejestru nie jest poprawnym plikiem rejestru Wine: ";
inline constexpr std::string_view kHiveNotSaved = "Nie można zapisać pliku rejestru ";
inline constexpr std::string_view kHiveNotRegular = "Plik rejestru nie jest zwykłym plikiem: ";
inline constexpr std::string_view kHiveTooLarge = "Plik rejestru jest większy niż 1 GiB: ";
// Followed by the prefix folder.
inline constexpr std::string_view kWineserverRunning =
    "Na tym prefiksie działa wineserver, który nadpisałby zmiany w rejestrze. "
    "Zamknij programy Wine (wineserver -k) i spróbuj ponownie: ";
// A registry write refused because a Wine program (and so its wineserver,
// which saves its own copy of the hives when it ends) started on the
// prefix. Followed by the prefix folder.
inline constexpr std::string_view kWineProgramRunning =
    "Na tym prefiksie działa program Wine. Zmiana w rejestrze nie została zapisana, "
    "bo wineserver tego programu nadpisałby ją po zakończeniu. Zamknij programy Wine "
    "działające na tym prefiksie (lub wykonaj wineserver -k) i spróbuj ponownie: ";
// Followed by the lock file and the reason.
inline constexpr std::string_view kRegistryLockFailed = "Nie można zablokować rejestru do zapisu: ";
// Followed by the lock file: what stands in its place.
inline constexpr std::string_view kRegistryLockIsFolder = "Plik blokady rejestru jest folderem: ";
inline constexpr std::string_view kRegistryLockIsLink = "Plik blokady rejestru jest dowiązaniem symbolicznym: ";
inline constexpr std::string_view kRegistryLockNotRegular = "Plik blokady rejestru nie jest zwykłym plikiem: ";
// Followed by the key.
inline constexpr std::string_view kKeyNotWritable = "Brak prawa zapisu do klucza rejestru ";
inline constexpr std::string_view kKeyDeleted = "Klucz rejestru został usunięty: ";
inline constexpr std::string_view kBadName = "Niepoprawna nazwa w rejestrze: ";
// Followed by the value name.
inline constexpr std::string_view kValueWrongType = "Wartość rejestru ma inny typ: ";

}  // namespace tvk::text
