// The product's own constants and the environments' numbers, for every
// module that names them.
#pragma once

#include <string_view>

#include "support/version.h"

namespace tvk {

// Environments, indexed by `Srodowisko` (the descriptors in
// support/cad_program.h say what each one means).
inline constexpr int kAutoCAD = 0;
inline constexpr int kAutoCADLT = 1;
inline constexpr int kBricsCAD = 2;
inline constexpr int kGstarCAD = 3;
inline constexpr int kZwCAD = 4;

inline constexpr std::string_view ProductFolderName = "TervoK V17";
// The one release text of this product.
inline constexpr std::string_view ProductRelease = TVK_PRODUCT_RELEASE;

}  // namespace tvk
