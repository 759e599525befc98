// Writer of Wine's canonical hive text. Everything is written into one
// buffer: pure ASCII (other characters as \x escapes of their UTF-16 units),
// keys and values in Wine's order, hex data wrapped where Wine wraps it.
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/registry/hive.h"
#include "platform/registry/registry.h"

namespace tvk::platform::hive {
namespace {

constexpr std::uint32_t Code(RegType type) { return static_cast<std::uint32_t>(type); }

// The types whose data is UTF-16 text, written as a quoted string when it
// ends in a NUL.
constexpr bool TextType(std::uint32_t type) {
  return type == Code(RegType::Sz) || type == Code(RegType::ExpandSz) || type == Code(RegType::MultiSz);
}

constexpr char kHexDigits[] = "0123456789abcdef";
// C escapes of the control characters; '.' means octal.
constexpr char kControlEscapes[33] = ".......abtnvfr.............e....";

// "xx," of each byte, padded to four characters so that one store writes it.
struct HexPairs {
  char pair[256][4];
  constexpr HexPairs() : pair() {
    for (int i = 0; i < 256; ++i) {
      pair[i][0] = kHexDigits[i >> 4];
      pair[i][1] = kHexDigits[i & 0xF];
      pair[i][2] = ',';
    }
  }
};
constexpr HexPairs kHexPairs;

inline bool IsAsciiHexDigit(char16_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

struct NameUnits {
  const char16_t* p;
  char16_t operator[](std::size_t i) const { return p[i]; }
  const void* Raw(std::size_t i) const { return p + i; }
};

struct DataUnits {
  const unsigned char* p;
  char16_t operator[](std::size_t i) const {
    return static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  }
  const void* Raw(std::size_t i) const { return p + 2 * i; }
};

#if defined(__SSE2__)
// Writes the run of units at `units` (eight at most) that stand as they
// are: printable ASCII other than the backslash, e1 and e2. Returns its
// length; eight characters are stored in any case. (SSE2 machines are
// little-endian, so names and UTF-16LE data load alike.)
template <char e1, char e2>
inline unsigned PlainRun(const void* units, char* out) {
  const __m128i v = _mm_loadu_si128(static_cast<const __m128i*>(units));
  const __m128i printable = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(31)),
                                          _mm_cmplt_epi16(v, _mm_set1_epi16(128)));
  const __m128i escaped = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('\\')),
                                       _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(e1)),
                                                    _mm_cmpeq_epi16(v, _mm_set1_epi16(e2))));
  const auto plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(escaped, printable)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
  return static_cast<unsigned>(std::countr_one(plain)) / 2;
}
#endif

