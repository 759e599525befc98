// Texts of the command line and the unattended run (UTF-8): the usage shown
// by /?, command-line errors, the lines of the run's log and the short
// report.
#pragma once

#include <string_view>

#include "support/version.h"

namespace tvk::text {

// Supplies the wording of a run without the wizard, from the usage and command-line errors through
// the log lines to the reason for stopping and the closing report. Each %s is filled by position,
// so the order of the arguments is part of every text, and numbers go in as text too. The usage
// takes no arguments, breaks its lines with "\n" and ends with one. TVK_PRODUCT_RELEASE must be a
// string literal, since it is joined to its neighbours at compile time. The exit codes listed here
// have to be kept in step with those the program returns.
inline constexpr std::string_view kUsage =
    "Tervo_K V17 Instalator (x64) - wydanie: " TVK_PRODUCT_RELEASE "\n"
    "\n"
    "Użycie: tervok-setup [ŚRODOWISKO] [przełączniki]\n"
    "\n"
    "ŚRODOWISKO (pierwszy argument, liczba): 0 AutoCAD, 1 AutoCAD LT, 2 Bricscad,\n"
    "3 GstarCAD, 4 ZwCAD. Wybiera środowisko tak jak w kreatorze.\n"
    "\n"
    "Przełączniki (wielkość liter bez znaczenia; /NAZWA=wartość i --nazwa=wartość\n"
    "znaczą to samo; wartość można ująć w cudzysłów):\n"
    "  /SILENT             bez stron kreatora; widoczne jest tylko okno postępu\n"
    "                      instalacji z przyciskiem \"Przerwij...\" (bez ekranu: postęp\n"
    "                      w wierszach na standardowym wyjściu błędów)\n"
    "  /VERYSILENT         bez żadnego okna (nie wymaga ekranu)\n"
    "  /SUPPRESSMSGBOXES   komunikaty nie są wyświetlane: trafiają do dziennika i na\n"
    "                      standardowe wyjście błędów z udzieloną odpowiedzią\n"
    "                      (zawsze tak przy /VERYSILENT)\n"
    "  /RELEASE=R          wersja środowiska: rok dla AutoCAD (2011-2024), AutoCAD LT\n"
    "                      (2007-2016) i GstarCAD (2015-2025), 8 dla GstarCAD 8,\n"
    "                      V13-V25 lub 13-25 dla Bricscad\n"
    "  /OWNER=TEKST        właściciel programu (domyślnie nazwa proponowana przez kreator)\n"
    "  /DIR=FOLDER         folder programu CAD, jak wskazany przyciskiem \"Przeglądaj...\"\n"
    "                      (ścieżka Windows albo folder hosta osiągalny przez dysk prefiksu)\n"
    "  /REINSTALLALL       zaznacza \"Kopiuj ponownie wszystkie pliki\"\n"
    "  /FORCE              instaluje mimo nowszej zainstalowanej wersji (przycisk \"Instaluj\")\n"
    "  /BACKUP=YES|NO|CANCEL\n"
    "                      odpowiedź na pytanie o istniejącą instalację (domyślnie YES)\n"
    "  /LOG=PLIK           dziennik przebiegu instalacji (UTF-8)\n"
    "  /REPORT=PLIK        raport przebiegu dla programów (JSON)\n"
    "  /MEDIUM=FOLDER      nośnik instalacyjny (domyślnie folder programu)\n"
    "  /PLAN               próba instalacji bez okna (jak /VERYSILENT): wypisuje, co\n"
    "                      instalacja by zapisała, i kończy się jej kodem wyjścia;\n"
    "                      maszyna pozostaje bez zmian\n"
    "  /VERIFY[=NAZWA]     sprawdza instalację (nazwa wpisu dezinstalacji) z jej zapisem,\n"
    "                      niczego nie zmieniając; bez nazwy: wskazaną przez ŚRODOWISKO\n"
    "                      i /RELEASE albo jedyną na komputerze\n"
    "  /UNINSTALL[=NAZWA]  odinstalowuje instalację o tej nazwie (wpisu dezinstalacji);\n"
    "                      bez nazwy: instalację ŚRODOWISKA i /RELEASE albo jedyną\n"
    "  /?, /HELP           ten opis\n"
    "\n"
    "Kody wyjścia: 0 zainstalowano; 1 błędny wiersz poleceń lub nieużywalny prefiks\n"
    "maszyny; 2 anulowano przed instalacją (/BACKUP=CANCEL); 3 instalacja nie może\n"
    "się rozpocząć (brak uprawnień, nowsza wersja bez /FORCE, brak wersji środowiska,\n"
    "brak programu CAD w folderze, pusty właściciel); 4 instalacja nie powiodła się;\n"
    "5 instalacja została przerwana.\n"
    "/VERIFY: 0 instalacja kompletna; 6 instalacja różni się od zapisu; 7 brak takiej\n"
    "instalacji; 1 kilka instalacji bez podanej nazwy; 3 trwa instalacja na tym prefiksie.\n"
    "/UNINSTALL: 0 odinstalowano; 2 odpowiedź \"Nie\"; 3 trwa instalacja na tym prefiksie;\n"
    "4 błąd (ponowne uruchomienie dokończy); 5 przerwano; 7 brak takiej instalacji.\n";

// Command-line errors.
inline constexpr std::string_view kErrUnknownSwitch = "Nieznany przełącznik: %s";
// Both places take the switch name: "/LOG" gives "Przełącznik /LOG wymaga wartości (/LOG=...)".
inline constexpr std::string_view kErrNeedsValue = "Przełącznik %s wymaga wartości (%s=...)";
inline constexpr std::string_view kErrTakesNoValue = "Przełącznik %s nie przyjmuje wartości";
// The allowed words are repeated in kUsage; a new answer has to be added in both texts.
inline constexpr std::string_view kErrBadBackup =
    "Nieprawidłowa wartość /BACKUP: %s (dozwolone: YES, NO, CANCEL)";
inline constexpr std::string_view kErrExtraArgument = "Nadmiarowy argument: %s";
inline constexpr std::string_view kErrNeedEnvironment =
    "Instalacja bez kreatora wymaga numeru środowiska (0-4) jako pierwszego argumentu";
// Without the wizard there is no page on which to pick a release, so it has to come from the
// command line, like the environment number above.
inline constexpr std::string_view kErrNeedRelease =
    "Instalacja bez kreatora wymaga przełącznika /RELEASE";
inline constexpr std::string_view kErrMediumMissing = "Nośnik instalacyjny nie istnieje: %s";
// kUsage lets /DIR name a host folder, but only one that a drive of the prefix leads to; this text
// is for a folder that has no such drive.
inline constexpr std::string_view kErrNoWindowsPath =
    "Folder %s nie jest osiągalny przez żaden dysk prefiksu maszyny";
inline constexpr std::string_view kErrLogOpen = "Nie można utworzyć dziennika: %s";
inline constexpr std::string_view kErrLogEmpty = "Przełącznik /LOG wymaga nazwy pliku dziennika";
// A hive file holds the registry of the prefix, so a log written over it would destroy the
// registry of that machine.
inline constexpr std::string_view kErrLogIsHive =
    "Dziennik nie może zastąpić pliku rejestru prefiksu maszyny: %s";
inline constexpr std::string_view kErrLogNotOurs =
    "Plik %s istnieje i nie jest dziennikiem instalatora; nie zostanie zastąpiony";
inline constexpr std::string_view kErrLogWrite = "Nie można zapisać dziennika %s: %s";
inline constexpr std::string_view kErrPrefix = "Prefiks maszyny nie może być użyty: %s";
// Points to /VERYSILENT because that mode opens no window at all, while the wizard cannot run
// without a screen.
inline constexpr std::string_view kErrNoDisplay =
    "Brak ekranu: okno kreatora nie może zostać otwarte (użyj /VERYSILENT)";
// A note and not an error: without a screen the run goes on, with progress lines on standard error
// in place of the window.
inline constexpr std::string_view kNoteSilentWithoutWindow =
    "Brak ekranu: okno postępu nie zostanie otwarte; postęp instalacji jest wypisywany "
    "na standardowe wyjście błędów, a komunikaty nie są wyświetlane";
// Ends with a space, so a message can be appended directly.
inline constexpr std::string_view kProgramPrefix = "tervok-setup: ";
// The /REPORT file.
inline constexpr std::string_view kErrReportEmpty = "Przełącznik /REPORT wymaga nazwy pliku raportu";
inline constexpr std::string_view kErrReportIsHive =
    "Raport nie może zastąpić pliku rejestru prefiksu maszyny: %s";
inline constexpr std::string_view kErrReportNotOurs =
    "Plik %s istnieje i nie jest raportem instalatora; nie zostanie zastąpiony";
// For a path that exists but is no file, such as a folder; kErrReportNotOurs covers an existing
// file that is not a report.
inline constexpr std::string_view kErrReportNotFile = "Raport %s nie może zastąpić czegoś, co nie jest plikiem";
// Names the folder, then the reason, whereas kErrReportWrite below names the report itself.
inline constexpr std::string_view kErrReportFolder = "Nie można zapisać raportu w folderze %s: %s";
inline constexpr std::string_view kErrReportWrite = "Nie można zapisać raportu %s: %s";

// Message boxes in the log and on standard error.
inline constexpr std::string_view kMsgPlain = "Komunikat";
inline constexpr std::string_view kMsgError = "Błąd";
inline constexpr std::string_view kMsgWarning = "Ostrzeżenie";
inline constexpr std::string_view kMsgInformation = "Informacja";
// Differs from the window caption for the same type, which is "Potwierdź" in gui.h.
inline constexpr std::string_view kMsgConfirmation = "Pytanie";
inline constexpr std::string_view kAnswerOk = "OK";
inline constexpr std::string_view kAnswerCancel = "Anuluj";
// Written without the "&" of the button captions in gui.h, because an accelerator mark would show
// up as a stray character in a log.
inline constexpr std::string_view kAnswerYes = "Tak";
inline constexpr std::string_view kAnswerNo = "Nie";
// Type first, then the message: "Błąd" and "Brak pliku" give "[Błąd] Brak pliku".
inline constexpr std::string_view kLogMessage = "[%s] %s";
inline constexpr std::string_view kLogAnswer = "Odpowiedź: %s";
// A box with a lone "Anuluj" that closed by itself when its wait was over.
inline constexpr std::string_view kLogClosedByItself = "Okno zamknęło się samo: oczekiwanie zakończone";
inline constexpr std::string_view kLogFolderDialog = "Okno wyboru folderu \"%s\": %s";
inline constexpr std::string_view kLogDocumentNotShown = "Dokument \"%s\" nie jest wyświetlany: %s";
inline constexpr std::string_view kLogSignal =
    "Otrzymano sygnał %s: przerwanie instalacji programu";
// The last percent sign is plain text: "40" gives "Postęp instalacji: 40%". A printf-style
// formatter would take it for an unfinished conversion.
inline constexpr std::string_view kProgressLine = "Postęp instalacji: %s%";

// The run, page by page. The header is the first line of every log.
inline constexpr std::string_view kLogHeader = "Dziennik instalatora Tervo_K V17 (tervok-setup)";
// As in kVerifyStart, the arguments must begin with their own space, because none stands before
// %s.
inline constexpr std::string_view kLogStart = "Instalacja bez kreatora: tervok-setup%s";
inline constexpr std::string_view kLogPrefix = "Prefiks maszyny: %s";
inline constexpr std::string_view kLogMedium = "Nośnik instalacyjny: %s";
inline constexpr std::string_view kLogPlan =
    "Próba instalacji (/PLAN): zapisy trafiają do nakładki, która zostanie odrzucona; maszyna pozostaje bez zmian";
// A rehearsal on a prefix that is not there yet: the installation makes
// it from the template first.
inline constexpr std::string_view kLogPlanNoPrefix =
    "Prefiks jeszcze nie istnieje: instalacja utworzy go z szablonu, próba odbywa się na takim prefiksie w folderze "
    "tymczasowym, który zostanie usunięty";
// Worded in the conditional because a rehearsal keeps nothing: what is reported is what an
// installation would have written.
inline constexpr std::string_view kReportPlan = "Próba instalacji (/PLAN): nic nie zapisano, tak zapisałaby instalacja";
// Page number, then its caption.
inline constexpr std::string_view kLogPage = "Strona %s \"%s\"";
inline constexpr std::string_view kLogForce = "Instalacja mimo nowszej wersji (/FORCE): przycisk \"Instaluj\"";
inline constexpr std::string_view kLogRelease = "Wybrana wersja: %s";
inline constexpr std::string_view kLogOwner = "Właściciel programu: %s";
inline constexpr std::string_view kLogCadFolder = "Folder programu CAD: %s";
inline constexpr std::string_view kLogTarget = "Folder docelowy: %s";
inline constexpr std::string_view kLogReinstallAll = "Kopiuj ponownie wszystkie pliki: zaznaczone";

// Why the run stopped.
inline constexpr std::string_view kReasonNoAccess = "Brak uprawnień (strona \"Uprawnienia\"): %s";
inline constexpr std::string_view kReasonNoEnvironment = "Nie można wybrać środowiska %s";
inline constexpr std::string_view kReasonNewerVersion =
    "Zainstalowana jest nowsza wersja programu, a nie podano /FORCE: %s";
// Environment first, then release; kReasonReleaseDisabled below takes them the other way round, so
// swapping one text for the other means swapping the arguments as well.
inline constexpr std::string_view kReasonNoSuchRelease = "Środowisko %s nie ma wersji \"%s\"";
// The release is known to the environment but was not found on the machine, unlike
// kReasonNoSuchRelease, where the environment has no such release.
inline constexpr std::string_view kReasonReleaseDisabled =
    "Wersji \"%s\" środowiska %s nie można wybrać (nie została odnaleziona)";
inline constexpr std::string_view kReasonEmptyOwner = "Właściciel programu nie może być pusty";
inline constexpr std::string_view kReasonCadNotFound = "Brak programu CAD w folderze \"%s\": %s";
inline constexpr std::string_view kReasonStayed = "Instalator pozostał na stronie \"%s\": %s";
inline constexpr std::string_view kReasonEnded = "Instalator zakończył pracę: %s";
// Covers a signal that came before the installation began, so nothing was cut off halfway;
// kReasonAborted is for a run already under way.
inline constexpr std::string_view kReasonSignal = "Przerwano sygnałem %s przed rozpoczęciem instalacji";
// The page number is fixed in the text and means the "ready" page, so it must be changed here if
// the pages are renumbered.
inline constexpr std::string_view kReasonCancelled =
    "Instalację anulowano (/BACKUP=CANCEL): powrót do strony \"3\"";
// The argument opens the line and another sentence follows it, so it must be a whole sentence with
// its own full stop.
inline constexpr std::string_view kReasonInstallationBusy =
    "%s Instalacja nie została rozpoczęta; nic nie zapisano.";
// Failure and abort are kept apart because kUsage gives them different exit codes, 4 and 5.
inline constexpr std::string_view kReasonFailed = "Instalacja nie powiodła się: %s";
inline constexpr std::string_view kReasonAborted = "Instalacja została przerwana: %s";
// The abort request cut further copies short (listed, "; " between them);
// the run completed all the same.
inline constexpr std::string_view kReasonCutShort =
    "Instalacja została przerwana podczas kopiowania plików dodatkowych: nie skopiowano wszystkich "
    "plików z %s. Mimo to instalacja została dokończona: pozostałe pliki, integracja z programem CAD "
    "i rejestracja (wpis dezinstalacji, rekord produktu, tvk.ini)";
// The abort request came when the files were in place: nothing stopped.
inline constexpr std::string_view kLogAbortAfterFiles =
    "Żądanie przerwania nadeszło, gdy pliki były już na miejscu: niczego nie przerwano, "
    "instalacja została dokończona";
// The signal counterpart of kLogAbortAfterFiles. kLogSignal announces an interruption, which would
// be untrue once the files are in place and the run is completed.
inline constexpr std::string_view kLogSignalAfterFiles =
    "Otrzymano sygnał %s, gdy pliki były już na miejscu: niczego nie przerwano, instalacja "
    "została dokończona";

// What the run wrote, in the log and in the short report.
inline constexpr std::string_view kLogInstalledFile = "Zainstalowany plik [%s]: %s";
inline constexpr std::string_view kLogWrittenFile = "Zapisany plik: %s";
inline constexpr std::string_view kLogWrittenValue = "Zapisana wartość rejestru: %s";
inline constexpr std::string_view kLogBackupFolder = "Kopia poprzedniej wersji: %s";
// Outcome first, then the exit code; kReportExit at the end of the report takes the same two in
// reverse order.
inline constexpr std::string_view kLogOutcome = "Wynik: %s (kod wyjścia %s)";
// Starts in lower case to read on after "Wynik: " or inside the brackets of kReportExit, as in
// "Kod wyjścia: 0 (instalacja zakończona pomyślnie)".
inline constexpr std::string_view kOutcomeInstalled = "instalacja zakończona pomyślnie";
inline constexpr std::string_view kReportTarget = "Folder docelowy: %s";
inline constexpr std::string_view kReportInstalled = "Zainstalowane pliki: %s";
inline constexpr std::string_view kReportValues = "Zapisane wartości rejestru: %s";
inline constexpr std::string_view kReportFiles = "Zapisane pliki: %s";
inline constexpr std::string_view kReportShortcut = "Skrót na pulpicie: %s";
inline constexpr std::string_view kReportLog = "Dziennik: %s";
inline constexpr std::string_view kReportExit = "Kod wyjścia: %s (%s)";

}  // namespace tvk::text
