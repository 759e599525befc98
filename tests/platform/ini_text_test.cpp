// The INI editor on file bytes: before/after tables of in-place edits and
// of lookups, in the ANSI code page 1250 and in UTF-16LE.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/formats/ini.h"

namespace tvk::platform {
namespace {

// Feeds file contents as byte strings to IniEditText and IniReadText, so no file or prefix is
// involved. IniEditText returns the whole new content, or nothing when it refuses, and two tests
// pass its result straight into the next edit. IniReadText returns the value found or the given
// default. Names and values go in as UTF-8; the content is in the code page passed in, or in
// UTF-16LE when it begins with FF FE. The tables hold one situation per row, with a label printed
// on failure.
constexpr int kCp1250 = 1250;

// The contents are std::string because the UTF-16 rows hold zero bytes, at which a C string would
// end.
struct EditCase {
  const char* what;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

// Has to stand before kEditCases, whose rows copy it during start-up: objects of one source file
// are initialised in the order they are written.
const std::string kNotesFile =
    "; tools\r\n[General]\r\nPath = C:\\Old\r\n\r\n[Paths]\r\nData=X\r\n";

// A changed entry keeps its text up to the '=' and loses everything after it, so "Path = C:\Old"
// becomes "Path =C:\CAD\TervoK V17". A new key goes after the last key of its section, ahead of
// blank lines and comments, or right after the header if there is no key. Added lines end in CR LF
// even in an LF file: "k=1\n\n" becomes "k=1\nj=2\r\n\n". In code page 1250 the euro sign is 80,
// and a character it lacks turns into '?'.
const EditCase kEditCases[] = {
    {"new file", "", "Tervo_K", "AcadPath", "C:\\CAD\\",
     "[Tervo_K]\r\nAcadPath=C:\\CAD\\\r\n"},
    {"existing key keeps its place and spelling", kNotesFile, "general", "PATH",
     "C:\\CAD\\TervoK V17",
     "; tools\r\n[General]\r\nPath =C:\\CAD\\TervoK V17\r\n\r\n[Paths]\r\nData=X\r\n"},
    {"new key before the blank line", kNotesFile, "General", "Version", "17",
     "; tools\r\n[General]\r\nPath = C:\\Old\r\nVersion=17\r\n\r\n[Paths]\r\nData=X\r\n"},
    {"new section at the end, no blank line", kNotesFile, "Addins", "TvkV17", "1",
     kNotesFile + "[Addins]\r\nTvkV17=1\r\n"},
    {"last line without line end, key changed", "[A]\r\nk=1", "A", "k", "2", "[A]\r\nk=2\r\n"},
    {"last line without line end, key added", "[A]\r\nk=1", "A", "j", "2",
     "[A]\r\nk=1\r\nj=2\r\n"},
    {"last line without line end, section added", "[A]\r\nk=1", "B", "x", "y",
     "[A]\r\nk=1\r\n[B]\r\nx=y\r\n"},
    {"LF file keeps its line ends", "[A]\nk=1\n\n[B]\nq=1\n", "A", "j", "2",
     "[A]\nk=1\nj=2\r\n\n[B]\nq=1\n"},
    {"lone CR line ends", "[A]\rk=1\r", "a", "K", "3", "[A]\rk=3\r"},
    {"case-different names keep the file's spelling", "[TERVO_K]\r\nacadpath=x\r\n", "Tervo_K",
     "AcadPath", "y", "[TERVO_K]\r\nacadpath=y\r\n"},
    {"section without keys: right after the header", "[A]\r\n; c\r\n[B]\r\n", "A", "k", "v",
     "[A]\r\nk=v\r\n; c\r\n[B]\r\n"},
    {"header as last line without line end", "[A]", "A", "k", "v", "[A]\r\nk=v\r\n"},
    {"new key before trailing comments", "[S]\r\nz=1\r\n;y=1\r\n", "S", "a", "1",
     "[S]\r\nz=1\r\na=1\r\n;y=1\r\n"},
    {"only the first matching section", "[A]\r\nk=1\r\n[B]\r\nk=1\r\n[a]\r\nk=1\r\n", "A", "k",
     "9", "[A]\r\nk=9\r\n[B]\r\nk=1\r\n[a]\r\nk=1\r\n"},
    {"lines before the first header are no section", "k=1\r\n[A]\r\n", "A", "k", "2",
     "k=1\r\n[A]\r\nk=2\r\n"},
    {"key found after blank and comment lines", "[A]\r\n\r\n ; x=1\r\n\tk = 1 \r\n[B]\r\n", "A",
     "k", "2", "[A]\r\n\r\n ; x=1\r\n\tk =2\r\n[B]\r\n"},
    {"value written as given, names trimmed of spaces", "", " Tervo_K ", " key ", "  v  ",
     "[Tervo_K]\r\nkey=  v  \r\n"},
    {"Polish letters in the code page", "", "S", "k", "Łódź", "[S]\r\nk=\xA3\xF3\x64\x9F\r\n"},
    {"a character outside the code page", "", "S", "k", "a\xE2\x82\xACz\xE4\xB8\xAD",
     "[S]\r\nk=a\x80z?\r\n"},
    {"UTF-8 mark is not recognised", "\xEF\xBB\xBF[A]\r\n", "A", "k", "v",
     "\xEF\xBB\xBF[A]\r\n[A]\r\nk=v\r\n"},
    {"entry without '=' gets one", "[A]\r\nflag\r\n", "A", "FLAG", "1", "[A]\r\nflag=1\r\n"},
    {"empty value", "[A]\r\nk=1\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
};

TEST(IniEditText, EditsInPlace) {
  for (const EditCase& c : kEditCases) {
    std::optional<std::string> after = IniEditText(c.before, c.section, c.key, c.value, kCp1250);
    // Has to stop the test here, because the next line dereferences the result.
    ASSERT_TRUE(after.has_value()) << c.what;
    EXPECT_EQ(*after, c.after) << c.what;
  }
}

TEST(IniEditText, KeysAndCommentsWrittenInTurnKeepTheirOrder) {
  std::string text = "[S]\r\n";
  // An entry written as ";y" is a comment when the text is parsed again, so it never counts as the
  // last key. After z and ;y, the key a goes between them; ;b then lands right after a, and ;c
  // right after a again, ahead of ;b. That is why the comments come out in reverse order.
  for (const char* key : {"z", ";y", "a", ";b", ";c"}) {
    text = IniEditText(text, "S", key, "1", kCp1250).value();
  }
  EXPECT_EQ(text, "[S]\r\nz=1\r\na=1\r\n;c=1\r\n;b=1\r\n;y=1\r\n");
}

TEST(IniEditText, RefusesLineBreaks) {
  // CR LF, a lone LF and a lone CR are each refused in the value; the last two rows show that key
  // and section are checked too.
  const char* bad[][3] = {{"S", "k", "a\r\nb"}, {"S", "k", "a\nb"}, {"S", "k", "a\rb"},
                          {"S", "k\n", "v"},    {"S\r", "k", "v"}};
  for (const auto& b : bad) {
    EXPECT_FALSE(IniEditText("[S]\r\nk=1\r\n", b[0], b[1], b[2], kCp1250).has_value())
        << b[0] << "|" << b[1] << "|" << b[2];
  }
}

// Builds UTF-16LE bytes, low byte first: ż is U+017C and gives 7C 01. The mark FF FE is what makes
// the editor treat the content as UTF-16.
std::string Utf16(std::u16string_view text, bool mark = true) {
  std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

TEST(IniEditText, Utf16FileStaysUtf16) {
  // The character 中, which becomes '?' in code page 1250, is kept here. A file with nothing but
  // the mark gets an empty line before its first section, while an empty ANSI file does not.
  const EditCase cases[] = {
      {"key changed", Utf16(u"[Tervo_K]\r\nAcadPath=x\r\n; ż\r\n"), "tervo_k", "acadpath",
       "C:\\Łódź", Utf16(u"[Tervo_K]\r\nAcadPath=C:\\Łódź\r\n; ż\r\n")},
      {"key added", Utf16(u"[A]\r\nk=1\r\n\r\n"), "A", "j", "中", Utf16(u"[A]\r\nk=1\r\nj=中\r\n\r\n")},
      {"section added", Utf16(u"[A]\r\nk=1"), "B", "k", "2", Utf16(u"[A]\r\nk=1\r\n[B]\r\nk=2\r\n")},
      {"only the mark", Utf16(u""), "S", "k", "v", Utf16(u"\r\n[S]\r\nk=v\r\n")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IniEditText(c.before, c.section, c.key, c.value, kCp1250).value(), c.after) << c.what;
  }
}

struct ReadCase {
  const char* what;
  std::string file;
  const char* section;
  const char* key;
  const char* expected;
};

// Blanks are trimmed before quotes are removed, so the spaces inside "  x  " survive, and only one
// matching pair goes: '"q"' reads as "q" with its double quotes. A header name is trimmed and ends
// at ']' or at the line end, so " [ Sec ] rest" names Sec. Rows expecting dflt are lookups that
// find nothing.
const ReadCase kReadCases[] = {
    {"plain", "[A]\r\nk=v\r\n", "A", "k", "v"},
    {"names without regard to case", "[Tervo_K]\r\nAcadPath=C:\\X\\\r\n", "TERVO_K", "acadpath",
     "C:\\X\\"},
    {"value trimmed of blanks", "[A]\r\nk = \t v w \v\r\n", "A", "k", "v w"},
    {"one pair of double quotes removed", "[A]\r\nName = \"  x  \"\r\n", "A", "name", "  x  "},
    {"one pair of single quotes removed", "[A]\r\nk='\"q\"'\r\n", "A", "k", "\"q\""},
    {"unmatched quotes kept", "[A]\r\nk=\"x'\r\n", "A", "k", "\"x'"},
    {"no inline comments", "[A]\r\na=b ;c\r\n", "A", "a", "b ;c"},
    {"'#' is no comment marker", "[A]\r\n#k=1\r\n", "A", "#k", "1"},
    {"a comment line is no key", "[A]\r\n ;k=1\r\n", "A", ";k", "dflt"},
    {"LF and lone CR line ends", "[A]\nx=1\r[B]\ry=2\n", "B", "y", "2"},
    {"header with blanks and text after ']'", " [ Sec ] rest\r\nk=1\r\n", "sec", "k", "1"},
    {"header without ']'", "[Sec\r\nk=1\r\n", "Sec", "k", "1"},
    {"empty section name", "[]\r\nk=1\r\n", "", "k", "1"},
    {"first matching key wins", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "1"},
    {"key of another section", "[A]\r\n[B]\r\nk=1\r\n", "A", "k", "dflt"},
    {"missing section", "[A]\r\nk=1\r\n", "C", "k", "dflt"},
    {"no file", "", "A", "k", "dflt"},
    {"code page text", "[A]\r\nk=\xA3\xF3\x64\x9F\r\n", "A", "k", "Łódź"},
    {"UTF-16 file", Utf16(u"[A]\r\nk = Łódź \r\n"), "a", "K", "Łódź"},
};

TEST(IniReadText, FindsValues) {
  for (const ReadCase& c : kReadCases) {
    EXPECT_EQ(IniReadText(c.file, c.section, c.key, "dflt", kCp1250), c.expected) << c.what;
  }
}

TEST(IniReadText, DefaultLosesTrailingSpaces) {
  // Only the end of the default is trimmed; its two leading spaces stay.
  EXPECT_EQ(IniReadText("", "A", "k", "  d  ", kCp1250), "  d");
}

TEST(IniEditText, WrittenValuesReadBack) {
  std::string text;
  const char* values[] = {"C:\\CAD\\TervoK V17\\", "x64", "17.25.04.2", "", "a=b"};
  int n = 0;
  for (const char* v : values) {
    // Each round edits the result of the one before, giving keys k0 to k4 in one section.
    text = IniEditText(text, "Tervo_K", "k" + std::to_string(n++), v, kCp1250).value();
  }
  n = 0;
  for (const char* v : values) {
    // The default "?" tells a missing key from k3, whose stored value is empty. The value "a=b"
    // shows that an entry is split at its first '='.
    EXPECT_EQ(IniReadText(text, "Tervo_K", "k" + std::to_string(n++), "?", kCp1250), v);
  }
}

}  // namespace
}  // namespace tvk::platform
