// ANSI code page conversions, UTF-16 and the case rules of names.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/codepage.h"
#include "platform/prefix/machine.h"
#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {

// Feeds tables of text through the conversions between UTF-8, ANSI code pages and UTF-16, and
// through the case-blind comparisons of names. The calls without a code page take it from the ACP
// value in the machine's registry, so the tests that use them keep a TempPrefix alive. An
// AnsiCodePageHold pins that answer for as long as a hold lives. Damaged input is covered as well:
// it is replaced piece by piece and never makes a conversion fail here.
struct AnsiCase {
  const char* utf8;
  int codePage;
  std::string ansi;
};

TEST(CodePageTest, ConvertsToAndFromAnsi) {
  const AnsiCase cases[] = {
      {"ąćęłńóśźż", 1250, "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF"},
      {"ĄĆĘŁŃÓŚŹŻ", 1250, "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"},
      {"Zażółć gęślą jaźń €", 1250, "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 \x80"},
      {"café", 1252, "caf\xE9"},
      {"Жук", 1251, "\xC6\xF3\xEA"},
      {"plain ASCII\r\n", 1250, "plain ASCII\r\n"},
      {"", 1250, ""},
  };
  for (const AnsiCase& c : cases) {
    EXPECT_EQ(ToAnsi(c.utf8, c.codePage), c.ansi) << c.utf8;
    EXPECT_EQ(FromAnsi(c.ansi, c.codePage), c.utf8) << c.utf8;
  }
}

TEST(CodePageTest, UnrepresentableCharactersBecomeQuestionMarks) {
  // One question mark stands for one character, not for one byte: "日本" is six bytes and gives two.
  // The emoji gives one although it takes two UTF-16 units, and so does a stray byte or a sequence
  // cut short.
  const AnsiCase cases[] = {
      {"日本", 1250, "??"},
      {"a→b", 1250, "a?b"},
      {"x😀y", 1250, "x?y"},
      {"ą", 1252, "?"},
      {"ł and é", 1252, "? and \xE9"},
      {"bad \xFF byte", 1250, "bad ? byte"},
      {"cut \xC4", 1250, "cut ?"},
  };
  for (const AnsiCase& c : cases) EXPECT_EQ(ToAnsi(c.utf8, c.codePage), c.ansi) << c.utf8;
}

TEST(CodePageTest, AsciiIsKeptOnlyWhereTheCodePageHoldsItAsItself) {
  const AnsiCase cases[] = {
      {"C:\\Program Files\\a.dat", 1250, "C:\\Program Files\\a.dat"},
      {"C:\\x~y", 932, "C:\\x~y"},
      {"path\\a", 874, "path\\a"},
      {"AB", 1026, "\xC1\xC2"},  // EBCDIC: every letter converted
  };
  for (const AnsiCase& c : cases) EXPECT_EQ(ToAnsi(c.utf8, c.codePage), c.ansi) << c.utf8 << " " << c.codePage;
}

TEST(CodePageTest, UnusedBytesMapToControlCharacters) {
  // Windows-1250 assigns no letter to 0x81 and 0x83, so they become U+0081 and U+0083, which UTF-8
  // writes as C2 81 and C2 83.
  EXPECT_EQ(FromAnsi("\x81\x83", 1250), "\xC2\x81\xC2\x83");
  EXPECT_EQ(FromAnsi("a\x81", 1252), "a\xC2\x81");
  EXPECT_EQ(ToAnsi("café", 99999), "caf\xE9");  // a code page iconv lacks: 1252
  // 65001 is UTF-8 itself, so the text passes through unchanged both ways.
  EXPECT_EQ(ToAnsi("zażółć", 65001), "zażółć");
  EXPECT_EQ(FromAnsi("zażółć", 65001), "zażółć");
}

TEST(CodePageTest, MachineCodePageComesFromTheRegistry) {
  tvk::testing::TempPrefix prefix;
  EXPECT_EQ(AnsiCodePage(), 1250);
  EXPECT_EQ(ToAnsi("Łódź"), "\xA3\xF3\x64\x9F");
  EXPECT_EQ(FromAnsi("\xA3\xF3\x64\x9F"), "Łódź");
  RegKey key = *prefix.machine().registry().OpenOrCreate(RegRoot::LocalMachine,
      "System\\CurrentControlSet\\Control\\Nls\\CodePage").key;
  key.WriteString("ACP", "1252");
  EXPECT_EQ(AnsiCodePage(), 1252);
  // Code page 1252 has ó but neither Ł nor ź, so only the outer letters are lost.
  EXPECT_EQ(ToAnsi("Łódź"), "?\xF3\x64?");
  // A value counts only if the whole text is a plain number: "12x" is not read as 12. Otherwise
  // 1252 is used.
  for (const char* bad : {"", "abc", "-5", "12x"}) {
    key.WriteString("ACP", bad);
    EXPECT_EQ(AnsiCodePage(), 1252) << bad;
  }
}

TEST(CodePageTest, AHoldAsksTheMachineOnceUntilTheLastHoldEnds) {
  tvk::testing::TempPrefix prefix;
  RegKey key = *prefix.machine().registry().OpenOrCreate(RegRoot::LocalMachine,
      "System\\CurrentControlSet\\Control\\Nls\\CodePage").key;
  {
    const AnsiCodePageHold outer;
    EXPECT_EQ(AnsiCodePage(), 1250);
    key.WriteString("ACP", "1252");
    {
      // A hold inside another takes over the page already held, so the 1252 just written is not
      // seen. Its end must not release the outer hold, which the ToAnsi call below checks.
      const AnsiCodePageHold inner;
      EXPECT_EQ(AnsiCodePage(), 1250);
    }
    EXPECT_EQ(ToAnsi("Łódź"), "\xA3\xF3\x64\x9F");  // the page of the step
  }
  EXPECT_EQ(AnsiCodePage(), 1252);  // the next step asks again
  // A new hold must ask afresh and not bring back the 1250 of the earlier ones.
  const AnsiCodePageHold next;
  EXPECT_EQ(AnsiCodePage(), 1252);
}

