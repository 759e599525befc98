// Wine's hive text: every value form and escape read and written, Wine's
// order, merging of repeated keys, wrapping of hex data, refusal of text that
// is not a hive.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/hive.h"
#include "testkit/case_names.h"

namespace tvk::platform::hive {
namespace {

constexpr std::uint64_t kNow = 0x1dd8d41050e7dd0ULL;
const std::string kHead = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
const std::string kKeyLine = "\n[K] 1700000000\n#time=1da1747c66d0000\n";

std::string HiveWith(const std::string& body) { return kHead + kKeyLine + body; }

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

std::string Utf16(std::u16string_view s, bool nul = true) {
  std::string d = ToStringData(s);
  if (!nul) d.resize(d.size() - 2);
  return d;
}

struct ValueCase {
  std::string line;     // as read
  std::uint32_t type;
  std::string data;
  std::string written;  // canonical form ("" = same as read)
};

class HiveValueForms : public ::testing::TestWithParam<ValueCase> {};

TEST_P(HiveValueForms, ReadsAndWritesWineForm) {
  const ValueCase& c = GetParam();
  Hive h = ParseHive(HiveWith(c.line + "\n"), kNow);
  const Key* k = h.root.FindSubkey(u"K");
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->values.size(), 1u);
  EXPECT_EQ(k->values[0].type, c.type);
  EXPECT_EQ(k->values[0].data, c.data);
  EXPECT_EQ(WriteHive(h), HiveWith((c.written.empty() ? c.line : c.written) + "\n"));
}

INSTANTIATE_TEST_SUITE_P(
    AllForms, HiveValueForms,
    ::testing::Values(
        ValueCase{"\"a\"=\"text\"", 1, Utf16(u"text"), ""},
        ValueCase{"\"a\"=str:\"text\"", 1, Utf16(u"text"), "\"a\"=\"text\""},
        ValueCase{"\"a\" = \"spaced\"", 1, Utf16(u"spaced"), "\"a\"=\"spaced\""},
        ValueCase{"@=\"default\"", 1, Utf16(u"default"), ""},
        ValueCase{"@=\"\"", 1, Utf16(u""), ""},
        ValueCase{"\"a\"=str(2):\"%USERPROFILE%\\\\x\"", 2, Utf16(u"%USERPROFILE%\\x"), ""},
        ValueCase{"\"a\"=str(7):\"one\\0two\\0\"", 7, Utf16(std::u16string(u"one\0two\0", 8)), ""},
        ValueCase{"\"a\"=hex(7):6f,00,00,00,00,00", 7, Bytes({'o', 0, 0, 0, 0, 0}), "\"a\"=str(7):\"o\\0\""},
        ValueCase{"\"a\"=hex(2):25,00,00,00", 2, Utf16(u"%"), "\"a\"=str(2):\"%\""},
        ValueCase{"\"a\"=dword:0000002a", 4, Bytes({0x2a, 0, 0, 0}), ""},
        ValueCase{"\"a\"=dword:DEADBEEF", 4, Bytes({0xef, 0xbe, 0xad, 0xde}), "\"a\"=dword:deadbeef"},
        ValueCase{"\"a\"=dword:7", 4, Bytes({7, 0, 0, 0}), "\"a\"=dword:00000007"},
        ValueCase{"\"a\"=hex:00,01,ff", 3, Bytes({0, 1, 0xff}), ""},
        ValueCase{"\"a\"=hex:", 3, "", ""},
        ValueCase{"\"a\"=hex:0a , 0B ,c", 3, Bytes({0x0a, 0x0b, 0x0c}), "\"a\"=hex:0a,0b,0c"},
        ValueCase{"\"a\"=hex(b):01,00,00,00,00,00,00,00", 11, Bytes({1, 0, 0, 0, 0, 0, 0, 0}), ""},
        ValueCase{"\"a\"=hex(ffff0007):01", 0xffff0007u, Bytes({1}), ""},
        ValueCase{"\"a\"=hex(0):", 0, "", ""},
        // Strings that are empty or not terminated stay hex, as Wine keeps them.
        ValueCase{"\"a\"=hex(1):", 1, "", ""},
        ValueCase{"\"a\"=hex(1):61,00", 1, Bytes({'a', 0}), ""},
        ValueCase{"\"a\"=hex(1):61,00,00", 1, Bytes({'a', 0, 0}), ""},
        ValueCase{"\"a\"=hex(4):01,00", 4, Bytes({1, 0}), ""},
        ValueCase{"\"a\"=hex(6):5c,00,52,00", 6, Utf16(u"\\R", false), ""}),
    // Each case is named after the line it reads ('@' is the default value).
    [](const auto& info) {
      const std::string& line = info.param.line;
      return tvk::testing::CaseName(line.starts_with('@') ? "default" + line.substr(1) : line);
    });

struct EscapeCase {
  const char* name;
  std::string escaped;  // as read inside quotes
  std::u16string text;
  std::string written;  // canonical ("" = same)
};

class HiveEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(HiveEscapes, ValueNameAndDataRoundTrip) {
  const EscapeCase& c = GetParam();
  const std::string line = "\"" + c.escaped + "\"=\"" + c.escaped + "\"\n";
  Hive h = ParseHive(HiveWith(line), kNow);
  const Key* k = h.root.FindSubkey(u"K");
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->values.size(), 1u);
  EXPECT_EQ(k->values[0].name, c.text);
  EXPECT_EQ(k->values[0].data, Utf16(c.text));
  const std::string w = c.written.empty() ? c.escaped : c.written;
  EXPECT_EQ(WriteHive(h), HiveWith("\"" + w + "\"=\"" + w + "\"\n"));
}

