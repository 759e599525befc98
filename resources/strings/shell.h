// Texts of the wizard window (UTF-8). '\r' is a line break as the program
// shows it.
#pragma once

#include <string_view>

#include "support/version.h"

namespace tvk::text {

inline constexpr std::string_view kApplicationTitle = "Tervo_K V17 Instalator";
inline constexpr std::string_view kWindowTitle =
    " Tervo_K V17 Instalator (x64) - wydanie: " TVK_PRODUCT_RELEASE;

// Navigation.
inline constexpr std::string_view kBtnPrev = "<< Wstecz";
inline constexpr std::string_view kBtnNext = "Dalej >>";

// Page captions of tcMain.
inline constexpr std::string_view kPageSrodowisko = "Srodowisko";
inline constexpr std::string_view kPageWersja = "Wersja";
inline constexpr std::string_view kPageUprawnienia = "Uprawnienia";
inline constexpr std::string_view kPageFinish = "Finish";

// Page 0: environment.
inline constexpr std::string_view kLabel1 =
    "Wybierz środowisko CAD, w którym ma zostać zainstalowany program Tervo_K V17, "
    "a następnie naciśnij przycisk [->].";
inline constexpr std::string_view kGbSrod = " Zainstalowane środowiska ";
inline constexpr std::string_view kLabel4 = "Odwiedź naszą stronę internetową:";

// Page 1: release and optional modules.
inline constexpr std::string_view kLabel6 =
    "Wybrać należy wersję środowiska. Aktywne są wyłacznie odnalezione przez instalator, "
    "zainstalowane w systemie.";
inline constexpr std::string_view kGroupBox1 = " Moduły ponad standardowe ";
inline constexpr std::string_view kDudodizDescription =
    "Instalacja programu DUDODIZ - obliczanie objętości i wykreślenie warstwic.";
inline constexpr std::string_view kDudodiz = "DUDODIZ";
inline constexpr std::string_view kDudodizInstalled = " (zainstalowany)";
inline constexpr std::string_view kLabel13 = "Wersje demonstaryjne programów Firmy RizA:";
inline constexpr std::string_view kPanel2 = "Program wspomagający:";

// Page 2: owner and CAD folder.
inline constexpr std::string_view kLabel8 = "Program zostanie przypisany użytkownikowi:";
inline constexpr std::string_view kBtnPrzegl = "Przeglądaj...";
inline constexpr std::string_view kFolderGroupPrefix = " Folder programu ";
// String resource 65075; %s is the environment name.
inline constexpr std::string_view kCadFound =
    "Instalator odszukał program %s w poniższym folderze i tam zainstaluje program "
    "Tervo_K V17. Instalacja w tym folderze, wybierz przycisk [->] (zalecane). "
    "Instalacja w innym folderze, wybierz przycisk [Przeglądaj] i wskaż inny folder.";
// String resource 65077; both %s are the environment name.
inline constexpr std::string_view kCadNotFound =
    "Program instalacyjny nie odnalazł programu %s. Wybierz przycisk [Przeglądaj] aby "
    "zlokalizować program %s.";
inline constexpr std::string_view kBrowseTitlePrefix = "Wskaż lokalizację ";

// Page 3: ready.
inline constexpr std::string_view kLabel9 =
    "Instalator gotowy jest do instalacji programu. Instalacja w folderze:";
inline constexpr std::string_view kLabel10 = "Właścicielem programu jest:";
inline constexpr std::string_view kLabel11 =
    "Nacisnąć przycisk [->],  aby rozpocząć instalację. Nacisąć przycisk [x],  aby "
    "zakończyć działanie Instalatora bez instalacji programu Tervo_K.";
inline constexpr std::string_view kCbPonownie = "Kopiuj ponownie wszystkie pliki";

// Page 4: progress.
inline constexpr std::string_view kFolderCaption = "Folder:";
inline constexpr std::string_view kFileCaption = "Plik:";
inline constexpr std::string_view kBCopyBrak = "Przerwij...";
inline constexpr std::string_view kAskAbort = "Przerwać instalację programu?";
// What the page shows of the run: its action while the file set is copied
// and while the CAD is configured, and a file that could not be installed.
inline constexpr std::string_view kCopyingFiles = "Kopiowanie plików...";  // string 65078
inline constexpr std::string_view kCadIntegrationNote =
    "Konfigurowanie programu CAD...";
inline constexpr std::string_view kFileCopyErrorLabel = "Błąd kopiowania pliku [%s]!";  // string 65079

// Page 5: version warning. String resource 65073: the installed version,
// then this build's version.
inline constexpr std::string_view kBInstalujMimo = "Instaluj";
inline constexpr std::string_view kNewerVersionInstalled =
    "Ostrzeżenie!\rAktualnie, zainstalowana wersja programu [%s] jest nowsza od tej, "
    "która ma być instalowana [%s].\r\rNacisnąć przycisk [Instaluj] - aby instalować "
    "program ponownie, albo przycisk [x] - aby zakończyć pracę instalatora.";

// Page 6: missing rights.
inline constexpr std::string_view kNoWriteAccess =
    "Instalator nie może kontynuować pracy ponieważ nie jest zapewniony odpowiedni "
    "poziom uprawnień!\r\rJeżeli jest zainstalowany system Windows 7, 8 lub 10 należy "
    "przed uruchomieniem instalatora ustawić odpowiedni poziom.\r\rW tym celu należy "
    "prawym przyciskiem myszy kliknąć na programie SETUP.EXE, wybrać Właściwości, "
    "zakładka Zgodność i zaznaczyć przełącznik Uruchom ten program jako "
    "administrator.\rSzczegóły po wybraniu przycisku [?].";
// The same page when the write-access probe failed for want of room on the
// disk; followed by what could not be written and the system's reason.
inline constexpr std::string_view kProbeDiskFull =
    "Instalator nie może kontynuować pracy, ponieważ na dysku jest za mało miejsca!\r\r%s\r\r"
    "Należy zwolnić miejsce na dysku i ponownie uruchomić instalator.";

// Page 7: finish.
inline constexpr std::string_view kBFinish = "Koniec";
inline constexpr std::string_view kInstallSucceeded =
    "Instalacja programu Tervo_K V17 została zakończona pomyślnie.";
// The finish page after an abort request cut further copies short; the
// cut copies follow, one a line.
inline constexpr std::string_view kInstallCutShort =
    "Instalacja programu Tervo_K V17 została zakończona, ale na żądanie przerwania nie skopiowano "
    "wszystkich plików z:";
inline constexpr std::string_view kCbShowNews = "Pokaż historię ostatnich zmian w programie (PDF)";

// Title bar and documents.
inline constexpr std::string_view kAskClose = "Czy na pewno zakończyć działanie instalatora ?";
inline constexpr std::string_view kHelpCaption = "Instalacja";
inline constexpr std::string_view kHelpFile = "Instalacja programu.pdf";
inline constexpr std::string_view kNewsCaption = "Historia";
inline constexpr std::string_view kNewsFile = "Czytaj aktualizacje.pdf";

// Settings defaults.
inline constexpr std::string_view kDefaultWebUrl = "www.velmark.pl";
inline constexpr std::string_view kDefaultAuthorCredit = "Autor modułu: zespół Velmark.";

}  // namespace tvk::text
