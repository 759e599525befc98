// Reader of Wine's hive text. It accepts what Wine's own reader accepts
// (any key order, repeated keys merged, whitespace around '=', raw UTF-8,
// CRLF, hex data continued over lines) and refuses, with the line number,
// any line it cannot take in whole: a hive is never saved with part of it
// silently gone.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/registry/hive.h"
#include "platform/text/utf8.h"

namespace tvk::platform::hive {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
constexpr std::string_view kRelativeTo = ";; All keys relative to ";
constexpr std::size_t kMaxDepth = 512;

inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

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
  bool plain[256];
  constexpr PlainTable() : plain() {
    for (int i = 0; i < 128; ++i) plain[i] = i != '\\';
  }
};
constexpr PlainTable kPlain;

inline int HexDigit(char c) { return kHex.value[static_cast<unsigned char>(c)]; }

// Copies the run of plain characters at p (ASCII, not a backslash, not
// `close`) as units; returns where the run ends. `out` must have room for
// as many units as there are characters left before `end`: sixteen units
// are stored at a time, some of them past the run.
inline const char* CopyPlain(const char* p, const char* end, char close, char16_t*& out) {
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i closing = _mm_set1_epi8(close);
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The high bit marks a byte that ends the run: a non-ASCII byte, or
    // one of the two characters.
    const int stop = _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, closing)), v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
    if (stop != 0) {
      const int run = std::countr_zero(static_cast<unsigned>(stop));
      out += run;
      return p + run;
    }
    p += 16;
    out += 16;
  }
#endif
  while (p < end && kPlain.plain[static_cast<unsigned char>(*p)] && *p != close)
    *out++ = static_cast<unsigned char>(*p++);
  return p;
}

// Decodes one UTF-8 sequence at p into `out`, returning the position
// after it; `out` moves on by the units written (none, one or two). An
// invalid byte is skipped on its own and yields nothing, as Wine drops it.
const char* DecodeUtf8Into(const char* p, const char* end, char16_t*& out) {
  char32_t cp = 0;
  const std::size_t len = DecodeUtf8(p, end, cp);
  if (len == 0) return p + 1;
  if (cp >= 0x10000) {
    cp -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    *out++ = static_cast<char16_t>(cp);  // lone surrogates included
  }
  return p + len;
}

// String data is kept as UTF-16LE; the reader stores decoded units
// straight into it.
static_assert(std::endian::native == std::endian::little);

class Parser {
 public:
  // A part is a piece of a text that starts at a key line after the
  // header; it has no header of its own.
  Parser(std::string_view text, std::uint64_t now) : text_(text), now_(now), store_(*hive_.storage) {}

  Hive Run() {
    RefuseNulBytes();
    std::string_view line;
    if (!NextLine(line) || line != kHeader) Fail("the file is not a Wine registry file");
    hive_.root.modified = now_;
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
    FlushValues();
    return std::move(hive_);
  }

 private:
  // A key of the last key line's path, and where its name ends in it.
  struct PathStep {
    std::size_t end;
    Key* key;
  };

  [[noreturn]] void Fail(const std::string& what) const {
    throw HiveParseError(lineNo_, "line " + std::to_string(lineNo_) + ": " + what);
  }