INSTANTIATE_TEST_SUITE_P(
    AllEscapes, HiveEscapes,
    ::testing::Values(
        EscapeCase{"Backslash", "a\\\\b", u"a\\b", ""},
        EscapeCase{"Quotes", "say \\\"hi\\\"", u"say \"hi\"", ""},
        EscapeCase{"ControlLetters", "\\a\\b\\t\\n\\v\\f\\r\\e", u"\a\b\t\n\v\f\r\x1b", ""},
        EscapeCase{"Nul", "x\\0y", std::u16string(u"x\0y", 3), ""},
        EscapeCase{"OctalStopsAtThreeDigits", "\\0017", u"\x01" u"7", ""},
        EscapeCase{"OctalWithLeadingZeros", "\\001x", u"\x01x", "\\1x"},
        EscapeCase{"OctalBelowAndAtDelete", "\\37\\177", u"\x1f\x7f", "\\37\x7f"},
        EscapeCase{"HexLatin1", "caf\\xe9", u"caf\u00e9", ""},
        EscapeCase{"HexFourDigits", "\\x00e9a", u"\u00e9a", ""},
        EscapeCase{"HexStopsAtNonHex", "\\xe9g", u"\u00e9g", ""},
        EscapeCase{"HexUpperCase", "\\xE9", u"\u00e9", "\\xe9"},
        EscapeCase{"HexSurrogatePair", "\\xd83d\\xde00", u"\U0001F600", ""},
        EscapeCase{"Utf8Polish", "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", u"Za\u017c\u00f3\u0142\u0107",
                   "Za\\x17c\\xf3\\x142\\x107"},
        EscapeCase{"Utf8Emoji", "\xf0\x9f\x98\x80!", u"\U0001F600!", "\\xd83d\\xde00!"},
        EscapeCase{"InvalidUtf8Dropped", "bad\xff\xc3", u"bad", "bad"},
        EscapeCase{"UnknownEscapesDropBackslash", "\\q\\[\\]", u"q[]", "q[]"},
        EscapeCase{"HexWithoutDigits", "\\xg", u"xg", "xg"}),
    tvk::testing::ByCaseName());

TEST(HiveKeys, KeyPathEscapesAndElements) {
  const std::string text = kHead +
      "\n[Software\\\\K\\]ey\\[1\\]\\\\caf\\xe9\\\\a\\\"b] 1700000000\n#time=1da1747c66d0000\n";
  Hive h = ParseHive(text, kNow);
  const Key* sw = h.root.FindSubkey(u"software");
  ASSERT_NE(sw, nullptr);
  const Key* k = sw->FindSubkey(u"K]EY[1]");
  ASSERT_NE(k, nullptr);
  const Key* c = k->FindSubkey(u"CAF\u00c9");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->FindSubkey(u"a\"b"), nullptr);
  // Double quotes are not escaped in key paths.
  EXPECT_EQ(WriteHive(h), kHead +
      "\n[Software\\\\K\\]ey\\[1\\]\\\\caf\\xe9\\\\a\"b] 1700000000\n#time=1da1747c66d0000\n");
}