// Appends into one growing buffer through a raw pointer: the caller asks
// for room for the worst case, writes, and the end moves on.
class Writer {
 public:
  // Writes from the start of `out`, using its size as the first room. With
  // a sink, the text written so far goes to it whenever a key begins after
  // a piece's worth of text, and `out` holds one piece at a time.
  explicit Writer(std::string& out, const ByteSink* sink = nullptr) : out_(out), pos_(0), sink_(sink) {}
  // Writes after the first `start` characters of `out`.
  Writer(std::string& out, std::size_t start) : out_(out), pos_(start) {}
  // Without a sink `out` ends with the text. With one it holds no text the
  // caller reads and keeps its room for the next save, which would
  // otherwise fill the room with zeros again.
  ~Writer() {
    if (!sink_) out_.resize(pos_);
  }

  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  void Flush() {
    if (sink_ && pos_ != 0) {
      (*sink_)(std::string_view(out_.data(), pos_));
      pos_ = 0;
    }
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Room for n more characters.
  [[gnu::always_inline]] char* Room(std::size_t n) {
    if (out_.size() - pos_ < n) [[unlikely]] Grow(n);
    return out_.data() + pos_;
  }
  [[gnu::noinline]] void Grow(std::size_t n) { out_.resize(std::max(out_.size() * 2, pos_ + n + 4096)); }
  void Done(char* end) { pos_ = static_cast<std::size_t>(end - out_.data()); }
  [[gnu::always_inline]] void Put(std::string_view s) {
    char* p = Room(s.size());
    std::memcpy(p, s.data(), s.size());
    Done(p + s.size());
  }
  [[gnu::always_inline]] void Put(char c) {
    char* p = Room(1);
    *p = c;
    Done(p + 1);
  }

  // Appends n units escaped as Wine escapes them; `e1`/`e2` are the two
  // extra characters escaped with a backslash. With `last`, the text is
  // string data whose final unit is its terminating NUL, implicit in the
  // text and left out. Names have no terminating NUL: every unit of a name
  // is written, a NUL at its end included ("X\0" stays another name than
  // "X"). Returns the characters written.
  template <char e1, char e2, typename Units>
  std::size_t Escape(const Units& u, std::size_t n, bool last = true) {
    char* const start = Room(n * 6);
    char* p = start;
    for (std::size_t i = 0; i < n; ++i) {
#if defined(__SSE2__)
      while (n - i >= 8) {
        const unsigned run = PlainRun<e1, e2>(u.Raw(i), p);
        p += run;
        i += run;
        if (run < 8) break;
      }
      if (i == n) break;
#endif
      const char16_t c = u[i];
      if (c >= 32 && c < 128) {
        if (c == '\\' || c == e1 || c == e2) *p++ = '\\';
        *p++ = static_cast<char>(c);
      } else if (c >= 128) {
        const bool pad = i + 1 < n && u[i + 1] < 128 && IsAsciiHexDigit(u[i + 1]);
        *p++ = '\\';
        *p++ = 'x';
        p = Hex(p, c, pad ? 4 : 1);
      } else {
        if (c == 0 && i + 1 == n && last) continue;
        *p++ = '\\';
        if (kControlEscapes[c] != '.') {
          *p++ = kControlEscapes[c];
        } else if (i + 1 < n && u[i + 1] >= '0' && u[i + 1] <= '7') {
          *p++ = static_cast<char>('0' + (c >> 6));
          *p++ = static_cast<char>('0' + ((c >> 3) & 7));
          *p++ = static_cast<char>('0' + (c & 7));
        } else {
          if (c >= 8) *p++ = static_cast<char>('0' + (c >> 3));
          *p++ = static_cast<char>('0' + (c & 7));
        }
      }
    }
    Done(p);
    return static_cast<std::size_t>(p - start);
  }

  template <char e1, char e2>
  std::size_t EscapeName(std::u16string_view s) {
    return Escape<e1, e2>(NameUnits{s.data()}, s.size(), false);
  }

  // Lower-case hex, at least `width` digits.
  static char* Hex(char* p, std::uint32_t v, int width) {
    const int digits = std::max(width, (static_cast<int>(std::bit_width(v)) + 3) / 4);
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *p++ = kHexDigits[(v >> shift) & 0xF];
    return p;
  }
  void PutHex(std::uint32_t v, int width) { Done(Hex(Room(8), v, width)); }

  void PutDecimal(std::uint32_t v) {
    char buf[10];
    int n = 0;
    do { buf[n++] = static_cast<char>('0' + v % 10); v /= 10; } while (v != 0);
    char* p = Room(10);
    while (n > 0) *p++ = buf[--n];
    Done(p);
  }

  void WriteValue(const StoredValue& v) {
    std::size_t count;
    if (!v.name.empty()) {
      Put('"');
      count = 1 + EscapeName<'"', '"'>(v.name);
      Put("\"=");
      count += 2;
    } else {
      Put("@=");
      count = 2;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(v.data.data());
    const std::size_t len = v.data.size();
    if (TextType(v.type) && len >= 2 && len % 2 == 0 && bytes[len - 2] == 0 && bytes[len - 1] == 0) {
      if (v.type != Code(RegType::Sz)) {
        Put("str(");
        PutHex(v.type, 1);
        Put("):");
      }
      Put('"');
      Escape<'"', '"'>(DataUnits{bytes}, len / 2);
      Put("\"\n");
      return;
    }
    if (v.type == Code(RegType::Dword) && len == 4) {
      Put("dword:");
      PutHex(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24), 8);
      Put('\n');
      return;
    }
    const std::size_t tagStart = pos_;
    if (v.type == Code(RegType::Binary)) {
      Put("hex:");
    } else {
      Put("hex(");
      PutHex(v.type, 1);
      Put("):");
    }
    count += pos_ - tagStart;
    // Three characters a byte and four for each wrap, which comes at most
    // every 24 bytes; the last byte's store reaches one further.
    char* p = Room(len * 3 + (len / 24 + 1) * 4 + 1);
    // Each byte but the last adds "xx,"; the line wraps after the comma
    // that takes the count past 76, so whole runs of bytes go between wraps.
    std::size_t i = 0;
    while (i < len) {
      const std::size_t run = count > 76 ? 1 : (76 - count) / 3 + 1;
      const bool wrap = len - i > run;
      const std::size_t stop = wrap ? i + run : len;
      for (; i < stop; ++i) {
        std::memcpy(p, kHexPairs.pair[bytes[i]], 4);
        p += 3;
      }
      if (!wrap) {
        --p;  // no comma after the last byte
        break;
      }
      std::memcpy(p, "\\\n  ", 4);
      p += 4;
      count = 2;
    }
    *p++ = '\n';
    Done(p);
  }

  // Appends a key name escaped as it stands in a path, before a separator.
  static void AppendEscaped(std::string& to, std::u16string_view name) {
    const std::size_t start = to.size();
    to.resize(start + name.size() * 6);  // the worst case, so that no room is added
    Writer w(to, start);
    w.EscapeName<'[', ']'>(name);
  }

  // A key gets a block of its own when it holds values, has no sub-keys, a
  // class or is a link; other keys are implied by their sub-keys. `escaped`
  // is the key's path as written between the brackets, kept along so that
  // each name is escaped once.
  void WriteKey(const Key& key, std::string& escaped) {
    if (sink_ && pos_ >= kPiece) Flush();
    if (!key.values.empty() || key.subkeys.empty() || key.className || key.link) {
      Put("\n[");
      Put(escaped);
      Put("] ");
      PutDecimal(FileTimeToUnixSeconds(key.modified));
      Put("\n#time=");
      PutHex(static_cast<std::uint32_t>(key.modified >> 32), 1);
      PutHex(static_cast<std::uint32_t>(key.modified), 8);
      Put('\n');
      if (key.className) {
        Put("#class=\"");
        EscapeName<'"', '"'>(*key.className);
        Put("\"\n");
      }
      if (key.link) Put("#link\n");
      for (const StoredValue& v : key.values) WriteValue(v);
    }
    for (const auto& sub : key.subkeys) {
      const std::size_t escapedMark = escaped.size();
      // Names hold no backslash; escaped, it is the separator.
      if (escapedMark != 0) escaped += "\\\\";
      AppendEscaped(escaped, sub->name);
      WriteKey(*sub, escaped);
      escaped.resize(escapedMark);
    }
  }

 private:
  std::string& out_;
  std::size_t pos_;
  const ByteSink* sink_ = nullptr;
};

// About the size of the text, so that the buffer is sized once: names and
// strings mostly ASCII, hex three characters a byte.
std::size_t EstimateSize(const Key& key, std::size_t pathLength) {
  std::size_t size = 64 + pathLength;
  for (const StoredValue& v : key.values)
    size += 24 + v.name.size() + (TextType(v.type) ? v.data.size() / 2 : v.data.size() * 3);
  for (const auto& sub : key.subkeys) size += EstimateSize(*sub, pathLength + 2 + sub->name.size());
  return size;
}

void Render(const Hive& hive, Writer& w) {
  w.Put("WINE REGISTRY Version 2\n;; All keys relative to ");
  w.Put(hive.relativeTo);
  w.Put("\n\n#arch=");
  w.Put(hive.arch.empty() ? std::string_view("win64") : std::string_view(hive.arch));
  w.Put('\n');
  std::string escaped;
  w.WriteKey(hive.root, escaped);
}

}  // namespace

void WriteHive(const Hive& hive, std::string& out) {
  // A buffer that held the text before has about the room it needs again;
  // only an empty one is sized by a walk over the tree.
  if (out.empty()) out.resize(EstimateSize(hive.root, 0) + 4096);
  else out.resize(out.capacity());
  Writer w(out);
  Render(hive, w);
}

void WriteHive(const Hive& hive, std::string& buffer, const ByteSink& sink) {
  // Two pieces of room, or the whole text of a smaller hive: the room is
  // filled with zeros when it is first made, which for the few kilobytes of
  // a fresh prefix's hive would be most of the save.
  if (buffer.capacity() < 2 * Writer::kPiece) {
    buffer.resize(std::max(buffer.capacity(), std::min(2 * Writer::kPiece, EstimateSize(hive.root, 0) + 4096)));
  } else {
    buffer.resize(buffer.capacity());
  }
  Writer w(buffer, &sink);
  Render(hive, w);
  w.Flush();
}

std::string WriteHive(const Hive& hive) {
  std::string out;
  WriteHive(hive, out);
  return out;
}

}  // namespace tvk::platform::hive
