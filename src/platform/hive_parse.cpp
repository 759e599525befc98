// Reader of Wine's hive text. It accepts what Wine's own reader accepts
// (any key order, repeated keys merged, whitespace around '=', raw UTF-8,
// CRLF, hex data continued over lines) and refuses, with the line number,
// any line it cannot take in whole: a hive is never saved with part of it
// silently gone.
#include <cstring>
#include <string>
#include <vector>

#include "platform/hive.h"

namespace tvk::platform::hive {
namespace {

// Turns hive text into a tree of keys in one pass over the lines. The first character of a line
// picks its handler: a key line sets the current key, and the value and option lines after it
// apply to that key. Quoted texts and key paths are decoded into one shared scratch buffer of
// UTF-16 units, so a decoded view lasts only until the next decode. Hex data fetches its own
// continuation lines from the same line reader, which keeps the line count right for errors. A
// failure throws, so the caller gets a whole hive or none.
constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
constexpr std::string_view kRelativeTo = ";; All keys relative to ";

inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One lookup both tests and converts a digit: -1 marks every other byte. The element type is
// `signed char` because plain `char` may be unsigned, which would turn -1 into 255.
struct HexTable {
  signed char value[256];
  constexpr HexTable() : value() {
    for (int i = 0; i < 256; ++i) value[i] = -1;
    for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
      value['a' + i] = static_cast<signed char>(10 + i);
      value['A' + i] = static_cast<signed char>(10 + i);
    }
  }
};
constexpr HexTable kHex;

// Characters a quoted text takes as they are: ASCII other than the
// backslash (the closing character is checked apart).
struct PlainTable {
  // Entries from 128 up stay false, so the fast loop in ParseString also stops at the first byte
  // of a UTF-8 sequence.
  bool plain[256];
  constexpr PlainTable() : plain() {
    for (int i = 0; i < 128; ++i) plain[i] = i != '\\';
  }
};
constexpr PlainTable kPlain;

// Without the cast, a byte from 0x80 up could be negative and index before the table.
inline int HexDigit(char c) { return kHex.value[static_cast<unsigned char>(c)]; }

// Decodes one UTF-8 sequence at p into `out`, returning the position
// after it; `out` moves on by the units written (none, one or two). An
// invalid byte is skipped on its own and yields nothing, as Wine drops it.
const char* DecodeUtf8(const char* p, const char* end, char16_t*& out) {
  const unsigned char c = static_cast<unsigned char>(*p);
  // Bytes 0x80 to 0xC1 get length 1, which the next line treats as invalid: they are continuation
  // bytes, or leads that could only start overlong forms. An ASCII byte would be dropped too, so
  // callers pass only bytes from 0x80 up.
  const std::ptrdiff_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
  if (len == 1 || c > 0xF4 || len > end - p) return p + 1;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // E2 82 AC gives 2, then 0x82, then 0x20AC.
  char32_t cp = c & (0x7F >> len);
  for (std::ptrdiff_t k = 1; k < len; ++k) {
    const unsigned char t = static_cast<unsigned char>(p[k]);
    // Only the lead byte is skipped, so the byte that broke the sequence is read afresh: a closing
    // quote after a truncated sequence still closes the text.
    if ((t & 0xC0) != 0x80) return p + 1;
    cp = (cp << 6) | (t & 0x3F);
  }
  // Smallest code point for each length, to refuse overlong forms: E0 80 80 decodes to 0, below
  // 0x800.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF) return p + 1;
  if (cp >= 0x10000) {
    // Surrogate pair: U+1F600 leaves 0xF600, whose upper bits give D83D and lower ten bits DE00.
    cp -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    *out++ = static_cast<char16_t>(cp);  // lone surrogates included
  }
  return p + len;
}

class Parser {
 public:
  // The text is only viewed, so it must outlive the parser. `now` dates the root and any key line
  // without a time of its own.
  Parser(std::string_view text, std::uint64_t now) : text_(text), now_(now) {}