TEST(Utf16Test, RoundTripsAndRepairs) {
  // The emoji is U+1F600, beyond 16 bits, and becomes the surrogate pair D83D DE00.
  EXPECT_EQ(Utf8ToUtf16("aŁ€😀"), (std::u16string{u'a', 0x141, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0x141, 0x20AC, 0xD83D, 0xDE00}), "aŁ€😀");
  // A lone surrogate keeps its three-byte form and comes back unchanged.
  const std::u16string lone{u'x', 0xD800, u'y'};
  EXPECT_EQ(Utf16ToUtf8(lone), "x\xED\xA0\x80y");
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(lone)), lone);
  // Invalid bytes become U+FFFD, one per byte.
  EXPECT_EQ(Utf8ToUtf16("a\xFF\xC3"), (std::u16string{u'a', 0xFFFD, 0xFFFD}));
  // C0 80 is a two-byte spelling of U+0000, which UTF-8 forbids, so both bytes are replaced and no
  // zero unit appears.
  EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), (std::u16string{0xFFFD, 0xFFFD}));  // overlong
}

TEST(NameCaseTest, ComparesLikeWindows) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Folding maps one letter to one letter, so "ß" does not equal "SS".
  const Case cases[] = {
      {"Program Files", "PROGRAM FILES", true}, {"Zażółć", "ZAŻÓŁĆ", true}, {"ŁÓDŹ", "łódź", true},
      {"Ąb", "ąB", true},  {"ÿ", "Ÿ", true},  {"Жук", "жУК", true},   {"a", "b", false},
      {"abc", "ab", false}, {"ß", "SS", false}, {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(SameTextNoCase(c.a, c.b), c.same) << c.a << " / " << c.b;
  EXPECT_EQ(CompareNoCase("abc", "ABD"), -1);
  EXPECT_EQ(CompareNoCase("B", "a"), 1);
  EXPECT_EQ(CompareNoCase("ab", "AB"), 0);
  EXPECT_EQ(CompareNoCase("ab", "abc"), -1);
  // The underscore (0x5F) lies between the capitals and the small letters: it comes before "a"
  // (0x61) but would come after "A" (0x41). Folding to upper case would therefore turn this order
  // round.
  EXPECT_EQ(CompareNoCase("_x", "a"), -1);  // compared in lower case
  EXPECT_EQ(CompareNoCase("{x}", "z"), 1);
  // A common ASCII beginning, then other letters: compared as UTF-16 units.
  const struct {
    const char* a;
    const char* b;
    // The order is that of UTF-16 units, not of code points: "x😀" comes before "x" with U+FFFF
    // because its first surrogate, D83D, is smaller. Two different invalid bytes compare as equal,
    // since each becomes U+FFFD.
    int order;
  } orders[] = {
      {"ab", "abą", -1}, {"abą", "AB", 1},    {"Abą", "aBĄ", 0},   {"abą", "abz", 1},
      {"abZ", "abą", -1}, {"xŁ", "xl", 1},    {"x\xFF", "x\xFE", 0}, {"ą", "a", 1},
      {"日本a", "日本B", -1}, {"x😀", "x\xEF\xBF\xBF", -1},
  };
  for (const auto& o : orders) EXPECT_EQ(CompareNoCase(o.a, o.b), o.order) << o.a << " / " << o.b;
  // These two change ASCII letters only, so Ą and ź keep their case.
  EXPECT_EQ(AsciiLower("ĄbC Dź"), "Ąbc dź");
  EXPECT_EQ(AsciiUpper("ąbc dź"), "ąBC Dź");
}

TEST(NameCaseTest, FoldKeysAreEqualExactlyForNamesThatCompareEqual) {
  // The long escape spells the emoji as two surrogates of three bytes each, D83D and DE00. The key
  // and the comparison must agree on whether that equals the four-byte form, just as they must for
  // "ı" and "I" or for two different invalid bytes.
  const char* names[] = {"Program Files", "PROGRAM FILES", "Zażółć", "ZAŻÓŁĆ", "ŁÓDŹ",  "łódź",
                         "ÿ",             "Ÿ",             "Жук",    "жУК",    "ß",     "SS",
                         "ss",            "Ａｂ",          "ａＢ",   "😀",     "\xED\xA0\xBD\xED\xB8\x80",
                         "a\xFF",         "a\xFE",         "abc",    "ab",     "ı",     "I",
                         ""};
  for (const char* a : names) {
    for (const char* b : names) {
      EXPECT_EQ(FoldNoCase(a) == FoldNoCase(b), SameTextNoCase(a, b)) << a << " / " << b;
    }
  }
  EXPECT_EQ(FoldNoCase("AbŁ"), (std::u32string{U'a', U'b', 0x142}));
  // A surrogate pair becomes one element of the key. Keys thus serve to test equality, while the
  // order of names comes from CompareNoCase.
  EXPECT_EQ(FoldNoCase("x😀"), (std::u32string{U'x', 0x1F600}));
}

}  // namespace
}  // namespace tvk::platform
