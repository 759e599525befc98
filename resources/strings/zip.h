// Texts of the ZIP reader's errors (UTF-8). They reach the user only through
// the error box of an unforeseen failure.
#pragma once

#include <string_view>

namespace tvk::text {

inline constexpr std::string_view kZipCannotOpen = "Nie można otworzyć archiwum \"";
inline constexpr std::string_view kZipDamaged = "Archiwum \"";
inline constexpr std::string_view kZipDamagedTail = "\" jest uszkodzone: ";
inline constexpr std::string_view kZipNotAZip = "to nie jest plik ZIP";
inline constexpr std::string_view kZipUnsafeEntry = "pozycja prowadzi poza folder docelowy: ";
inline constexpr std::string_view kZipLinkEntry = "pozycja jest dowiązaniem symbolicznym: ";
inline constexpr std::string_view kZipWriteFailed = "nie można zapisać pliku: ";
inline constexpr std::string_view kZipCannotExtract = "Nie można rozpakować archiwum \"";
inline constexpr std::string_view kZipEntryTooLarge = "pozycja jest za duża do rozpakowania: ";
inline constexpr std::string_view kZipBombEntry =
    "pozycja rozpakowuje się do rozmiaru niewspółmiernego z archiwum: ";
inline constexpr std::string_view kZipNameTooLong = "ścieżka pozycji jest za długa: ";
// A name with a character no file name may hold: followed by the name, the
// tail and the system's text of an invalid name.
inline constexpr std::string_view kZipEntryName = "pozycja \"";
inline constexpr std::string_view kZipEntryNameTail = "\": ";
inline constexpr std::string_view kZipNoRoomNeed = "\": potrzeba ";
inline constexpr std::string_view kZipNoRoomFolder = " bajtów, a w folderze \"";
inline constexpr std::string_view kZipNoRoomFree = "\" wolnych jest ";
// Why libzip refused an archive or an entry (after kZipDamagedTail).
inline constexpr std::string_view kZipReasonMultiDisk = "archiwa wieloczęściowe nie są obsługiwane";
inline constexpr std::string_view kZipReasonSeek = "błąd przesunięcia w pliku";
inline constexpr std::string_view kZipReasonRead = "błąd odczytu";
inline constexpr std::string_view kZipReasonCrc = "błędna suma kontrolna (CRC)";
inline constexpr std::string_view kZipReasonNoEntry = "brak takiej pozycji";
inline constexpr std::string_view kZipReasonOpen = "nie można otworzyć pliku";
inline constexpr std::string_view kZipReasonInflate = "błąd rozpakowywania danych";
inline constexpr std::string_view kZipReasonMemory = "za mało pamięci";
inline constexpr std::string_view kZipReasonMethod = "nieobsługiwana metoda kompresji";
inline constexpr std::string_view kZipReasonEnd = "plik kończy się przedwcześnie";
inline constexpr std::string_view kZipReasonInconsistent = "archiwum jest niespójne";
inline constexpr std::string_view kZipReasonEncryption = "nieobsługiwana metoda szyfrowania";
inline constexpr std::string_view kZipReasonEncrypted = "pozycja jest zaszyfrowana";
inline constexpr std::string_view kZipReasonTell = "błąd odczytu położenia w pliku";
inline constexpr std::string_view kZipReasonData = "skompresowane dane są błędne";
inline constexpr std::string_view kZipReasonCancelled = "przerwano";
// Any other libzip code, followed by its number and ")".
inline constexpr std::string_view kZipReasonOther = "błąd czytnika ZIP (kod ";

}  // namespace tvk::text
