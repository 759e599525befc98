#include "discovery/envlist.h"

#include <gtest/gtest.h>

#include "testkit/case_names.h"
#include "testkit/temp_prefix.h"

namespace tvk {
namespace {

struct SplitCase {
  const char* name;
  const char* text;
  char delimiter;
  TLista items;
};

class SplitListTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitListTest, GivesTheItems) {
  EXPECT_EQ(SplitList(GetParam().text, GetParam().delimiter), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitListTest,
    ::testing::Values(
        SplitCase{"Empty", "", ';', {""}},
        SplitCase{"OneItem", "C:\\a", ';', {"C:\\a"}},
        SplitCase{"ItemsTrimmed", " C:\\a ; C:\\b ;C:\\c\t", ';', {"C:\\a", "C:\\b", "C:\\c"}},
        SplitCase{"EmptyItemBetween", "a;;b", ';', {"a", "", "b"}},
        SplitCase{"EmptyItemAtEnd", "a;", ';', {"a", ""}},
        // A quoted first item keeps its delimiter; exactly one more item
        // leaves an empty item between.
        SplitCase{"QuotedFirstAndOneMore", "\"x;y\";z", ';', {"x;y", "", "z"}},
        SplitCase{"QuotedFirstAndTwoMore", "\"x;y\";z;w", ';', {"x;y", "z", "w"}},
        SplitCase{"QuotedFirstKeepsBlanks", "\" x \";z;w", ';', {" x ", "z", "w"}},
        // A lone quote is an ordinary character.
        SplitCase{"LoneQuote", "\"x;y", ';', {"\"x", "y"}},
        SplitCase{"BlanksAsDelimiter", "  a   b  ", ' ', {"a", "b"}},
        SplitCase{"SingleBlanks", "a b c", ' ', {"a", "b", "c"}}),
    testing::ByCaseName());

class ExpandListTest : public ::testing::Test {
 protected:
  ExpandListTest() {
    prefix_.machine().OverrideEnv("APPDATA", std::string("C:\\users\\tester\\AppData\\Roaming"));
    prefix_.machine().OverrideEnv("USERPROFILE", std::string("C:\\users\\tester"));
    prefix_.machine().OverrideEnv("NOTSET", std::nullopt);
  }
  testing::TempPrefix prefix_;
};

struct ExpandCase {
  const char* text;
  const char* marker;
  const char* result;
};

TEST_F(ExpandListTest, ReducesTheListToTheMatchingItemExpanded) {
  const ExpandCase cases[] = {
      {"", "APPDATA", ""},
      {"%APPDATA%\\Gstar\\Support", "APPDATA", "C:\\users\\tester\\AppData\\Roaming\\Gstar\\Support"},
      // Only the middle folder holds the marker: it alone remains.
      {"C:\\a;%APPDATA%\\b;C:\\c", "APPDATA", "C:\\users\\tester\\AppData\\Roaming\\b"},
      // The last matching item wins.
      {"%APPDATA%\\one;%APPDATA%\\two", "APPDATA", "C:\\users\\tester\\AppData\\Roaming\\two"},
      // The marker test respects letter case: nothing is expanded.
      {"%appdata%\\x;C:\\y", "APPDATA", "%appdata%\\x;C:\\y"},
      // The reference itself is found ignoring case once the marker matched.
      {"%AppData%\\APPDATA\\x", "APPDATA", "C:\\users\\tester\\AppData\\Roaming\\APPDATA\\x"},
      // Marker without percent sign: no change.
      {"C:\\APPDATA\\x", "APPDATA", "C:\\APPDATA\\x"},
      {"%USERPROFILE%\\Templates", "USERPROFILE", "C:\\users\\tester\\Templates"},
      // An unset variable is replaced by nothing.
      {"%NOTSET%\\APPDATA", "APPDATA", "\\APPDATA"},
      // Without a closing percent sign the item is kept as it is.
      {"C:\\a;x\\APPDATA%y", "APPDATA", "x\\APPDATA%y"},
  };
  for (const ExpandCase& c : cases) {
    std::string text = c.text;
    ExpandListEnvVar(text, c.marker);
    EXPECT_EQ(text, c.result) << c.text;
  }
}

TEST_F(ExpandListTest, GetEnvVarIsEmptyForAnUnsetVariable) {
  EXPECT_EQ(GetEnvVar("NOTSET"), "");
  EXPECT_EQ(GetEnvVar("appdata"), "C:\\users\\tester\\AppData\\Roaming");
}

}  // namespace
}  // namespace tvk
