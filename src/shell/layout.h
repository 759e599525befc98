// The main window's controls as the form design lays them out: kind,
// parent, position and size (relative to the parent's client area),
// caption, Tag, tab order, visible/enabled/checked and fonts where they
// differ from the window font (Segoe UI, 19 px).
#pragma once

#include <string_view>

#include "shell/settings.h"
#include "support/form.h"

namespace tvk {

inline constexpr int kWindowWidth = 697;
inline constexpr int kWindowHeight = 470;
inline constexpr std::string_view kWindowFontFamily = "Segoe UI";
inline constexpr int kWindowFontPixels = 19;
// Title-bar gradient colours (0x00BBGGRR).
inline constexpr unsigned kGradientFrom = 0xFFFFFF;
inline constexpr unsigned kGradientTo = 0xF0CAA6;
inline constexpr int kGradientColorCount = 64;

// Notebooks and their pages: the active page of a PageControl is its
// `position`; the pages are the TabSheet children whose tag is the index.
// The pages' tabs are not shown; the wizard alone switches pages. The
// release notebook "tcWersja" has a page for each CAD program, named by
// its descriptor, whose index is the environment number.
inline constexpr std::string_view kMainPages[] = {
    "tsSrodowisko", "tsWersja", "tsFolder", "tsGotowy",
    "tsPostep", "tsOstrzezenie", "tsUprawnienia", "tsFinish"};

// Adds every control of the main window to `form`; the environment
// buttons and the release pages are those of `settings.programs`.
void BuildLayout(Form& form, const ShellSettings& settings);

}  // namespace tvk
