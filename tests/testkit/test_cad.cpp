/*
 * Describes one extra CAD program as constant tables and offers it alone or together with the
 * product's own programs. The combined list is a copy, so the product's table stays as it is.
 */
#include "testkit/test_cad.h"

#include <vector>

namespace tvk::testing {
namespace {

constexpr LoaderFile kTestCadLoader{"acaddoc.lsp", "(tvk_init)"};

constexpr ReleaseRow kTestCadReleases[] = {
    {3, 2031, "rbTestCad2031", "2031", "R31", "_acxZ17", "x64\\_dllZ", "_ac", &kTestCadLoader, kScanned | kNamed},
};

constexpr SequenceStep kTestCadSequence[] = {
    {InstallStep::FileSet},
    {InstallStep::RemoveOldLspFiles},
    {InstallStep::AcadLoader, true},  // a loader it shares with AutoCAD
};

const CadProgram kTestCadProgram{
    .environment = kTestCad,
    .name = "TestCAD",
    .groupWord = "TestCAD ",
    .executable = "testcad",
    .environmentButton = "rbTestCad",
    .environmentTop = 161,
    .releasePage = "tsTestCAD",
    .offersEarlierChoice = true,
    .releases = kTestCadReleases,
    .scan = ReleaseScan::Listed,
    .machineRoot = "\\Software\\TestSoft\\TestCAD",
    .fasFolder = "_fasZ",
    .fasFolderWithExtender = "_fasZ",
    .settingsKey = "TestCAD",
    .shortcutWord = "TestCAD ",
    .sequence = kTestCadSequence,
};

}  // namespace

const CadProgram& TestCadProgram() { return kTestCadProgram; }

std::span<const CadProgram> ProgramsWithTestCad() {
  // Built once on the first call and kept until the program ends, because the returned span only
  // refers to the vector and would dangle over a local one.
  static const std::vector<CadProgram> programs = [] {
    std::vector<CadProgram> all(CadPrograms().begin(), CadPrograms().end());
    // Added at the end: after the five real programs it gets index 5, the number kTestCad holds.
    all.push_back(kTestCadProgram);
    return all;
  }();
  return programs;
}

}  // namespace tvk::testing