TEST(HiveKeys, EnumerateInWineOrder) {
  struct Name { std::string utf8, inFile; };
  const std::vector<Name> order = {
      {"1", "1"}, {"10", "10"}, {"9", "9"}, {"_under", "_under"}, {"a", "a"}, {"a b", "a b"},
      {"a-b", "a-b"}, {"ab", "ab"}, {"B", "B"}, {"Empty", "Empty"}, {"K]ey", "K\\]ey"},
      {"UPPER", "UPPER"}, {"WithClass", "WithClass"}, {"Zed", "Zed"}, {"{x}", "{x}"},
      {"\xc3\x84ra", "\\xc4ra"}, {"\xc3\xa4rb", "\\xe4rb"}};
  std::string shuffled, sorted;
  for (std::size_t i = 0; i < order.size(); ++i) {
    shuffled += "\n[T\\\\" + order[(i * 7) % order.size()].inFile + "] 1700000000\n";
    sorted += "\n[T\\\\" + order[i].inFile + "] 1700000000\n#time=1da1747c66d0000\n";
  }
  Hive h = ParseHive(kHead + shuffled, kNow);
  const Key* t = h.root.FindSubkey(u"t");
  ASSERT_NE(t, nullptr);
  std::vector<std::string> names, expected;
  for (const auto& k : t->subkeys) names.push_back(Utf16To8(k->name));
  for (const auto& n : order) expected.push_back(n.utf8);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(WriteHive(h), kHead + sorted);
}

TEST(HiveKeys, CompareNamesTable) {
  struct Row { std::u16string a, b; int sign; };
  const Row rows[] = {
      {u"abc", u"ABC", 0}, {u"ab", u"abc", -1}, {u"_x", u"a", -1}, {u"{x}", u"Zed", 1},
      {u"\u0104", u"\u0105", 0}, {u"\u0141ADNY", u"\u0142adny", 0}, {u"\u00c4", u"\u00e4", 0},
      {u"\u0416", u"\u0436", 0}, {u"a b", u"a-b", -1}, {u"9", u"10", 1}, {u"", u"a", -1}};
  for (const Row& r : rows) {
    int c = CompareNames(r.a, r.b);
    EXPECT_EQ((c > 0) - (c < 0), r.sign) << Utf16To8(r.a) << " vs " << Utf16To8(r.b);
  }
}

TEST(HiveKeys, RepeatedKeyMergesKeepingFirstSpelling) {
  const std::string text = kHead +
      "\n[Software\\\\EscTest] 1600000000\n\"one\"=\"1\"\n\"two\"=\"2\"\n"
      "\n[Other] 1700000000\n#time=1da1747c66d0000\n"
      "\n[software\\\\esctest] 1700000000\n#time=1da1747c66d0000\n\"TWO\"=dword:00000002\n\"three\"=\"3\"\n";
  Hive h = ParseHive(text, kNow);
  EXPECT_EQ(WriteHive(h), kHead +
      "\n[Other] 1700000000\n#time=1da1747c66d0000\n"
      "\n[Software\\\\EscTest] 1700000000\n#time=1da1747c66d0000\n"
      "\"one\"=\"1\"\n\"three\"=\"3\"\n\"two\"=dword:00000002\n");
}

TEST(HiveKeys, BlocksTimesClassAndLink) {
  const std::string in = kHead +
      "\n[A\\\\Empty]\n"                                        // no time: load time
      "\n[A\\\\OnlySub\\\\Leaf] 1700000000\n"                   // seconds only
      "\n[A\\\\WithClass] 1700000000\n#time=1da1747c66d1234\n#class=\"Cl\\\"ass\"\n"
      "\n[Link] 1700000000\n#time=1da1747c66d0000\n#link\n\"SymbolicLinkValue\"=hex(6):5c,00\n"
      "\n[Root\\\\Pre1970] 0\n#time=0\n";
  Hive h = ParseHive(in, kNow);
  EXPECT_EQ(WriteHive(h), kHead +
      "\n[A\\\\Empty] 1797413828\n#time=1dd8d41050e7dd0\n"
      "\n[A\\\\OnlySub\\\\Leaf] 1700000000\n#time=1da1747c66d0000\n"
      "\n[A\\\\WithClass] 1700000000\n#time=1da1747c66d1234\n#class=\"Cl\\\"ass\"\n"
      "\n[Link] 1700000000\n#time=1da1747c66d0000\n#link\n\"SymbolicLinkValue\"=hex(6):5c,00\n"
      "\n[Root\\\\Pre1970] 1240428288\n#time=000000000\n");
}

