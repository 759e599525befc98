// Texts of the uninstall (/UNINSTALL) (UTF-8): its log lines, boxes,
// errors and outcomes.
#pragma once

#include <string_view>

namespace tvk::text {

// The command line.
inline constexpr std::string_view kErrUninstallEmptyName = "Przełącznik /UNINSTALL= wymaga nazwy instalacji";
// A text without a placeholder, so it is used as it stands; it names both switches because neither
// is wrong by itself, only the pair.
inline constexpr std::string_view kErrVerifyAndUninstall = "Przełączników /VERIFY i /UNINSTALL nie można użyć razem";
// One text serves both forbidden pairs, /PLAN with /VERIFY and /PLAN with /UNINSTALL, so it does
// not say which of them was given.
inline constexpr std::string_view kErrPlanWithOtherMode =
    "Przełącznika /PLAN nie można użyć razem z /VERIFY ani z /UNINSTALL";

// Choosing the installation.
inline constexpr std::string_view kErrNoInstallation = "Nie znaleziono instalacji programu Tervo_K V17: %s";
// Has no %s, unlike the text above that names the installation looked for; this one fits only when
// there is no name to report.
inline constexpr std::string_view kErrNoInstallationAtAll = "Na tej maszynie nie ma instalacji programu Tervo_K V17";
// The list replaces %s right after the \r, so it starts on a line of its own below the
// instruction.
inline constexpr std::string_view kErrSeveralInstallations =
    "Na tej maszynie jest kilka instalacji programu Tervo_K V17; wskaż jedną przełącznikiem "
    "/UNINSTALL=NAZWA:\r%s";

// The run.
inline constexpr std::string_view kLogUninstallStart = "Odinstalowanie: tervok-setup%s";
inline constexpr std::string_view kLogUninstallOf = "Odinstalowywana instalacja: %s";
inline constexpr std::string_view kLogUninstallFolder = "Folder programu: %s";
inline constexpr std::string_view kLogFromLegacy =
    "Instalacja nie zostawiła zapisu zmian: cofane jest to, co wymienia plik Uninstall.dat i wpis "
    "dezinstalacji";
inline constexpr std::string_view kUninstallLockHolder = "%s: odinstalowanie %s";
// Promises that nothing was changed, so it holds only while the run has not yet undone a single
// item.
inline constexpr std::string_view kUninstallBusy =
    "Na tym prefiksie trwa inna instalacja lub odinstalowanie:\r%s\rOdinstalowanie nie zostało "
    "rozpoczęte; nic nie zmieniono.";
// The %s takes the program's name; the second sentence promises that whatever was changed after
// the installation stays, a rule the removal has to keep.
inline constexpr std::string_view kConfirmUninstall =
    "Czy na pewno odinstalować program %s ?\rZostaną usunięte jego pliki, skrót na pulpicie i wpisy w "
    "rejestrze; to, co zmieniono po instalacji, pozostanie bez zmian.";
inline constexpr std::string_view kUninstallAction = "Usuwanie programu...";
inline constexpr std::string_view kUninstallItemCaption = "Obiekt:";
inline constexpr std::string_view kAskAbortUninstall = "Przerwać odinstalowanie programu?";
inline constexpr std::string_view kUninstallDone = "Program %s został odinstalowany.";
// Ends in a list after \r, so it needs at least one item left in place; with none, kUninstallDone
// is the text that reads correctly.
inline constexpr std::string_view kUninstallDoneLeft =
    "Program %s został odinstalowany. Bez zmian pozostało (zmienione po instalacji lub nieznane):\r%s";

// Each item.
inline constexpr std::string_view kLogUndone = "Cofnięto: %s";
// Takes the item first and the reason second, in parentheses: with kReasonInUseText the line ends
// in "(używane przez inną instalację)". The reasons are therefore lower-case fragments without a
// full stop.
inline constexpr std::string_view kLogLeftAsIs = "Pozostawiono bez zmian: %s (%s)";
inline constexpr std::string_view kReasonChangedSinceText = "zmienione po instalacji";
inline constexpr std::string_view kReasonNotEmptyText = "zawiera coś, czego instalacja nie utworzyła";
inline constexpr std::string_view kReasonNotRecordedText =
    "nieznane: instalacja nie zostawiła zapisu zmian";
inline constexpr std::string_view kReasonInUseText = "używane przez inną instalację";
inline constexpr std::string_view kReasonBackupKeptText = "kopia zapasowa wcześniejszej instalacji";
inline constexpr std::string_view kErrUndoFile = "Nie można usunąć ani przywrócić pliku %s: %s";
inline constexpr std::string_view kErrUndoFolder = "Nie można usunąć folderu %s: %s";
// Takes the value's name only, while the file and folder errors above also take a second text
// after the colon.
inline constexpr std::string_view kErrUndoValue = "Nie można przywrócić wartości rejestru %s";
inline constexpr std::string_view kErrRemoveRecord = "Nie można usunąć zapisu instalacji %s: %s";
inline constexpr std::string_view kErrUndoKey = "Nie można usunąć klucza rejestru %s";

// How it ended.
inline constexpr std::string_view kOutcomeUninstalled = "odinstalowanie zakończone pomyślnie";
inline constexpr std::string_view kReasonUninstallCancelled = "Odinstalowanie anulowano: odpowiedź \"Nie\"";
// The %s is followed by a full stop already, so the inserted cause should not bring its own. The
// promise that a second /UNINSTALL finishes the work requires an interrupted run to leave enough
// behind to continue from.
inline constexpr std::string_view kReasonUninstallFailed =
    "Odinstalowanie nie zostało dokończone: %s. Ponowne uruchomienie /UNINSTALL je dokończy.";
inline constexpr std::string_view kReasonUninstallAborted =
    "Odinstalowanie zostało przerwane. Ponowne uruchomienie /UNINSTALL je dokończy.";
inline constexpr std::string_view kReportUndone = "Cofnięte zmiany: %s";
inline constexpr std::string_view kReportLeftAsIs = "Pozostawione bez zmian: %s";

}  // namespace tvk::text
