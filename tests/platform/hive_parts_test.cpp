// A text read in parts on several threads builds the same hive as reading
// it in one piece, wherever the parts start: repeated keys, keys that a
// part only implies, times, classes, links and values merged across parts;
// and a text with an error fails with the same error and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hive_testing.h"
#include "platform/hive.h"

namespace tvk::platform::hive {
namespace {

constexpr std::uint64_t kNow = 0x1dd8d41050e7dd0ULL;
const std::string kHead = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";

// Everything a hive holds, times of keys without a block of their own and
// the stored spelling of names included.
void Describe(const Key& key, const std::string& indent, std::string& out) {
  out += indent + Utf16To8(key.name) + " @" + std::to_string(key.modified);
  if (key.className) out += " class=" + Utf16To8(*key.className);
  if (key.link) out += " link";
  out += "\n";
  for (const StoredValue& v : key.values) {
    out += indent + "  \"" + Utf16To8(v.name) + "\" " + std::to_string(v.type) + ":";
    for (unsigned char c : v.data) {
      out += "0123456789abcdef"[c >> 4];
      out += "0123456789abcdef"[c & 15];
    }
    out += "\n";
  }
  for (const Key* sub : key.subkeys) Describe(*sub, indent + "    ", out);
}

std::string Describe(const Hive& h) {
  std::string out = h.relativeTo + "|" + h.arch + "\n";
  Describe(h.root, "", out);
  return out;
}

// Offsets of the lines that begin with '['.
std::vector<std::size_t> KeyLineStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '[' && (i == 0 || text[i - 1] == '\n')) starts.push_back(i);
  return starts;
}

// Keys stated, implied and repeated across any place a part may start.
const std::string kMerging = kHead +
    "\n[A\\\\B\\\\C] 1600000000\n\"x\"=\"1\"\n"
    "\n[A\\\\B] 1600000001\n#time=1d1a94a20000001\n\"Shared\"=\"first\"\n\"only0\"=dword:00000001\n"
    "\n[Z\\\\Implied\\\\Leaf] 1600000002\n\"v\"=hex:01,02\n"
    "\n[a\\\\b] 1700000000\n\"shared\"=\"second\"\n\"new\"=\"n\"\n\"Aa\"=\"after a later name\"\n"
    "\n[a\\\\b\\\\c\\\\d] 1700000001\n"
    "\n[A\\\\Empty] 1600000003\n"
    "\n[a\\\\empty] 1700000002\n\"got\"=\"values\"\n\"Got\"=\"again\"\n"
    "\n[Z\\\\IMPLIED\\\\leaf2] 1700000004\n#link\n"
    "\n[z\\\\implied] 1700000003\n#class=\"cls\"\n"
    "\n[New\\\\Deep\\\\Tree] 1700000006\n\"t\"=str(2):\"%x%\"\n"
    "\n[] 1700000005\n#time=1da1747c66d0005\n"
    "\n[Q\\\\W]\n\"notime\"=\"x\"\n"
    "\n[A\\\\B\\\\C] 1700000007\n\"X\"=hex(7):61,00,00,00\n"
    "\n[Implied\\\\Then\\\\Stated] 1700000008\n"
    "\n[implied] 1700000009\n\"late\"=\"\"\n";

TEST(HiveParts, AnyPartsReadAsTheWhole) {
  // `places`: how many places to start a part at, spread over the text
  // (0: every key line).
  struct Text { const char* what; std::string text; std::size_t places; };
  const std::vector<Text> texts = {
      {"merging", kMerging, 0},
      {"CRLF", [] {
         std::string crlf;
         for (char c : kMerging) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(), 0},
      {"wine system.reg", hive_testing::WineHive("system.reg"), 40},
      {"wine user.reg", hive_testing::WineHive("user.reg"), 40},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.what);
    const std::string whole = Describe(ParseHiveInParts(t.text, kNow, {}));
    const std::vector<std::size_t> starts = KeyLineStarts(t.text);
    ASSERT_GT(starts.size(), 10u);
    const std::size_t step = t.places == 0 ? 1 : std::max<std::size_t>(1, starts.size() / t.places);
    for (std::size_t i = 0; i < starts.size(); i += step) {
      SCOPED_TRACE(starts[i]);
      EXPECT_EQ(Describe(ParseHiveInParts(t.text, kNow, {starts[i]})), whole);
      // Three and more parts.
      if (i + 2 < starts.size()) {
        EXPECT_EQ(Describe(ParseHiveInParts(t.text, kNow, {starts[i], starts[i + 2]})), whole);
      }
      EXPECT_EQ(Describe(ParseHiveInParts(t.text, kNow, {starts[i], starts[(i + starts.size()) / 2],
                                                         starts.back()})), whole);
    }
  }
  // Every key line a part of its own.
  EXPECT_EQ(Describe(ParseHiveInParts(kMerging, kNow, KeyLineStarts(kMerging))),
            Describe(ParseHiveInParts(kMerging, kNow, {})));
}