// Seconds past 32 bits are read as Wine 8 reads them (an unsigned long
// that stops at its largest value, cut to 32 bits); the lines written are
// those Wine's own save wrote for these keys.
TEST(HiveKeys, SecondsPastThirtyTwoBitsAreReadAsWineReadsThem) {
  struct Row {
    std::string name;
    std::string seconds;
    std::string written;
  };
  const std::vector<Row> rows = {
      {"PastUnsignedLong", "99999999999999999999999", "4294967295\n#time=236485ed4a5e980"},
      {"LargestUnsignedLong", "18446744073709551615", "4294967295\n#time=236485ed4a5e980"},
      {"OnePastUnsignedLong", "18446744073709551616", "4294967295\n#time=236485ed4a5e980"},
      {"OnePastThirtyTwoBits", "4294967296", "0\n#time=19db1ded53e8000"},
      {"LargestThirtyTwoBits", "4294967295", "4294967295\n#time=236485ed4a5e980"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Hive h = ParseHive(kHead + "\n[Software\\\\T] " + row.seconds + "\n\"a\"=\"b\"\n", kNow);
    EXPECT_EQ(WriteHive(h), kHead + "\n[Software\\\\T] " + row.written + "\n\"a\"=\"b\"\n");
  }
}

TEST(HiveKeys, EmptyHiveWritesRootBlock) {
  Hive h = ParseHive("WINE REGISTRY Version 2\r\n;; All keys relative to REGISTRY\\\\Machine\r\n", kNow);
  EXPECT_EQ(WriteHive(h), kHead + "\n[] 1797413828\n#time=1dd8d41050e7dd0\n");
}

TEST(HiveHex, WrapsAtWineColumnsAndReadsContinuations) {
  Value v;
  v.name = u"FilterData";
  v.type = 3;
  for (int i = 0; i < 60; ++i) v.data.push_back(static_cast<char>(i));
  Hive h;
  h.relativeTo = "REGISTRY\\\\Machine";
  h.root.AddSubkey(u"K", 0x1da1747c66d0000ULL)->SetValue(v);
  auto bytes = [](int from, int to) {
    std::string s;
    const char* hex = "0123456789abcdef";
    for (int i = from; i < to; ++i) {
      s += hex[i >> 4];
      s += hex[i & 15];
      if (i + 1 < 60) s += ',';
    }
    return s;
  };
  // 20 bytes after the name, then 25 per continuation line.
  const std::string expected = HiveWith("\"FilterData\"=hex:" + bytes(0, 20) + "\\\n  " + bytes(20, 45) +
                                        "\\\n  " + bytes(45, 60) + "\n");
  EXPECT_EQ(WriteHive(h), expected);
  EXPECT_EQ(WriteHive(ParseHive(expected, kNow)), expected);
  // Any layout of the continuation lines reads the same bytes.
  const std::string loose = HiveWith("\"FilterData\"=hex:" + bytes(0, 3) + "  \\\r\n\t" + bytes(3, 59) +
                                     "\\\n3b\n");
  Hive back = ParseHive(loose, kNow);
  EXPECT_EQ(back.root.FindSubkey(u"K")->values[0].data, v.data);
}

TEST(HiveHex, DefaultValueAndLongNameWrapByCount) {
  Value v;
  v.type = 3;
  v.data.assign(30, '\x11');
  Hive h;
  h.relativeTo = "REGISTRY\\\\Machine";
  h.root.AddSubkey(u"K", 0x1da1747c66d0000ULL)->SetValue(v);
  std::string line = "@=hex:";
  // "@=hex:" counts 6; 24 bytes make 6 + 72 = 78 > 76 at the 24th comma... wrap after byte 24.
  for (int i = 0; i < 30; ++i) {
    line += "11";
    if (i + 1 < 30) line += ',';
    if (i == 23) line += "\\\n  ";
  }
  EXPECT_EQ(WriteHive(h), HiveWith(line + "\n"));
}

TEST(HiveHex, WrapsByCountForEveryNameAndDataLength) {
  // A line holds the name part, then "xx," per byte; it wraps after the
  // comma that takes its count past 76 and goes on with a count of 2.
  auto reference = [](const std::string& head, const std::string& data) {
    std::string line = head + "hex:";
    std::size_t count = line.size();
    const char* hex = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
      const auto b = static_cast<unsigned char>(data[i]);
      line += hex[b >> 4];
      line += hex[b & 15];
      count += 2;
      if (i + 1 < data.size()) {
        line += ',';
        if (++count > 76) {
          line += "\\\n  ";
          count = 2;
        }
      }
    }
    return line + "\n";
  };
  for (std::size_t nameLength : {0, 1, 14, 68, 69, 70, 71, 72, 73, 74, 75, 90}) {
    for (std::size_t dataLength : {0, 1, 2, 19, 20, 21, 24, 25, 26, 44, 45, 46, 50, 51, 300}) {
      Value v;
      v.name = std::u16string(nameLength, u'n');
      v.type = 3;
      for (std::size_t i = 0; i < dataLength; ++i) v.data.push_back(static_cast<char>(i * 37 + 5));
      Hive h;
      h.relativeTo = "REGISTRY\\\\Machine";
      h.root.AddSubkey(u"K", 0x1da1747c66d0000ULL)->SetValue(v);
      const std::string head = nameLength == 0 ? "@=" : "\"" + std::string(nameLength, 'n') + "\"=";
      const std::string expected = HiveWith(reference(head, v.data));
      EXPECT_EQ(WriteHive(h), expected) << nameLength << " " << dataLength;
      EXPECT_EQ(ParseHive(expected, kNow).root.FindSubkey(u"K")->values.at(0).data, v.data)
          << nameLength << " " << dataLength;
    }
  }
}

