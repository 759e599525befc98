// Texts of the window, its standard dialog buttons and the document viewer
// (UTF-8).
#pragma once

#include <string_view>

namespace tvk::text {

// Captions of the standard dialog buttons.
inline constexpr std::string_view kButtonYes = "Tak";
inline constexpr std::string_view kButtonNo = "Nie";
inline constexpr std::string_view kButtonCancel = "Anuluj";
inline constexpr std::string_view kButtonOk = "OK";

// The application's title (taskbar text).
inline constexpr std::string_view kApplicationTitle = "Tervo_K V17 Instalator";
// Caption of the document window before a document is shown.
inline constexpr std::string_view kNewsCaption = "Tervo_K - ";

// A document of the medium is missing; %s is its file name.
inline constexpr std::string_view kDocumentMissing = "Nie odnaleziony plik \"%s\"!";
// The chosen folder lies outside every drive of the machine.
inline constexpr std::string_view kFolderOutsideDrives =
    "Wybrany folder nie leży na żadnym dysku systemu Windows:\r%s";

}  // namespace tvk::text
