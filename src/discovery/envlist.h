// Lists of folders as the CAD profiles store them (";"-separated, items may
// be quoted) and the expansion of the one environment-variable reference
// that matters in them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvk {

using TLista = std::vector<std::string>;

// Splits at `delimiter`; a leading quoted item keeps delimiters inside it.
// A text without delimiter gives one item, an empty text one empty item.
TLista SplitList(std::string_view text, char delimiter);

// The variable's value as the installer's process sees it; empty when unset.
std::string GetEnvVar(std::string_view name);

// Reduces a ";"-separated list to the last item that contains `marker`
// (exact case) and a percent sign, with that item's first %NAME% reference
// expanded. Leaves the text unchanged when no item matches.
void ExpandListEnvVar(std::string& text, std::string_view marker);

}  // namespace tvk
