// The obsolete LISP modules that an installation removes from the product
// folder. (Where the file set comes from on the medium is the chosen
// release's: support/cad_program.h.)
#pragma once

#include <array>
#include <string_view>

namespace tvk {

// Obsolete LISP modules (without ".lsp"), in the order they are deleted.
extern const std::array<std::string_view, 102> OldLspNames;

}  // namespace tvk