TEST(HiveParts, MergedAsReadingOnWould) {
  const Hive h = ParseHiveInParts(kMerging, kNow, KeyLineStarts(kMerging));
  const Key* ab = h.root.FindSubkey(u"A")->FindSubkey(u"B");
  ASSERT_EQ(ab->values.size(), 4u);
  // The first spelling of a name stays; the last data counts.
  EXPECT_EQ(ab->FindValue(u"shared")->name, u"Shared");
  EXPECT_EQ(ab->FindValue(u"shared")->data, ToStringData(u"second"));
  EXPECT_EQ(ab->name, u"B");
  EXPECT_EQ(ab->modified, UnixSecondsToFileTime(1700000000));
  // Implied twice and stated never: the time of the line that made it.
  EXPECT_EQ(h.root.FindSubkey(u"Z")->modified, UnixSecondsToFileTime(1600000002));
  // Implied first, stated later.
  EXPECT_EQ(h.root.FindSubkey(u"Implied")->modified, UnixSecondsToFileTime(1700000009));
  const Key* implied = h.root.FindSubkey(u"Z")->FindSubkey(u"Implied");
  EXPECT_EQ(implied->className, std::optional<std::u16string_view>(u"cls"));
  EXPECT_TRUE(implied->FindSubkey(u"leaf2")->link);
  EXPECT_EQ(h.root.modified, 0x1da1747c66d0005ULL);
  EXPECT_EQ(h.root.FindSubkey(u"Q")->FindSubkey(u"W")->modified, kNow);
  EXPECT_EQ(h.root.FindSubkey(u"a")->FindSubkey(u"EMPTY")->values.size(), 1u);
}

// A text large enough to be read in parts by ParseHive itself.
TEST(HiveParts, LargeTextReadInPartsOfItsOwnChoice) {
  Hive made;
  made.relativeTo = "REGISTRY\\\\Machine";
  std::string blob(1500, '\0');
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 13);
  for (int i = 0; i < 3000; ++i) {
    Key* k = made.root.AddSubkey(u"Group" + Utf8To16(std::to_string(i % 7)), 0x1da1747c66d0000ULL)
                 ->AddSubkey(u"Key" + Utf8To16(std::to_string(i)), 0x1da1747c66d0000ULL + i);
    k->SetValue(Value{u"Blob", 3, blob});
    k->SetValue(Value{u"Name", 1, ToStringData(u"Wartość " + Utf8To16(std::to_string(i)))});
  }
  const std::string text = WriteHive(made);
  ASSERT_GT(text.size(), std::size_t{12} << 20);
  const Hive read = ParseHive(text, kNow);
  EXPECT_EQ(Describe(read), Describe(ParseHiveInParts(text, kNow, {})));
  EXPECT_TRUE(WriteHive(read) == text);
}

// Places a part may start that are not a key line's start are not taken.
TEST(HiveParts, StartsThatAreNoKeyLineAreIgnored) {
  const std::string whole = Describe(ParseHiveInParts(kMerging, kNow, {}));
  const std::size_t key = kMerging.find("\n[a\\\\b]") + 1;
  for (std::vector<std::size_t> starts : std::vector<std::vector<std::size_t>>{
           {0}, {key + 1}, {key - 1}, {kMerging.find("\"Shared\"")}, {kMerging.size()}, {kMerging.size() + 5},
           {key, key}, {key, 3}}) {
    EXPECT_EQ(Describe(ParseHiveInParts(kMerging, kNow, starts)), whole);
  }
}

TEST(HiveParts, ErrorsAreThoseOfTheWholeText) {
  const std::vector<std::string> bad = {
      kHead + "\n[A] 1\n\"v\"=\"ok\"\n\n[B] 2\n\"v\"=hex:01,\\\n[C] 3\n\"w\"=\"x\"\n",
      kHead + "\n[A] 1\n\"v\"=\"ok\"\n\n[B] 2\ngarbage\n\n[C] 3\n\"w\"=\"x\"\n",
      kHead + "\n[A] 1\n\"v\"=\"ok\"\n\n[B] 2\n\"w\"=\"x\"\n\n[C] 3\n\"w\"=dword:\n",
      kHead + "\n[A] 1\nbad\n\n[B] 2\n\"w\"=\"x\"\n\n[C] 3\nworse\n",
      "WINE REGISTRY Version 1\n\n[A] 1\n\n[B] 2\n",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    std::string expected;
    int line = -1;
    try {
      ParseHiveInParts(text, kNow, {});
      ADD_FAILURE() << "parsed";
    } catch (const HiveParseError& e) {
      expected = e.what();
      line = e.line();
    }
    const std::vector<std::size_t> starts = KeyLineStarts(text);
    for (std::size_t i = 0; i <= starts.size(); ++i) {
      std::vector<std::size_t> parts(starts.begin() + static_cast<std::ptrdiff_t>(i), starts.end());
      SCOPED_TRACE(parts.size());
      try {
        ParseHiveInParts(text, kNow, parts);
        ADD_FAILURE() << "parsed";
      } catch (const HiveParseError& e) {
        EXPECT_EQ(e.what(), expected);
        EXPECT_EQ(e.line(), line);
      }
    }
  }
}

}  // namespace
}  // namespace tvk::platform::hive
