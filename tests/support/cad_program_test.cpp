// The CAD program table: each program's release conversions (button, Tag,
// number, registry key, medium folders), the release the pages have chosen
// and the releases the command line can name.
#include "support/cad_program.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/state.h"

namespace tvk {
namespace {

// Checks one table of CAD programs and releases from each side it is entered. ReleaseOf leads from
// an environment and a tag to a Release, whose methods give the button, number, key and folders;
// ReleaseNumbered leads back from a number to the tag; ChosenRelease takes the environment and its
// tag from an InstallerState. Expected values are literals, so a shifted tag or a renamed folder
// fails its own row. A tag means something only with its environment: 4 is AutoCAD 2007, Bricscad
// V13 and GstarCAD 8.
struct ConversionRow {
  const char* name;
  int environment;
  int tag;
  const char* button;
  int number;
  // Empty in the AutoCAD LT and ZwCAD rows, where ReleaseKey() has nothing to give.
  const char* releaseKey;
  const char* medium;
  const char* library;
  const char* menu;
  const char* fas;
  // Differs from fas in the AutoCAD LT rows alone; elsewhere FasFolder ignores its argument.
  const char* fasExtender;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConversionRow; a failed row then shows its name.
void PrintTo(const ConversionRow& r, std::ostream* os) { *os << r.name; }

class ReleaseConversionTest : public ::testing::TestWithParam<ConversionRow> {};

TEST_P(ReleaseConversionTest, ConvertsInOnePlace) {
  const ConversionRow& r = GetParam();
  const Release release = ReleaseOf(r.environment, r.tag);
  ASSERT_NE(release.program, nullptr);
  EXPECT_EQ(release.Environment(), r.environment);
  EXPECT_EQ(release.ButtonName(), r.button);
  EXPECT_EQ(release.Number(), r.number);
  EXPECT_EQ(release.ReleaseKey(), r.releaseKey);
  EXPECT_EQ(release.MediumFolder(), r.medium);
  EXPECT_EQ(release.LibraryFolder(), r.library);
  EXPECT_EQ(release.MenuSubfolder(), r.menu);
  EXPECT_EQ(release.FasFolder(false), r.fas);
  EXPECT_EQ(release.FasFolder(true), r.fasExtender);
}

// The row names become test names, so they must be unique and free of spaces and dots. Library
// folders cannot be worked out from the number: GstarCAD 2015 uses _dllG16 and 2022 uses _dllG20.
INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseConversionTest,
    ::testing::Values(
        ConversionRow{"AutoCAD2007", kAutoCAD, 4, "rb2007", 2007, "R17.0", "_acx07", "x64\\_dllA", "_ac9", "_fasA", "_fasA"},
        ConversionRow{"AutoCAD2010", kAutoCAD, 7, "rb2010", 2010, "R18.0", "_acx10", "x64\\_dllA", "_ac", "_fasA", "_fasA"},
        ConversionRow{"AutoCAD2016", kAutoCAD, 13, "rb2016", 2016, "R20.1", "_acx15", "x64\\_dllA", "_ac", "_fasA", "_fasA"},
        ConversionRow{"AutoCAD2024", kAutoCAD, 21, "rb2024", 2024, "R24.3", "_acx24", "x64\\_dllA", "_ac", "_fasA", "_fasA"},
        ConversionRow{"AutoCADLT2007", kAutoCADLT, 2, "rbLT2007", 2007, "", "_acx07", "x64\\_dllA", "", "_fasLC", "_fasLE"},
        ConversionRow{"AutoCADLT2016", kAutoCADLT, 11, "rbLT2016", 2016, "", "", "x64\\_dllA", "", "_fasLC", "_fasLE"},
        ConversionRow{"BricscadV13", kBricsCAD, 4, "rbBrics13", 13, "V13x64", "_acxB13", "x64\\_dllB", "_br", "_fasB", "_fasB"},
        ConversionRow{"BricscadV25", kBricsCAD, 16, "rbBrics25", 25, "V25x64", "_acxB25", "x64\\_dllB", "_br", "_fasB", "_fasB"},
        ConversionRow{"GstarCAD8", kGstarCAD, 4, "rbGstar8", 8, "R13.0", "", "x64\\_dllG8", "_gs", "_fasG", "_fasG"},
        ConversionRow{"GstarCAD2015", kGstarCAD, 5, "rbGstar2015", 2015, "R15.0", "_acxG15", "x64\\_dllG16", "_gs", "_fasG", "_fasG"},
        ConversionRow{"GstarCAD2022", kGstarCAD, 12, "rbGstar2022", 2022, "R22", "_acxG22", "x64\\_dllG20", "_gs", "_fasG", "_fasG"},
        ConversionRow{"GstarCAD2025", kGstarCAD, 15, "rbGstar2025", 2025, "R25", "_acxG25", "x64\\_dllG23", "_gs", "_fasG", "_fasG"},
        ConversionRow{"ZwCAD2017", kZwCAD, 0, "rbZwCAD2017", 2017, "", "_acxZ17", "x64\\_dllZ", "", "_fasZ", "_fasZ"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CadProgramTable, OneEntryPerEnvironmentButtonInItsOrder) {
  std::vector<std::string> names;
  int environment = 0;
  for (const CadProgram& program : CadPrograms()) {
    EXPECT_EQ(program.environment, environment++);
    // Compares addresses: both functions must hand out the same table entry, not copies.
    EXPECT_EQ(ProgramOf(program.environment), &program);
    names.emplace_back(program.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"AutoCAD", "AutoCAD LT", "Bricscad", "GstarCAD", "ZwCAD"}));
  EXPECT_EQ(ProgramOf(-1), nullptr);
  EXPECT_EQ(ProgramOf(5), nullptr);
}

TEST(CadProgramTable, TheChosenReleaseIsTheTagTheReleasePageKeepsForTheEnvironment) {
  InstallerState st;
  // Each environment gets a different tag, so reading another environment's slot cannot pass
  // unnoticed.
  st.chosenTags[kAutoCAD] = 21;
  st.chosenTags[kAutoCADLT] = 10;
  st.chosenTags[kBricsCAD] = 15;
  st.chosenTags[kGstarCAD] = 14;
  st.chosenTags[kZwCAD] = 0;
  const std::pair<int, int> expected[] = {{kAutoCAD, 21}, {kAutoCADLT, 10}, {kBricsCAD, 15}, {kGstarCAD, 14}, {kZwCAD, 0}};
  for (const auto& [environment, tag] : expected) {
    st.Srodowisko = environment;
    const Release release = ChosenRelease(st);
    EXPECT_EQ(release.program, ProgramOf(environment)) << environment;
    EXPECT_EQ(release.tag, tag) << environment;
  }
  // No program has environment 7. The Release then carries a null program and tag -1, and
  // ButtonName() must still be callable on it.
  st.Srodowisko = 7;
  EXPECT_EQ(ChosenRelease(st).program, nullptr);
  EXPECT_EQ(ChosenRelease(st).tag, -1);
  EXPECT_EQ(ChosenRelease(st).ButtonName(), "");
}

// Every row the command line may choose is found again from its number, a
// row it may not choose is not, nor are the numbers around the range.
TEST(CadProgramTable, CommandLineNumbersMapBackToTheirTags) {
  const struct {
    int environment;
    // A number outside may still have a row: AutoCAD 2010 has tag 7 but cannot be named, which
    // leaves 2011 to 2024, 14 releases. ZwCAD 2017 is likewise its own unnamed row.
    int below, above;  // numbers just outside the range
    int count;         // how many releases the command line can name
  } rows[] = {{kAutoCAD, 2010, 2025, 14}, {kAutoCADLT, 2006, 2017, 10}, {kBricsCAD, 12, 26, 13},
              {kGstarCAD, 2014, 2026, 12}, {kZwCAD, 2016, 2017, 0}};
  for (const auto& r : rows) {
    const CadProgram& program = *ProgramOf(r.environment);
    int count = 0;
    for (const ReleaseRow& row : program.releases) {
      const auto found = ReleaseNumbered(program, row.number);
      if ((row.flags & kNamed) == 0) {
        EXPECT_FALSE(found.has_value()) << row.button;
        continue;
      }
      ++count;
      ASSERT_TRUE(found.has_value()) << row.button;
      // Two namable rows sharing a number but not a tag could not both pass here.
      EXPECT_EQ(found->tag, row.tag);
    }
    EXPECT_EQ(count, r.count) << program.name;
    EXPECT_FALSE(ReleaseNumbered(program, r.below).has_value()) << program.name;
    EXPECT_FALSE(ReleaseNumbered(program, r.above).has_value()) << program.name;
  }
  // GstarCAD 8 lies below the 2014 bound yet can be named: 2015 to 2025 make 11 releases, and this
  // one makes 12.
  EXPECT_EQ(ReleaseNumbered(*ProgramOf(kGstarCAD), 8)->ButtonName(), "rbGstar8");
}

}  // namespace
}  // namespace tvk
