// One case rule for registry names and file names: the letters below used
// to fold for one and not for the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/casefold.h"
#include "platform/text/codepage.h"
#include "platform/files/files.h"
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"
#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {

// Runs each pair of letters through three layers: the fold of a single UTF-16 unit, the text
// comparisons side by side with the hive's own name comparison, and lookups in a temporary prefix.
// The last layer creates a file and a registry key in one case and finds them under the other. A
// row gives its letters as UTF-16 units, and the tests build their UTF-8 names from them.
struct CaseRow {
  const char* name;  // for the test's name
  char16_t upper;
  char16_t lower;
};

std::string Utf8Of(char16_t unit) { return Utf16ToUtf8(std::u16string(1, unit)); }

class CaseFoldTest : public ::testing::TestWithParam<CaseRow> {};

TEST_P(CaseFoldTest, TheTableLowersTheCapital) {
  const CaseRow& row = GetParam();
  EXPECT_EQ(static_cast<unsigned>(LowerUnit(row.upper)), static_cast<unsigned>(row.lower));
  // The small letter must stay as it is, so folding a name that is already folded changes nothing.
  EXPECT_EQ(static_cast<unsigned>(LowerUnit(row.lower)), static_cast<unsigned>(row.lower));
}

TEST_P(CaseFoldTest, TextComparisonsFoldAsTheRegistryDoes) {
  const CaseRow& row = GetParam();
  // The ASCII letters around the tested one differ in case too: for PolishL this compares "AŁz"
  // with "ałZ", and both fold to a, U+0142, z.
  const std::string upper = "A" + Utf8Of(row.upper) + "z";
  const std::string lower = "a" + Utf8Of(row.lower) + "Z";
  EXPECT_EQ(FoldNoCase(upper), (std::u32string{U'a', row.lower, U'z'}));
  EXPECT_TRUE(SameTextNoCase(upper, lower));
  EXPECT_EQ(CompareNoCase(upper, lower), 0);
  EXPECT_EQ(hive::CompareNames(hive::Utf8To16(upper), hive::Utf8To16(lower)), 0);
}

TEST_P(CaseFoldTest, AFileAndAKeyAreFoundUnderTheOtherCase) {
  const CaseRow& row = GetParam();
  testing::TempPrefix prefix;
  const std::string lowerName = "Plik " + Utf8Of(row.lower);
  const std::string upperName = "Plik " + Utf8Of(row.upper);
  prefix.WriteFile("C:\\" + lowerName + ".txt", "x");
  EXPECT_TRUE(FileExists("C:\\" + upperName + ".TXT"));
  EXPECT_EQ(ReadFileBytes("C:\\" + upperName + ".txt"), "x");

  Registry& reg = prefix.machine().registry();
  RegOpenResult created = reg.OpenOrCreate(RegRoot::CurrentUser, "Software\\" + upperName);
  ASSERT_TRUE(created);
  // The value name has the capital here and is read back with the small letter below, so key names
  // and value names are both looked up across case.
  created.key->WriteString(upperName, "v");
  RegOpenResult found = reg.OpenReadOnly(RegRoot::CurrentUser, "software\\" + lowerName);
  ASSERT_TRUE(found);
  EXPECT_EQ(found.key->ReadString(lowerName), "v");
  EXPECT_EQ(found.key->ValueNames(), std::vector<std::string>{upperName});  // as first spelled
}

// Armenian, Latin Extended-B and the Roman numerals folded for registry
// names only; Ł is a Polish letter that always folded for both.
const CaseRow kRows[] = {
    {"ArmenianAyb", 0x0531, 0x0561},
    {"ArmenianFeh", 0x0556, 0x0586},
    {"LatinBTopbar", 0x0182, 0x0183},
    {"LatinBOHorn", 0x01A0, 0x01A1},
    {"LatinBACaron", 0x01CD, 0x01CE},
    {"LatinBSCommaBelow", 0x0218, 0x0219},
    {"RomanOne", 0x2160, 0x2170},
    {"RomanThousand", 0x216F, 0x217F},
    {"CyrillicOmega", 0x0460, 0x0461},
    {"GeorgianAn", 0x10A0, 0x2D00},
    {"CircledA", 0x24B6, 0x24D0},
    {"PolishL", 0x0141, 0x0142},
};

// The row's name becomes part of the test's name, so it must be unique among the rows and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Letters, CaseFoldTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<CaseRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvk::platform
