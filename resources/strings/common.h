// The program's own texts shared by several modules (UTF-8). Texts use '\r'
// for line breaks, as the program shows them.
#pragma once

#include <string_view>

namespace tvk::text {

inline constexpr std::string_view kRegistryAccessDenied =
    "Brak dostępu do rejestrów! Wymagane jest uruchomienie programu z uprawnieniami administratora.";

}  // namespace tvk::text