TEST(HiveKeys, NulEndingKeyNamesInPaths) {
  // A NUL ending a name is part of the name wherever the name stands in
  // the path, the last one included: "A\0" is another key than "A".
  struct Row {
    std::vector<std::u16string> path;
    std::string written;
  };
  const Row rows[] = {
      {{std::u16string(u"A\0", 2), u"B"}, "A\\0\\\\B"},
      {{u"A", std::u16string(u"B\0", 2)}, "A\\\\B\\0"},
      {{std::u16string(u"A\0", 2)}, "A\\0"},
      {{std::u16string(u"A\0", 2), std::u16string(u"7\0", 2), u"x\u00e9"}, "A\\0\\\\7\\0\\\\x\\xe9"},
      {{u"\u00e9", u"f"}, "\\xe9\\\\f"},
      {{u"\u00e9f"}, "\\x00e9f"},
  };
  for (const Row& r : rows) {
    Hive h;
    h.relativeTo = "REGISTRY\\\\Machine";
    Key* k = &h.root;
    for (const auto& name : r.path) k = k->AddSubkey(name, 0x1da1747c66d0000ULL);
    EXPECT_EQ(WriteHive(h), kHead + "\n[" + r.written + "] 1700000000\n#time=1da1747c66d0000\n")
        << r.written;
  }
}

TEST(HiveEscapes, OneEscapeAtEveryPositionOfLongerTexts) {
  // Plain runs are copied several characters at a time; one character that
  // needs an escape, anywhere in texts of up to 40 units, in value names,
  // string data and key names.
  struct Row {
    char16_t unit;
    std::string beforeHexDigit;  // escaped, an 'a' following
    std::string atEnd;           // escaped, last in its text
    std::string keyBefore;       // escaped in a key path, an 'a' following
    std::string keyAtEnd;        // escaped in a key path, last ("" = no key test)
  };
  const Row rows[] = {
      {u'\\', "\\\\", "\\\\", "", ""},  // in a key path it separates names
      {u'"', "\\\"", "\\\"", "\"", "\""},
      {u'[', "[", "[", "\\[", "\\["},
      {u']', "]", "]", "\\]", "\\]"},
      {u'\x7f', "\x7f", "\x7f", "\x7f", "\x7f"},
      {u'\x1f', "\\37", "\\37", "\\37", "\\37"},
      {u'\n', "\\n", "\\n", "\\n", "\\n"},
      {u'\u00e9', "\\x00e9", "\\xe9", "\\x00e9", "\\xe9"},
      {u'\u0142', "\\x0142", "\\x142", "\\x0142", "\\x142"},
      {u'\xffff', "\\xffff", "\\xffff", "\\xffff", "\\xffff"},
  };
  for (const Row& r : rows) {
    for (std::size_t n = 1; n <= 40; ++n) {
      for (std::size_t k = 0; k < n; ++k) {
        std::u16string text(n, u'a');
        text[k] = r.unit;
        const std::string escaped =
            std::string(k, 'a') + (k + 1 < n ? r.beforeHexDigit : r.atEnd) + std::string(n - k - 1, 'a');
        const std::string hive = HiveWith("\"" + escaped + "\"=\"" + escaped + "\"\n");
        Hive h;
        h.relativeTo = "REGISTRY\\\\Machine";
        h.root.AddSubkey(u"K", 0x1da1747c66d0000ULL)->SetValue(Value{text, 1, Utf16(text)});
        ASSERT_EQ(WriteHive(h), hive) << escaped;
        Hive back = ParseHive(hive, kNow);
        ASSERT_EQ(back.root.FindSubkey(u"K")->values.at(0).name, text) << escaped;
        ASSERT_EQ(back.root.FindSubkey(u"K")->values.at(0).data, Utf16(text)) << escaped;
        if (r.keyAtEnd.empty()) continue;
        const std::string keyName =
            std::string(k, 'a') + (k + 1 < n ? r.keyBefore : r.keyAtEnd) + std::string(n - k - 1, 'a');
        Hive keyed;
        keyed.relativeTo = "REGISTRY\\\\Machine";
        keyed.root.AddSubkey(u"K", 0x1da1747c66d0000ULL)->AddSubkey(text, 0x1da1747c66d0000ULL);
        const std::string keyHive = kHead + "\n[K\\\\" + keyName + "] 1700000000\n#time=1da1747c66d0000\n";
        ASSERT_EQ(WriteHive(keyed), keyHive) << keyName;
        ASSERT_EQ(WriteHive(ParseHive(keyHive, kNow)), keyHive) << keyName;
      }
    }
  }
}