  Hive Run() {
    std::string_view line;
    if (!NextLine(line) || line != kHeader) Fail("the file is not a Wine registry file");
    hive_.root.modified = now_;
    // Null until the first key line; the file-wide settings (#arch and the relative path) are
    // taken only while it is null.
    Key* key = nullptr;
    while (NextLine(line)) {
      if (line.empty()) continue;
      switch (line[0]) {
        case '[': key = ParseKeyLine(line); break;
        case '@':
        case '"':
          if (!key) Fail("a value stands before the first key");
          ParseValueLine(line, *key);
          break;
        case '#': ParseOption(line, key); break;
        case ';':
          if (!key && hive_.relativeTo.empty() && line.substr(0, kRelativeTo.size()) == kRelativeTo)
            hive_.relativeTo = std::string(line.substr(kRelativeTo.size()));
          break;
        default: Fail("unrecognized input");
      }
    }
    // The explicit move is needed because a member is not moved by a plain return. It leaves the
    // parser spent, so Run is called once.
    return std::move(hive_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw HiveParseError(lineNo_, "line " + std::to_string(lineNo_) + ": " + what);
  }

  // The next line without its leading whitespace and trailing CR.
  bool NextLine(std::string_view& line) {
    // A newline at the very end of the text yields no extra empty line, and a last line without
    // one is still returned.
    if (pos_ >= text_.size()) return false;
    const char* start = text_.data() + pos_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', text_.size() - pos_));
    std::size_t len = nl ? static_cast<std::size_t>(nl - start) : text_.size() - pos_;
    pos_ += len + (nl ? 1 : 0);
    ++lineNo_;
    if (len > 0 && start[len - 1] == '\r') --len;
    // A line of whitespace alone becomes empty: Run skips it, while ParseHex takes it as the end
    // of the data.
    while (len > 0 && IsSpace(*start)) { ++start; --len; }
    line = std::string_view(start, len);
    return true;
  }

  // Reads an escaped text up to the unescaped `close`, starting after the
  // opening character, into the scratch units; returns the position after
  // `close`. A text never has more units than it has characters, so the
  // scratch is sized once for the rest of the line and written directly.
  const char* ParseString(const char* p, const char* end, char close, std::u16string_view& text) {
    const auto rest = static_cast<std::size_t>(end - p);
    // Doubling spares a resize for each slightly longer line. A resize may move the buffer, so
    // `start` is taken only afterwards.
    if (scratch_.size() < rest) scratch_.resize(rest * 2);
    char16_t* const start = scratch_.data();
    char16_t* out = start;
    while (p < end) {
      while (p < end && kPlain.plain[static_cast<unsigned char>(*p)] && *p != close)
        *out++ = static_cast<unsigned char>(*p++);
      if (p == end) break;
      const char c = *p;
      if (c == close) {
        text = std::u16string_view(start, static_cast<std::size_t>(out - start));
        return p + 1;
      }
      if (c != '\\') { p = DecodeUtf8(p, end, out); continue; }
      if (++p == end) break;
      p = ParseEscape(p, end, out);
    }
    Fail(std::string("missing closing ") + close);
  }

  // Copies the text out of the scratch, for texts that must survive the next decode: a value's
  // name is still needed when its string data is decoded.
  const char* ParseString(const char* p, const char* end, char close, std::u16string& out) {
    std::u16string_view text;
    p = ParseString(p, end, close, text);
    out.assign(text);
    return p;
  }

  // `p` stands on the character after the backslash, and the caller has checked that there is one.
  // A character with no special meaning stands for itself, which covers the escaped backslash,
  // quote and bracket.
  static const char* ParseEscape(const char* p, const char* end, char16_t*& out) {
    switch (*p) {
      case 'a': *out++ = 7; return p + 1;
      case 'b': *out++ = 8; return p + 1;
      case 'e': *out++ = 0x1b; return p + 1;
      case 'f': *out++ = 0xc; return p + 1;
      case 'n': *out++ = 0xa; return p + 1;
      case 'r': *out++ = 0xd; return p + 1;
      case 't': *out++ = 9; return p + 1;
      case 'v': *out++ = 0xb; return p + 1;
      case 'x': {
        const char* q = p + 1;
        unsigned v = 0;
        int n = 0;
        // Takes at most four digits, so a digit that belongs to the text must follow a padded
        // escape: \x00e9a is U+00E9 and then 'a', while \xe9a is the single unit 0xE9A.
        for (int d; n < 4 && q < end && (d = HexDigit(*q)) >= 0; ++n, ++q) v = v * 16 + d;
        if (n == 0) { *out++ = u'x'; return p + 1; }
        *out++ = static_cast<char16_t>(v);
        return q;
      }
      default:
        break;
    }
    if (*p >= '0' && *p <= '7') {
      unsigned v = 0;
      int n = 0;
      // Up to three octal digits: \12 gives 10, and the largest, \777, gives 511 and fits one
      // unit.
      for (; n < 3 && p < end && *p >= '0' && *p <= '7'; ++n, ++p) v = v * 8 + (*p - '0');
      *out++ = static_cast<char16_t>(v);
      return p;
    }
    if (static_cast<unsigned char>(*p) >= 0x80) return DecodeUtf8(p, end, out);
    *out++ = static_cast<unsigned char>(*p);
    return p + 1;
  }

  Key* ParseKeyLine(std::string_view line) {
    const char* end = line.data() + line.size();
    std::u16string_view path;
    // `path` views the scratch, so no other text may be decoded until the walk below is done.
    const char* p = ParseString(line.data() + 1, end, ']', path);
    while (p < end && IsSpace(*p)) ++p;
    std::uint64_t time = now_;
    if (p < end && *p >= '0' && *p <= '9') {
      std::uint64_t seconds = 0;
      while (p < end && *p >= '0' && *p <= '9') seconds = seconds * 10 + (*p++ - '0');
      time = UnixSecondsToFileTime(static_cast<std::uint32_t>(seconds));
    }
    Key* key = &hive_.root;
    std::u16string_view rest = path;
    while (!rest.empty()) {
      // The separator is a single backslash here, since the two that stand for it in the file were
      // decoded to one.
      std::size_t sep = rest.find(u'\\');
      std::u16string_view element = rest.substr(0, sep);
      rest = sep == rest.npos ? std::u16string_view() : rest.substr(sep + 1);
      // Leading, trailing and doubled separators add no level, and an empty path names the root
      // itself.
      if (element.empty()) continue;
      if (element.size() > 255) Fail("key name too long");
      key = key->AddSubkey(element, time);
    }
    // Set even if the key was there before, so the last line naming a key decides its time, unless
    // a #time option follows.
    key->modified = time;
    return key;
  }

  void ParseOption(std::string_view line, Key* key) {
    if (line.substr(0, 6) == "#arch=") {
      if (!key) hive_.arch = std::string(line.substr(6));
      return;
    }
    if (!key) return;
    if (line.substr(0, 6) == "#time=") {
      // Sixteen hex digits fill the 64 bits exactly, so the sum cannot overflow. The result
      // replaces the time from the key line, which is exact only to the second.
      std::uint64_t v = 0;
      int n = 0;
      for (std::size_t i = 6; i < line.size() && HexDigit(line[i]) >= 0 && n < 16; ++i, ++n)
        v = v * 16 + HexDigit(line[i]);
      if (n == 0) Fail("bad #time option");
      key->modified = v;
    } else if (line.substr(0, 8) == "#class=\"") {
      std::u16string cls;
      ParseString(line.data() + 8, line.data() + line.size(), '"', cls);
      key->className = std::move(cls);
    } else if (line == "#link") {
      key->link = true;
    }
    // Other options are Wine's to ignore, and ours too.
  }

  void ParseValueLine(std::string_view line, Key& key) {
    const char* p = line.data();
    const char* end = p + line.size();
    Value value;
    // '@' stands for the key's default value, whose name stays empty.
    if (*p == '@') {
      ++p;
    } else {
      p = ParseString(p + 1, end, '"', value.name);
      if (value.name.size() > 16383) Fail("value name too long");
    }
    while (p < end && IsSpace(*p)) ++p;
    if (p == end || *p != '=') Fail("missing '=' after the value name");
    ++p;
    while (p < end && IsSpace(*p)) ++p;
    ParseData(p, end, value);
    key.SetValue(std::move(value));
  }

  // `p` moves only on a match, so the caller can try one token after another at the same place.
  // The length is checked first to keep the comparison inside the line.
  static bool Eat(const char*& p, const char* end, std::string_view token) {
    if (static_cast<std::size_t>(end - p) < token.size() || std::memcmp(p, token.data(), token.size()) != 0)
      return false;
    p += token.size();
    return true;
  }

  void ParseData(const char* p, const char* end, Value& value) {
    std::uint32_t strType = 0;
    if (Eat(p, end, "\"")) strType = 1;
    else if (Eat(p, end, "str:\"")) strType = 1;
    else if (Eat(p, end, "str(2):\"")) strType = 2;
    else if (Eat(p, end, "str(7):\"")) strType = 7;
    if (strType != 0) {
      value.type = strType;
      std::u16string_view text;
      ParseString(p, end, '"', text);
      // UTF-16LE with the terminating NUL.
      value.data.resize((text.size() + 1) * 2);
      // Writing byte by byte fixes the order whatever the host's: "ab" becomes 61 00 62 00 00 00.
      char* dst = value.data.data();
      for (char16_t u : text) {
        *dst++ = static_cast<char>(u & 0xFF);
        *dst++ = static_cast<char>(u >> 8);
      }
      dst[0] = 0;
      dst[1] = 0;
      return;
    }
    if (Eat(p, end, "dword:")) {
      value.type = 4;
      ParseDword(p, end, value);
      return;
    }
    if (Eat(p, end, "hex:")) {
      value.type = 3;
    } else if (Eat(p, end, "hex(")) {
      std::uint64_t type = 0;
      int n = 0;
      for (int d; p < end && (d = HexDigit(*p)) >= 0; ++p, ++n) type = type * 16 + d;
      // The digit count is checked before the value is used, so a number long enough to wrap 64
      // bits is refused as well.
      if (n == 0 || n > 8 || !Eat(p, end, "):")) Fail("bad hex type");
      value.type = static_cast<std::uint32_t>(type);
    } else {
      Fail("unknown value type");
    }
    ParseHex(p, end, value.data);
  }

  void ParseDword(const char* p, const char* end, Value& value) {
    while (p < end && IsSpace(*p)) ++p;
    // The prefix is skipped only when a hex digit follows it; the length test keeps p[2] inside
    // the line.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    std::uint64_t v = 0;
    int n = 0;
    for (int d; p < end && (d = HexDigit(*p)) >= 0; ++p, ++n) v = v * 16 + d;
    if (n == 0 || n > 8) Fail("bad dword");
    std::uint32_t dw = static_cast<std::uint32_t>(v);
    value.data.assign(4, '\0');
    // Little-endian whatever the host: 12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) value.data[i] = static_cast<char>((dw >> (8 * i)) & 0xFF);
  }

  // Bytes separated by commas and whitespace; a trailing backslash
  // continues the list on the next line.
  void ParseHex(const char* p, const char* end, std::string& out) {
    for (;;) {
      // Wine's own layout, "xx," after "xx,", taken without detours.
      std::size_t have = out.size();
      // Room for the most bytes the fast loop can write, one for every three characters.
      // "01,02,03" has 8 characters and gets room for 3; the loop writes 2 and leaves "03", which
      // has no comma, to the slower loop.
      out.resize(have + static_cast<std::size_t>(end - p) / 3 + 1);
      char* dst = out.data() + have;
      while (end - p >= 3 && p[2] == ',' && HexDigit(p[0]) >= 0 && HexDigit(p[1]) >= 0) {
        *dst++ = static_cast<char>(HexDigit(p[0]) * 16 + HexDigit(p[1]));
        p += 3;
      }
      // Cuts off the unused room; otherwise its zero bytes would stay in the data ahead of the
      // next byte appended.
      out.resize(static_cast<std::size_t>(dst - out.data()));
      int d;
      while (p < end && (d = HexDigit(*p)) >= 0) {
        unsigned v = 0;
        int n = 0;
        for (; p < end && (d = HexDigit(*p)) >= 0; ++p, ++n) v = v * 16 + d;
        // Leading zeros are accepted, so 0041 is 0x41. The limit of eight digits also keeps `v`
        // from wrapping to a small value unnoticed.
        if (v > 0xFF || n > 8) Fail("bad hex byte");
        out.push_back(static_cast<char>(v));
        while (p < end && IsSpace(*p)) ++p;
        if (p < end && *p == ',') ++p;
        while (p < end && IsSpace(*p)) ++p;
      }
      while (p < end && IsSpace(*p)) ++p;
      if (p == end) return;
      if (*p != '\\') Fail("bad hex data");
      std::string_view next;
      if (!NextLine(next)) Fail("hex data continues past the end of the file");
      // Both ends change together, as the new line is a separate view. Its indent is already
      // stripped by NextLine.
      p = next.data();
      end = p + next.size();
    }
  }

  std::string_view text_;
  std::uint64_t now_;
  std::size_t pos_ = 0;
  int lineNo_ = 0;
  Hive hive_;
  // Shared by every decode and never shrunk, so its size says nothing about the last text.
  std::vector<char16_t> scratch_;
};

}  // namespace

Hive ParseHive(std::string_view text, std::uint64_t now) { return Parser(text, now).Run(); }

}  // namespace tvk::platform::hive
