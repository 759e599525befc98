// Writer of Wine's canonical hive text. Everything is written into one
// buffer: pure ASCII (other characters as \x escapes of their UTF-16 units),
// keys and values in Wine's order, hex data wrapped where Wine wraps it.
#include <algorithm>
#include <cstring>

#include "platform/hive.h"

namespace tvk::platform::hive {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// C escapes of the control characters; '.' means octal.
constexpr char kControlEscapes[33] = ".......abtnvfr.............e....";

inline bool IsAsciiHexDigit(char16_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

struct NameUnits {
  const char16_t* p;
  char16_t operator[](std::size_t i) const { return p[i]; }
};

struct DataUnits {
  const unsigned char* p;
  char16_t operator[](std::size_t i) const {
    return static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  }
};

// Appends into one growing buffer through a raw pointer: the caller asks
// for room for the worst case, writes, and the end moves on.
class Writer {
 public:
  // Writes from the start of `out`, using its size as the first room.
  explicit Writer(std::string& out) : out_(out), pos_(0) {}
  ~Writer() { out_.resize(pos_); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Room for n more characters.
  char* Room(std::size_t n) {
    if (out_.size() - pos_ < n) out_.resize(std::max(out_.size() * 2, pos_ + n + 4096));
    return out_.data() + pos_;
  }
  void Done(char* end) { pos_ = static_cast<std::size_t>(end - out_.data()); }
  void Put(std::string_view s) {
    char* p = Room(s.size());
    std::memcpy(p, s.data(), s.size());
    Done(p + s.size());
  }
  void Put(char c) {
    char* p = Room(1);
    *p = c;
    Done(p + 1);
  }

  // Appends n units escaped as Wine escapes them; `e1`/`e2` are the two
  // extra characters escaped with a backslash. Returns the characters written.
  template <typename Units>
  std::size_t Escape(const Units& u, std::size_t n, char e1, char e2) {
    char* const start = Room(n * 6);
    char* p = start;
    for (std::size_t i = 0; i < n; ++i) {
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
        if (c == 0 && i + 1 == n) continue;  // the terminating NUL is implicit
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

  std::size_t EscapeName(std::u16string_view s, char e1, char e2) {
    return Escape(NameUnits{s.data()}, s.size(), e1, e2);
  }

  // Lower-case hex, at least `width` digits.
  static char* Hex(char* p, std::uint32_t v, int width) {
    char buf[8];
    int n = 0;
    do { buf[n++] = kHexDigits[v & 0xF]; v >>= 4; } while (v != 0);
    for (int i = n; i < width; ++i) *p++ = '0';
    while (n > 0) *p++ = buf[--n];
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

  void WriteValue(const Value& v) {
    std::size_t count;
    if (!v.name.empty()) {
      Put('"');
      count = 1 + EscapeName(v.name, '"', '"');
      Put("\"=");
      count += 2;
    } else {
      Put("@=");
      count = 2;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(v.data.data());
    const std::size_t len = v.data.size();
    if ((v.type == 1 || v.type == 2 || v.type == 7) && len >= 2 && len % 2 == 0 &&
        bytes[len - 2] == 0 && bytes[len - 1] == 0) {
      if (v.type != 1) {
        Put("str(");
        PutHex(v.type, 1);
        Put("):");
      }
      Put('"');
      Escape(DataUnits{bytes}, len / 2, '"', '"');
      Put("\"\n");
      return;
    }
    if (v.type == 4 && len == 4) {
      Put("dword:");
      PutHex(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24), 8);
      Put('\n');
      return;
    }
    const std::size_t tagStart = pos_;
    if (v.type == 3) {
      Put("hex:");
    } else {
      Put("hex(");
      PutHex(v.type, 1);
      Put("):");
    }
    count += pos_ - tagStart;
    // Three characters a byte and four for each wrap, which comes at most
    // every 24 bytes.
    char* p = Room(len * 3 + (len / 24 + 1) * 4 + 1);
    for (std::size_t i = 0; i < len; ++i) {
      *p++ = kHexDigits[bytes[i] >> 4];
      *p++ = kHexDigits[bytes[i] & 0xF];
      count += 2;
      if (i + 1 < len) {
        *p++ = ',';
        if (++count > 76) {
          std::memcpy(p, "\\\n  ", 4);
          p += 4;
          count = 2;
        }
      }
    }
    *p++ = '\n';
    Done(p);
  }

  // A key gets a block of its own when it holds values, has no sub-keys, a
  // class or is a link; other keys are implied by their sub-keys.
  void WriteKey(const Key& key, std::u16string& path) {
    if (!key.values.empty() || key.subkeys.empty() || key.className || key.link) {
      Put("\n[");
      EscapeName(path, '[', ']');
      Put("] ");
      PutDecimal(FileTimeToUnixSeconds(key.modified));
      Put("\n#time=");
      PutHex(static_cast<std::uint32_t>(key.modified >> 32), 1);
      PutHex(static_cast<std::uint32_t>(key.modified), 8);
      Put('\n');
      if (key.className) {
        Put("#class=\"");
        EscapeName(*key.className, '"', '"');
        Put("\"\n");
      }
      if (key.link) Put("#link\n");
      for (const Value& v : key.values) WriteValue(v);
    }
    for (const auto& sub : key.subkeys) {
      const std::size_t mark = path.size();
      if (mark != 0) path.push_back(u'\\');  // names hold no backslash; escaped it is the separator
      path += sub->name;
      WriteKey(*sub, path);
      path.resize(mark);
    }
  }

 private:
  std::string& out_;
  std::size_t pos_;
};

// About the size of the text, so that the buffer is sized once: names and
// strings mostly ASCII, hex three characters a byte.
std::size_t EstimateSize(const Key& key, std::size_t pathLength) {
  std::size_t size = 64 + pathLength;
  for (const Value& v : key.values)
    size += 24 + v.name.size() + (v.type == 1 || v.type == 2 || v.type == 7 ? v.data.size() / 2 : v.data.size() * 3);
  for (const auto& sub : key.subkeys) size += EstimateSize(*sub, pathLength + 2 + sub->name.size());
  return size;
}

}  // namespace

std::string WriteHive(const Hive& hive) {
  std::string out;
  out.resize(EstimateSize(hive.root, 0) + 4096);
  {
    Writer w(out);
    w.Put("WINE REGISTRY Version 2\n;; All keys relative to ");
    w.Put(hive.relativeTo);
    w.Put("\n\n#arch=");
    w.Put(hive.arch.empty() ? std::string_view("win64") : std::string_view(hive.arch));
    w.Put('\n');
    std::u16string path;
    w.WriteKey(hive.root, path);
  }
  return out;
}

}  // namespace tvk::platform::hive