TEST(HiveKeys, PathsSharingTextButNotNames) {
  // Consecutive key lines whose texts share a beginning that ends inside a
  // name, or that name the same keys in another spelling; each line's value
  // shows the key it reached.
  const std::string in = kHead +
      "\n[A\\\\BC] 1700000000\n\"1\"=\"\"\n"
      "\n[A\\\\B] 1700000000\n\"2\"=\"\"\n"
      "\n[A\\\\BCD\\\\E] 1700000000\n\"3\"=\"\"\n"
      "\n[a\\\\bc\\\\F] 1700000000\n\"4\"=\"\"\n"
      "\n[A\\x5c\\x5c\\\\B\\\\G] 1700000000\n\"5\"=\"\"\n"
      "\n[A\\\\\\\\BC\\\\] 1700000000\n\"6\"=\"\"\n"
      "\n[AB] 1700000000\n\"7\"=\"\"\n"
      "\n[A] 1700000000\n\"8\"=\"\"\n";
  Hive h = ParseHive(in, kNow);
  auto block = [](const std::string& path, const std::string& values) {
    return "\n[" + path + "] 1700000000\n#time=1da1747c66d0000\n" + values;
  };
  EXPECT_EQ(WriteHive(h), kHead + block("A", "\"8\"=\"\"\n") + block("A\\\\B", "\"2\"=\"\"\n") +
                              block("A\\\\B\\\\G", "\"5\"=\"\"\n") +
                              block("A\\\\BC", "\"1\"=\"\"\n\"6\"=\"\"\n") +
                              block("A\\\\BC\\\\F", "\"4\"=\"\"\n") + block("A\\\\BCD\\\\E", "\"3\"=\"\"\n") +
                              block("AB", "\"7\"=\"\"\n"));
}

TEST(HiveStorage, DataLargerThanStorageBlocks) {
  // Hex data continued over thousands of lines and a string longer than the
  // first blocks of the hive's storage, then values after them.
  std::string hex;
  for (int i = 0; i < 100000; ++i) hex.push_back(static_cast<char>(i * 131 + 7));
  std::u16string text;
  for (int i = 0; i < 50000; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
  Hive h;
  h.relativeTo = "REGISTRY\\\\Machine";
  Key* k = h.root.AddSubkey(u"K", 0x1da1747c66d0000ULL);
  k->SetValue(Value{u"blob", 3, hex});
  k->SetValue(Value{u"long", 1, Utf16(text)});
  k->SetValue(Value{u"small", 4, Bytes({1, 2, 3, 4})});
  const std::string written = WriteHive(h);
  Hive back = ParseHive(written, kNow);
  const Key* b = back.root.FindSubkey(u"K");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->values.size(), 3u);
  EXPECT_TRUE(b->values[0].data == hex);
  EXPECT_TRUE(b->values[1].data == Utf16(text));
  EXPECT_EQ(b->values[2].data, Bytes({1, 2, 3, 4}));
  EXPECT_TRUE(WriteHive(back) == written);
}

TEST(HiveStorage, ChangesGiveBackOwnedValuesAndKeys) {
  Hive h = ParseHive(HiveWith("\"Name\"=\"old\"\n\"other\"=dword:00000001\n"), kNow);
  Key* k = h.root.FindSubkey(u"K");
  ASSERT_NE(k, nullptr);
  std::optional<Value> old = k->SetValue(Value{u"NAME", 1, Utf16(u"new")});
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->name, u"Name");
  EXPECT_EQ(old->data, Utf16(u"old"));
  EXPECT_EQ(k->FindValue(u"name")->name, u"Name");  // the stored spelling stays
  EXPECT_EQ(k->FindValue(u"name")->data, Utf16(u"new"));
  std::optional<Value> removed = k->RemoveValue(u"OTHER");
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->name, u"other");
  EXPECT_EQ(removed->data, Bytes({1, 0, 0, 0}));
  EXPECT_EQ(k->values.size(), 1u);
  EXPECT_FALSE(k->RemoveValue(u"other").has_value());

  for (const char16_t* name : {u"b", u"d", u"a", u"c"}) k->AddSubkey(name, 0);
  Key* taken = k->TakeSubkey(u"C");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->name, u"c");
  EXPECT_EQ(k->TakeSubkey(u"c"), nullptr);
  EXPECT_EQ(k->FindSubkey(u"c"), nullptr);
  std::u16string names;
  for (const Key* sub : k->subkeys) names += sub->name;
  EXPECT_EQ(names, u"abd");
}

