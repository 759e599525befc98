// A value from outside the program shown in a log line or the report: its
// control characters are escaped, everything else stays as it is.
#include "support/text_format.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/case_names.h"

namespace tvk {
namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  bool keepCarriageReturns;
  std::string shown;
};

class EscapeControlsTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlsTest, ShowsTheValueOnOneLine) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(EscapeControls(c.text, c.keepCarriageReturns), c.shown);
}

// The explicit length 11 keeps the embedded NUL, which would otherwise end the string. Literals
// are split after some hex escapes because a following letter such as b would be read as another
// hex digit. The bytes C2 85 are U+0085 and are escaped, while C2 A0 is U+00A0, no control
// character, and stays.
INSTANTIATE_TEST_SUITE_P(
    Values, EscapeControlsTest,
    ::testing::Values(
        EscapeCase{"PlainTextAndAWindowsPathStay", "C:\\temp\\new Łódź", false, "C:\\temp\\new Łódź"},
        EscapeCase{"LineBreaksOfAnInjectedOwner", "Biuro\r\n[Injected]\nDir=C:\\evil", false,
                   "Biuro\\u{d}\\u{a}[Injected]\\u{a}Dir=C:\\evil"},
        EscapeCase{"TabNulEscapeAndDelete", std::string("a\tb\0c\x1b[31m\x7f", 11), false,
                   "a\\u{9}b\\u{0}c\\u{1b}[31m\\u{7f}"},
        EscapeCase{"NextLineAndOtherC1", "a\xc2\x85" "b\xc2\x9b" "c\xc2\xa0" "d", false,
                   "a\\u{85}b\\u{9b}c\xc2\xa0" "d"},
        EscapeCase{"LineAndParagraphSeparators", "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c\xe2\x80\xa6", false,
                   "a\\u{2028}b\\u{2029}c\xe2\x80\xa6"},
        EscapeCase{"AMessageKeepsItsOwnLineBreaks", "Błąd\rplik a\nb", true, "Błąd\rplik a\\u{a}b"},
        EscapeCase{"ACutSequenceAtTheEndStays", "a\xc2", false, "a\xc2"}),
    testing::ByCaseName());

}  // namespace
}  // namespace tvk
