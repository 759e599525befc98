// The one UTF-8 decoder, and the two ways its callers treat what it refuses.
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/codepage.h"
#include "platform/registry/hive.h"

namespace tvk::platform {
namespace {

struct DecodeRow {
  const char* name;
  // Built from a literal up to its first NUL, so a row cannot contain a zero byte.
  std::string bytes;
  std::size_t length;  // 0: refused
  char32_t cp;
};

class Utf8DecodeTest : public ::testing::TestWithParam<DecodeRow> {};

TEST_P(Utf8DecodeTest, DecodesOneSequence) {
  const DecodeRow& row = GetParam();
  // A sentinel that no row decodes to: a refused sequence must return 0 and also leave the output
  // as it was.
  char32_t cp = 0x7777;
  EXPECT_EQ(DecodeUtf8(row.bytes.data(), row.bytes.data() + row.bytes.size(), cp), row.length);
  EXPECT_EQ(static_cast<std::uint32_t>(cp), static_cast<std::uint32_t>(row.length == 0 ? 0x7777 : row.cp));
}

// The accepted rows check the length as well as the value: C5 81 gives (5 << 6) | 1 = 0x141 and
// leaves the x unread. An encoded surrogate is accepted here, while overlong forms, and F4 90 80
// 80, which would be 0x110000, are refused.
const DecodeRow kRows[] = {
    {"Ascii", "A-", 1, U'A'},
    {"TwoBytes", "\xC5\x81x", 2, 0x141},
    {"ThreeBytes", "\xE2\x82\xAC", 3, 0x20AC},
    {"FourBytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
    {"LastCodePoint", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"EncodedSurrogate", "\xED\xA0\x80", 3, 0xD800},
    {"StrayContinuation", "\x80", 0, 0},
    {"OverlongTwoBytes", "\xC0\x80", 0, 0},
    {"OverlongThreeBytes", "\xE0\x80\x80", 0, 0},
    {"OverlongFourBytes", "\xF0\x8F\xBF\xBF", 0, 0},
    {"PastLastCodePoint", "\xF4\x90\x80\x80", 0, 0},
    {"LeadByteF5", "\xF5\x80\x80\x80", 0, 0},
    {"CutShort", "\xE2\x82", 0, 0},
    {"NotContinued", "\xE2\x82Z", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8DecodeTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DecodeRow>& info) { return std::string(info.param.name); });

// Each refused byte counts by itself: FF gives one U+FFFD and the cut-short E2 82 gives two, so
// program text has five units. The hive conversion drops those three bytes and keeps only a and
// U+0141.
TEST(Utf8Decode, ProgramTextReplacesWhatHivesDrop) {
  const std::string text = "a\xFF\xC5\x81\xE2\x82";
  EXPECT_EQ(Utf8ToUtf16(text), (std::u16string{u'a', 0xFFFD, 0x141, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(hive::Utf8To16(text), (std::u16string{u'a', 0x141}));
}

}  // namespace
}  // namespace tvk::platform
