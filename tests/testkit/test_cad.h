// A sixth CAD program, "TestCAD", that the product's table does not hold.
// Described here alone, it goes through the wizard's pages and the same
// installation run as the five real ones: a new program is one descriptor.
// It borrows the medium folders of ZwCAD and AutoCAD's loader, and lists
// its one release, 2031, under its own machine root.
#pragma once

#include <span>
#include <string_view>

#include "support/cad_program.h"

namespace tvk::testing {

inline constexpr int kTestCad = 5;
// The release's key: HKEY_LOCAL_MACHINE, below the program's machine root.
inline constexpr std::string_view kTestCadReleaseKey = "Software\\TestSoft\\TestCAD\\R31";

const CadProgram& TestCadProgram();
// The five programs and TestCAD, in the order of the environment buttons.
std::span<const CadProgram> ProgramsWithTestCad();

}  // namespace tvk::testing