  // A raw NUL byte is refused wherever it stands. No hive writer puts one
  // in the text (a NUL in a name or string is written "\0"), and Wine's
  // loader, reading lines as C strings, loses the rest of the line after
  // it: such a file is damaged, and taking it in would save a hive whose
  // lines say something else than they said to Wine.
  void RefuseNulBytes() {
    const void* nul = std::memchr(text_.data(), 0, text_.size());
    if (!nul) return;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(nul) - text_.data());
    lineNo_ = 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    Fail("a NUL byte in the text");
  }

  // The next line without its leading whitespace and trailing CRs. Every
  // line of a whole hive ends with its line break; a last line without one
  // is the remains of a text cut short (a value, a time, hex data or a key
  // path missing its end), which is refused rather than read as something
  // else than was written.
  bool NextLine(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* start = text_.data() + pos_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', text_.size() - pos_));
    std::size_t len = nl ? static_cast<std::size_t>(nl - start) : text_.size() - pos_;
    pos_ += len + (nl ? 1 : 0);
    ++lineNo_;
    if (!nl) Fail("the text ends in the middle of this line");
    while (len > 0 && start[len - 1] == '\r') --len;
    while (len > 0 && IsSpace(*start)) { ++start; --len; }
    line = std::string_view(start, len);
    return true;
  }

  // Reads an escaped text up to the unescaped `close`, starting after the
  // opening character, into `start`, which has room for a unit per
  // character left before `end` (a text never has more units than
  // characters). Returns the position after `close`; `count` is the number
  // of units.
  const char* ParseUnits(const char* p, const char* end, char close, char16_t* start, std::size_t& count) {
    char16_t* out = start;
    while (p < end) {
      p = CopyPlain(p, end, close, out);
      if (p == end) break;
      const char c = *p;
      if (c == close) {
        count = static_cast<std::size_t>(out - start);
        return p + 1;
      }
      if (c != '\\') { p = DecodeUtf8Into(p, end, out); continue; }
      if (++p == end) break;
      p = ParseEscape(p, end, out);
    }
    Fail(std::string("missing closing ") + close);
  }

  // An escaped text read into the hive's storage.
  const char* ParseKept(const char* p, const char* end, char close, std::u16string_view& text) {
    auto* start = reinterpret_cast<char16_t*>(store_.Reserve(static_cast<std::size_t>(end - p) * 2));
    std::size_t count = 0;
    p = ParseUnits(p, end, close, start, count);
    store_.Take(count * 2);
    text = std::u16string_view(count ? start : nullptr, count);
    return p;
  }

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
      for (; n < 3 && p < end && *p >= '0' && *p <= '7'; ++n, ++p) v = v * 8 + (*p - '0');
      *out++ = static_cast<char16_t>(v);
      return p;
    }
    if (static_cast<unsigned char>(*p) >= 0x80) return DecodeUtf8Into(p, end, out);
    *out++ = static_cast<unsigned char>(*p);
    return p + 1;
  }

  // Key lines come in the order of the tree, so a path mostly repeats the
  // one before it but for its last names: the keys of the names that
  // repeat the last path word for word are taken from it, and only the
  // rest is looked up.
  Key* ParseKeyLine(std::string_view line) {
    FlushValues();
    const char* end = line.data() + line.size();
    if (path_.size() < line.size()) path_.resize(line.size() * 2);
    std::size_t n = 0;
    const char* p = ParseUnits(line.data() + 1, end, ']', path_.data(), n);
    while (p < end && IsSpace(*p)) ++p;
    std::uint64_t time = now_;
    if (p < end && *p >= '0' && *p <= '9') {
      // Read as Wine reads it (an unsigned long that stops at its largest
      // value, then cut to 32 bits): the key gets the time Wine gives it,
      // and a save writes what Wine's own save would.
      std::uint64_t seconds = 0;
      bool overflow = false;
      for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        overflow = overflow || __builtin_mul_overflow(seconds, 10u, &seconds) ||
                   __builtin_add_overflow(seconds, static_cast<unsigned>(*p - '0'), &seconds);
      }
      if (overflow) seconds = UINT64_MAX;
      time = UnixSecondsToFileTime(static_cast<std::uint32_t>(seconds));
    }
    const std::u16string_view path(path_.data(), n);
    std::size_t depth = steps_.size();
    while (depth > 0) {
      const std::size_t stepEnd = steps_[depth - 1].end;
      if (stepEnd <= n && (stepEnd == n || path[stepEnd] == u'\\') &&
          std::memcmp(path.data(), lastPath_.data(), stepEnd * sizeof(char16_t)) == 0)
        break;
      --depth;
    }
    steps_.resize(depth);
    Key* key = depth > 0 ? steps_.back().key : &hive_.root;
    std::size_t at = depth > 0 ? steps_.back().end : 0;
    while (at < n) {
      std::size_t sep = path.find(u'\\', at);
      if (sep == path.npos) sep = n;
      if (sep > at) {
        if (sep - at > 255) Fail("key name too long");
        // The registry's own limit; it also keeps every walk of the tree
        // within the stack, however a file was made.
        if (steps_.size() >= kMaxDepth) Fail("key path deeper than 512 levels");
        key = key->AddSubkey(path.substr(at, sep - at), time);
        steps_.push_back(PathStep{sep, key});
      }
      at = sep + 1;
    }
    key->modified = time;
    std::swap(path_, lastPath_);
    return key;
  }

  void ParseOption(std::string_view line, Key* key) {
    if (line.substr(0, 6) == "#arch=") {
      if (!key) hive_.arch = std::string(line.substr(6));
      return;
    }
    if (!key) return;
    if (line.substr(0, 6) == "#time=") {
      std::uint64_t v = 0;
      int n = 0;
      for (std::size_t i = 6; i < line.size() && HexDigit(line[i]) >= 0 && n < 16; ++i, ++n)
        v = v * 16 + HexDigit(line[i]);
      if (n == 0) Fail("bad #time option");
      key->modified = v;
    } else if (line.substr(0, 8) == "#class=\"") {
      std::u16string_view cls;
      ParseKept(line.data() + 8, line.data() + line.size(), '"', cls);
      key->className = cls;
    } else if (line == "#link") {
      key->link = true;
    }
    // Other options are Wine's to ignore, and ours too.
  }

  // Values are gathered while their key's lines last and handed over
  // together; in a file Wine wrote they come sorted, each name once, and
  // the key takes them in one piece.
  void ParseValueLine(std::string_view line, Key& key) {
    const char* p = line.data();
    const char* end = p + line.size();
    StoredValue value;
    if (*p == '@') {
      ++p;
    } else {
      p = ParseKept(p + 1, end, '"', value.name);
      if (value.name.size() > 16383) Fail("value name too long");
    }
    while (p < end && IsSpace(*p)) ++p;
    if (p == end || *p != '=') Fail("missing '=' after the value name");
    ++p;
    while (p < end && IsSpace(*p)) ++p;
    ParseData(p, end, value);
    if (&key != pendingKey_) {
      FlushValues();
      pendingKey_ = &key;
    }
    if (!pending_.empty() && CompareNames(pending_.back().name, value.name) >= 0) pendingSorted_ = false;
    pending_.push_back(value);
  }

  void FlushValues() {
    if (pendingKey_ && !pending_.empty()) {
      if (pendingSorted_ && pendingKey_->values.empty()) {
        pendingKey_->AdoptValues(pending_.data(), pending_.size());
      } else {
        // Later lines replace earlier ones of the same name, as in Wine.
        for (const StoredValue& v : pending_) pendingKey_->SetStoredValue(v);
      }
    }
    pending_.clear();
    pendingSorted_ = true;
    pendingKey_ = nullptr;
  }

  static bool Eat(const char*& p, const char* end, std::string_view token) {
    if (static_cast<std::size_t>(end - p) < token.size() || std::memcmp(p, token.data(), token.size()) != 0)
      return false;
    p += token.size();
    return true;
  }

  void ParseData(const char* p, const char* end, StoredValue& value) {
    std::uint32_t strType = 0;
    if (Eat(p, end, "\"")) strType = 1;
    else if (Eat(p, end, "str:\"")) strType = 1;
    else if (Eat(p, end, "str(2):\"")) strType = 2;
    else if (Eat(p, end, "str(7):\"")) strType = 7;
    if (strType != 0) {
      value.type = strType;
      // UTF-16LE with the terminating NUL, decoded in place.
      const std::size_t room = static_cast<std::size_t>(end - p) * 2 + 2;
      char* bytes = store_.Reserve(room);
      auto* units = reinterpret_cast<char16_t*>(bytes);
      std::size_t count = 0;
      ParseUnits(p, end, '"', units, count);
      units[count] = 0;
      store_.Take((count + 1) * 2);
      value.data = std::string_view(bytes, (count + 1) * 2);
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
      if (n == 0 || n > 8 || !Eat(p, end, "):")) Fail("bad hex type");
      value.type = static_cast<std::uint32_t>(type);
    } else {
      Fail("unknown value type");
    }
    value.data = ParseHex(p, end);
  }

  void ParseDword(const char* p, const char* end, StoredValue& value) {
    while (p < end && IsSpace(*p)) ++p;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
    std::uint64_t v = 0;
    int n = 0;
    for (int d; p < end && (d = HexDigit(*p)) >= 0; ++p, ++n) v = v * 16 + d;
    if (n == 0 || n > 8) Fail("bad dword");
    const auto dw = static_cast<std::uint32_t>(v);
    char* bytes = store_.Reserve(4);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((dw >> (8 * i)) & 0xFF);
    store_.Take(4);
    value.data = std::string_view(bytes, 4);
  }

  // Bytes separated by commas and whitespace; a trailing backslash
  // continues the list on the next line. A byte takes at least one digit
  // and one separator, so a line of n characters holds at most n / 2 + 1.
  std::string_view ParseHex(const char* p, const char* end) {
    std::size_t used = 0;
    char* start = store_.Reserve(static_cast<std::size_t>(end - p) / 2 + 1);
    for (;;) {
      // Wine's own layout, "xx," after "xx,", taken without detours.
      char* dst = start + used;
      while (end - p >= 3 && p[2] == ',') {
        const int high = kHex.value[static_cast<unsigned char>(p[0])];
        const int low = kHex.value[static_cast<unsigned char>(p[1])];
        if ((high | low) < 0) break;
        *dst++ = static_cast<char>(high * 16 + low);
        p += 3;
      }
      int d;
      while (p < end && (d = HexDigit(*p)) >= 0) {
        unsigned v = 0;
        int n = 0;
        for (; p < end && (d = HexDigit(*p)) >= 0; ++p, ++n) v = v * 16 + d;
        if (v > 0xFF || n > 8) Fail("bad hex byte");
        *dst++ = static_cast<char>(v);
        while (p < end && IsSpace(*p)) ++p;
        if (p < end && *p == ',') ++p;
        while (p < end && IsSpace(*p)) ++p;
      }
      used = static_cast<std::size_t>(dst - start);
      while (p < end && IsSpace(*p)) ++p;
      if (p == end) break;
      if (*p != '\\') Fail("bad hex data");
      std::string_view next;
      if (!NextLine(next)) Fail("hex data continues past the end of the file");
      p = next.data();
      end = p + next.size();
      start = store_.Extend(used, used + next.size() / 2 + 1);
    }
    store_.Take(used);
    return std::string_view(used ? start : nullptr, used);
  }

  std::string_view text_;
  std::uint64_t now_;
  std::size_t pos_ = 0;
  int lineNo_ = 0;
  Hive hive_;
  HiveStorage& store_;
  std::vector<char16_t> path_;
  std::vector<char16_t> lastPath_;
  std::vector<PathStep> steps_;
  std::vector<StoredValue> pending_;
  Key* pendingKey_ = nullptr;
  bool pendingSorted_ = true;
};

}  // namespace

Hive ParseHive(std::string_view text, std::uint64_t now) { return Parser(text, now).Run(); }

}  // namespace tvk::platform::hive