// A key path of `depth` names.
std::string Path(int depth) {
  std::string path = "k";
  for (int i = 1; i < depth; ++i) path += "\\\\k";
  return path;
}

struct BadCase {
  const char* name;
  std::string text;
  int line;
};

class HiveRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(HiveRefuses, TextThatIsNotAHive) {
  try {
    ParseHive(GetParam().text, kNow);
    FAIL() << "parsed";
  } catch (const HiveParseError& e) {
    EXPECT_EQ(e.line(), GetParam().line) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bad, HiveRefuses,
    ::testing::Values(
        BadCase{"Empty", "", 0},
        BadCase{"ByteOrderMark", "\xef\xbb\xbfWINE REGISTRY Version 2\n", 1},
        BadCase{"OtherVersion", "WINE REGISTRY Version 1\n", 1},
        BadCase{"RegeditText", "REGEDIT4\n", 1},
        BadCase{"ValueBeforeAnyKey", kHead + "\"v\"=\"before any key\"\n", 5},
        BadCase{"Garbage", kHead + kKeyLine + "garbage\n", 8},
        BadCase{"UnterminatedString", kHead + kKeyLine + "\"v\"=\"unterminated\n", 8},
        BadCase{"UnterminatedStringAtEnd", kHead + kKeyLine + "\"v\"=\"unterminated", 8},
        BadCase{"ShortDword", kHead + kKeyLine + "\"v\"=dword:0000", 8},
        BadCase{"OneDigitHexByteAtEnd", kHead + kKeyLine + "\"v\"=hex:01,0", 8},
        BadCase{"KeyLineWithoutLineEnd", kHead + "\n[Key] 17000", 6},
        BadCase{"HeaderWithoutLineEnd", "WINE REGISTRY Version 2", 1},
        BadCase{"StringOfOtherType", kHead + kKeyLine + "\"v\"=str(3):\"x\"\n", 8},
        BadCase{"HexWithoutCommas", kHead + kKeyLine + "\"v\"=hex:0100\n", 8},
        BadCase{"HexNotHex", kHead + kKeyLine + "\"v\"=hex:01,zz\n", 8},
        BadCase{"ContinuationAtEnd", kHead + kKeyLine + "\"v\"=hex:01,\\\n", 8},
        BadCase{"DwordWithoutDigits", kHead + kKeyLine + "\"v\"=dword:\n", 8},
        BadCase{"NoEqualsSign", kHead + kKeyLine + "\"v\"\"x\"\n", 8},
        BadCase{"UnclosedKey", kHead + "\n[Unclosed\n", 6},
        BadCase{"KeyPathTooLong", kHead + kKeyLine + "\n[" + Path(513) + "] 1\n", 9},
        BadCase{"NestedKeyPathTooLong", kHead + "\n[" + Path(300) + "] 1\n\n[" + Path(300) + "\\\\k\\\\" + Path(300) + "] 1\n", 8}),
    tvk::testing::ByCaseName());

// Names ending in NUL keep it through a save: "X" and "X\0" are two
// values (and two keys) as they are to Wine's reader, and neither is lost
// or merged into the other when the hive is written and read again.
TEST(HiveNames, NulEndingNamesStayDistinctThroughSaves) {
  const std::string text = kHead +
                           "\n[Software\\\\T] 1700000000\n#time=1da1747c66d0000\n#class=\"c\\0\"\n"
                           "\"X\"=\"plain\"\n\"X\\0\"=\"with NUL\"\n\"X\\0\\0\"=dword:00000002\n"
                           "\n[Software\\\\T\\\\K] 1700000000\n#time=1da1747c66d0000\n\"v\"=\"plain key\"\n"
                           "\n[Software\\\\T\\\\K\\0] 1700000000\n#time=1da1747c66d0000\n\"v\\0\"=\"NUL key\"\n";
  const Hive h = ParseHive(text, kNow);
  const Key* t = h.root.FindSubkey(u"Software")->FindSubkey(u"T");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->values.size(), 3u);
  EXPECT_EQ(t->values[0].name, u"X");
  EXPECT_EQ(t->values[1].name, std::u16string(u"X\0", 2));
  EXPECT_EQ(t->values[1].data, Utf16(u"with NUL"));
  EXPECT_EQ(t->values[2].name, std::u16string(u"X\0\0", 3));
  EXPECT_EQ(*t->className, std::u16string(u"c\0", 2));
  ASSERT_EQ(t->subkeys.size(), 2u);
  EXPECT_EQ(t->subkeys[0]->name, u"K");
  EXPECT_EQ(t->subkeys[1]->name, std::u16string(u"K\0", 2));
  EXPECT_EQ(t->subkeys[1]->values[0].name, std::u16string(u"v\0", 2));
  EXPECT_EQ(WriteHive(h), text);
  EXPECT_EQ(WriteHive(ParseHive(WriteHive(h), kNow)), text);
}

