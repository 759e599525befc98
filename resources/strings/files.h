// Texts of the file layer (UTF-8): what an unforeseen file failure says it
// could not do, before the file and the system's reason. They reach the user
// in the error box of an unforeseen failure and in copy messages.
#pragma once

#include <string_view>

namespace tvk::text {

inline constexpr std::string_view kFileCannotOpen = "Nie można otworzyć pliku";
inline constexpr std::string_view kFileCannotCreate = "Nie można utworzyć pliku";
inline constexpr std::string_view kFileCannotRead = "Nie można odczytać pliku";
inline constexpr std::string_view kFileCannotWrite = "Nie można zapisać pliku";

// A Windows path that the machine cannot resolve: followed by the path and
// the tail.
inline constexpr std::string_view kInvalidWindowsPath = "Niepoprawna ścieżka systemu Windows \"";
inline constexpr std::string_view kNoDrivePath = "Ścieżka systemu Windows \"";
inline constexpr std::string_view kNoDrivePathTail = "\" nie prowadzi do żadnego dysku tego komputera";

// The machine prefix cannot be made: followed by the folder, ": " and the
// system's reason.
inline constexpr std::string_view kPrefixNotCreated = "Nie można utworzyć prefiksu maszyny \"";

// A source file whose size or times changed while it was copied.
inline constexpr std::string_view kSourceChanged = "plik źródłowy zmienił się podczas kopiowania";

}  // namespace tvk::text
