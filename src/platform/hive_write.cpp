// Writer of Wine's canonical hive text. Everything is written into one
// buffer: pure ASCII (other characters as \x escapes of their UTF-16 units),
// keys and values in Wine's order, hex data wrapped where Wine wraps it.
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

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Appends n units escaped as Wine escapes them; `e1`/`e2` are the two
  // extra characters escaped with a backslash. Returns the characters written.
  template <typename Units>
  std::size_t Escape(const Units& u, std::size_t n, char e1, char e2) {
    const std::size_t start = out_.size();
    for (std::size_t i = 0; i < n; ++i) {
      char16_t c = u[i];
      if (c >= 32 && c < 128) {
        if (c == '\\' || c == e1 || c == e2) out_.push_back('\\');
        out_.push_back(static_cast<char>(c));
      } else if (c >= 128) {
        bool pad = i + 1 < n && u[i + 1] < 128 && IsAsciiHexDigit(u[i + 1]);
        out_ += "\\x";
        AppendHex(c, pad ? 4 : 1);
      } else {
        if (c == 0 && i + 1 == n) continue;  // the terminating NUL is implicit
        out_.push_back('\\');
        if (kControlEscapes[c] != '.') {
          out_.push_back(kControlEscapes[c]);
        } else if (i + 1 < n && u[i + 1] >= '0' && u[i + 1] <= '7') {
          out_.push_back(static_cast<char>('0' + (c >> 6)));
          out_.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
          out_.push_back(static_cast<char>('0' + (c & 7)));
        } else {
          if (c >= 8) out_.push_back(static_cast<char>('0' + (c >> 3)));
          out_.push_back(static_cast<char>('0' + (c & 7)));
        }
      }
    }
    return out_.size() - start;
  }

  std::size_t EscapeName(std::u16string_view s, char e1, char e2) {
    return Escape(NameUnits{s.data()}, s.size(), e1, e2);
  }

  // Lower-case hex, at least `width` digits.
  void AppendHex(std::uint32_t v, int width) {
    char buf[8];
    int n = 0;
    do { buf[n++] = kHexDigits[v & 0xF]; v >>= 4; } while (v != 0);
    for (int i = n; i < width; ++i) out_.push_back('0');
    while (n > 0) out_.push_back(buf[--n]);
  }

  void AppendDecimal(std::uint32_t v) {
    char buf[10];
    int n = 0;
    do { buf[n++] = static_cast<char>('0' + v % 10); v /= 10; } while (v != 0);
    while (n > 0) out_.push_back(buf[--n]);
  }

  void WriteValue(const Value& v) {
    std::size_t count;
    if (!v.name.empty()) {
      out_.push_back('"');
      count = 1 + EscapeName(v.name, '"', '"');
      out_ += "\"=";
      count += 2;
    } else {
      out_ += "@=";
      count = 2;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(v.data.data());
    const std::size_t len = v.data.size();
    if ((v.type == 1 || v.type == 2 || v.type == 7) && len >= 2 && len % 2 == 0 &&
        bytes[len - 2] == 0 && bytes[len - 1] == 0) {
      if (v.type != 1) {
        out_ += "str(";
        AppendHex(v.type, 1);
        out_ += "):";
      }
      out_.push_back('"');
      Escape(DataUnits{bytes}, len / 2, '"', '"');
      out_ += "\"\n";
      return;
    }
    if (v.type == 4 && len == 4) {
      out_ += "dword:";
      AppendHex(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24), 8);
      out_.push_back('\n');
      return;
    }
    const std::size_t tagStart = out_.size();
    if (v.type == 3) {
      out_ += "hex:";
    } else {
      out_ += "hex(";
      AppendHex(v.type, 1);
      out_ += "):";
    }
    count += out_.size() - tagStart;
    for (std::size_t i = 0; i < len; ++i) {
      out_.push_back(kHexDigits[bytes[i] >> 4]);
      out_.push_back(kHexDigits[bytes[i] & 0xF]);
      count += 2;
      if (i + 1 < len) {
        out_.push_back(',');
        if (++count > 76) {
          out_ += "\\\n  ";
          count = 2;
        }
      }
    }
    out_.push_back('\n');
  }

  // A key gets a block of its own when it holds values, has no sub-keys, a
  // class or is a link; other keys are implied by their sub-keys.
  void WriteKey(const Key& key, std::string& path) {
    if (!key.values.empty() || key.subkeys.empty() || key.className || key.link) {
      out_ += "\n[";
      out_ += path;
      out_ += "] ";
      AppendDecimal(FileTimeToUnixSeconds(key.modified));
      out_ += "\n#time=";
      AppendHex(static_cast<std::uint32_t>(key.modified >> 32), 1);
      AppendHex(static_cast<std::uint32_t>(key.modified), 8);
      out_.push_back('\n');
      if (key.className) {
        out_ += "#class=\"";
        EscapeName(*key.className, '"', '"');
        out_ += "\"\n";
      }
      if (key.link) out_ += "#link\n";
      for (const Value& v : key.values) WriteValue(v);
    }
    for (const auto& sub : key.subkeys) {
      const std::size_t mark = path.size();
      if (mark != 0) path += "\\\\";
      std::swap(out_, path);  // escape the element into the path buffer
      EscapeName(sub->name, '[', ']');
      std::swap(out_, path);
      WriteKey(*sub, path);
      path.resize(mark);
    }
  }

 private:
  std::string& out_;
};

}  // namespace

std::string WriteHive(const Hive& hive) {
  std::string out;
  out.reserve(1 << 16);
  Writer w(out);
  out += "WINE REGISTRY Version 2\n;; All keys relative to ";
  out += hive.relativeTo;
  out += "\n\n#arch=";
  out += hive.arch.empty() ? "win64" : hive.arch;
  out += "\n";
  std::string path;
  w.WriteKey(hive.root, path);
  return out;
}

}  // namespace tvk::platform::hive