// A raw NUL byte is never part of a hive (Wine's reader loses the rest of
// its line): wherever it stands, the text is refused with its line.
TEST(HiveRefusesNul, RawNulByteAnywhere) {
  struct Row {
    const char* where;
    std::string text;
    int line;
  };
  const std::string nul(1, '\0');
  const Row rows[] = {
      {"in the header", "WINE REGISTRY" + nul + " Version 2\n", 1},
      {"after the header", "WINE REGISTRY Version 2" + nul + "\n", 1},
      {"in a comment", kHead + ";; a" + nul + "b\n", 5},
      {"in a key path", kHead + "\n[A" + nul + "B] 1700000000\n", 6},
      {"after a key line", kHead + "\n[A] 1700000000" + nul + "\n", 6},
      {"in a value name", HiveWith("\"a" + nul + "\"=\"x\"\n"), 8},
      {"in string data", HiveWith("\"a\"=\"x" + nul + "y\"\n"), 8},
      {"after string data", HiveWith("\"a\"=\"xy\"" + nul + "\n"), 8},
      {"in hex data", HiveWith("\"a\"=hex:01," + nul + "02\n"), 8},
      {"in a continued line", HiveWith("\"a\"=hex:01,\\\n  02" + nul + "\n"), 9},
      {"in a time option", HiveWith("#time=1da" + nul + "\n"), 8},
      {"alone on a line", HiveWith(nul + "\n\"a\"=\"x\"\n"), 8},
      {"at the very end", HiveWith("\"a\"=\"x\"\n" + nul), 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.where);
    try {
      ParseHive(r.text, kNow);
      ADD_FAILURE() << "parsed";
    } catch (const HiveParseError& e) {
      EXPECT_EQ(e.line(), r.line);
      EXPECT_EQ(std::string(e.what()), "line " + std::to_string(r.line) + ": a NUL byte in the text");
    }
  }
}

// A hive cut short anywhere inside a line (a key path, a time, a value
// line, hex data continued over lines, a quoted text without its closing
// quote) is refused at that line; cut at the end of a line it is the
// shorter hive it then is, unless hex data was to go on.
TEST(HiveRefusesTruncated, EveryCutInsideALine) {
  const std::string whole = kHead +
                            "\n[Software\\\\A\\\\B] 1700000000\n#time=1da1747c66d0000\n#class=\"k\"\n"
                            "\"Bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\n"
                            "  17,18,19\n\"Count\"=dword:0000002a\n\"Path\"=str(2):\"%APPDATA%\\\\x\"\n"
                            "\"Text\"=\"Zak\\x142ad \\\"A\\\"\"\n"
                            "\n[Software\\\\C] 1700000000\n#time=1da1747c66d0000\n@=\"d\"\n";
  ASSERT_NO_THROW(ParseHive(whole, kNow));
  int refused = 0;
  for (std::size_t n = 1; n < whole.size(); ++n) {
    const std::string cut = whole.substr(0, n);
    const std::size_t lineStart = cut.rfind('\n') + 1;  // npos + 1 == 0
    const int line = 1 + static_cast<int>(std::count(cut.begin(), cut.end(), '\n'));
    const bool insideLine = lineStart < cut.size();
    const bool hexGoesOn = !insideLine && cut.size() >= 2 && cut[cut.size() - 2] == '\\';
    SCOPED_TRACE(::testing::Message() << "cut after " << n << " bytes: ..." << cut.substr(lineStart));
    try {
      const Hive h = ParseHive(cut, kNow);
      EXPECT_FALSE(insideLine || hexGoesOn) << "parsed";
      EXPECT_EQ(ParseHive(WriteHive(h), kNow).root.subkeys.size(), h.root.subkeys.size());
    } catch (const HiveParseError& e) {
      ++refused;
      EXPECT_TRUE(insideLine || hexGoesOn) << e.what();
      EXPECT_EQ(e.line(), insideLine ? line : line - 1) << e.what();
    }
  }
  EXPECT_GT(refused, static_cast<int>(whole.size()) * 9 / 10);
}

TEST(HiveKeys, PathOfTheRegistrysGreatestDepth) {
  const std::string text = kHead + "\n[" + Path(512) + "] 1700000000\n#time=1da1747c66d0000\n";
  const Hive h = ParseHive(text, kNow);
  EXPECT_EQ(WriteHive(h), text);
}

}  // namespace
}  // namespace tvk::platform::hive
