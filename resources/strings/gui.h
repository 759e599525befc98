// Texts of the window, its standard dialog buttons and the document viewer
// (UTF-8).
#pragma once

#include <string_view>

namespace tvk::text {

// Captions of the standard dialog buttons; "&" marks the accelerator
// letter (Alt+T, Alt+N, or the letter alone in a message box).
inline constexpr std::string_view kButtonYes = "&Tak";
inline constexpr std::string_view kButtonNo = "&Nie";
inline constexpr std::string_view kButtonCancel = "Anuluj";
inline constexpr std::string_view kButtonOk = "OK";

// Captions of the message boxes by type.
inline constexpr std::string_view kCaptionError = "Błąd";
inline constexpr std::string_view kCaptionWarning = "Ostrzeżenie";
inline constexpr std::string_view kCaptionInformation = "Informacja";
inline constexpr std::string_view kCaptionConfirmation = "Potwierdź";
// Caption of the document window before a document is shown.
inline constexpr std::string_view kNewsWindowCaption = "Tervo_K - ";

// A document of the medium is missing; %s is its file name.
inline constexpr std::string_view kDocumentMissing = "Nie odnaleziony plik \"%s\"!";
// Caption of the folder-selection dialog.
inline constexpr std::string_view kFolderDialogCaption = "Przeglądanie w poszukiwaniu folderu";

}  // namespace tvk::text
