// ANSI code page conversions through iconv. Descriptors are opened once per
// code page and direction and kept for the life of the thread, so that a
// conversion costs one iconv call in the common case.
#include "platform/text/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <utility>

namespace tvk::platform {
namespace {

constexpr int kDefaultCodePage = 1252;
constexpr int kUtf8CodePage = 65001;

AnsiCodePageSource g_codePageSource = nullptr;

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as possible; returns the input bytes consumed and sets
  // `err` to the errno that stopped it (0 when everything was converted).
  std::size_t Run(std::string_view in, std::string& out, int& err) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    err = 0;
    while (srcLeft > 0) {
      char buf[4096];
      char* dst = buf;
      std::size_t dstLeft = sizeof buf;
      const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (r == static_cast<std::size_t>(-1)) {
        if (errno == E2BIG) continue;
        err = errno;
        break;
      }
    }
    if (err == 0) {
      char buf[64];
      char* dst = buf;
      std::size_t dstLeft = sizeof buf;
      iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
      out.append(buf, static_cast<std::size_t>(dst - buf));
    }
    return in.size() - srcLeft;
  }

 private:
  iconv_t cd_;
};

std::string IconvName(int codePage) {
  switch (codePage) {
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 20866: return "KOI8-R";
    default: return "CP" + std::to_string(codePage);
  }
}

// Whether the code page holds ASCII as itself, byte for byte: the pages
// Windows uses as its ANSI code page, and the few named ones above.
bool AsciiAsItself(int codePage) {
  switch (codePage) {
    case 874: case 932: case 936: case 949: case 950:
    case 20127: case 28591: case 28592: case 20866:
      return true;
    default:
      return codePage >= 1250 && codePage <= 1258;
  }
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool SingleByte(int codePage) {
  return codePage != 932 && codePage != 936 && codePage != 949 && codePage != 950;
}

// toAnsi: UTF-8 -> code page; else code page -> UTF-8. Null when iconv does
// not know the code page.
Converter* ConverterFor(int codePage, bool toAnsi) {
  thread_local std::map<std::pair<int, bool>, std::unique_ptr<Converter>> cache;
  auto& slot = cache[{codePage, toAnsi}];
  if (!slot) {
    const std::string name = IconvName(codePage);
    slot = toAnsi ? std::make_unique<Converter>(name.c_str(), "UTF-8")
                  : std::make_unique<Converter>("UTF-8", name.c_str());
  }
  return slot->ok() ? slot.get() : nullptr;
}

std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = 1;
  if ((b & 0xE0) == 0xC0) len = 2;
  else if ((b & 0xF0) == 0xE0) len = 3;
  else if ((b & 0xF8) == 0xF0) len = 4;
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return k;
  }
  return len;
}

}  // namespace

void SetAnsiCodePageSource(AnsiCodePageSource source) { g_codePageSource = source; }

int g_holds = 0;       // AnsiCodePageHold objects alive
int g_heldPage = 0;    // the page asked for under them; 0: not asked yet

int AnsiCodePage() {
  if (g_holds > 0 && g_heldPage != 0) return g_heldPage;
  const int named = g_codePageSource != nullptr ? g_codePageSource() : 0;
  const int page = named > 0 ? named : kDefaultCodePage;
  if (g_holds > 0) g_heldPage = page;
  return page;
}

AnsiCodePageHold::AnsiCodePageHold() { ++g_holds; }

AnsiCodePageHold::~AnsiCodePageHold() {
  if (--g_holds == 0) g_heldPage = 0;
}

std::string ToAnsi(std::string_view utf8) { return ToAnsi(utf8, AnsiCodePage()); }
std::string FromAnsi(std::string_view ansi) { return FromAnsi(ansi, AnsiCodePage()); }

std::string ToAnsi(std::string_view utf8, int codePage) {
  if (codePage == kUtf8CodePage) return std::string(utf8);
  Converter* conv = ConverterFor(codePage, true);
  if (conv == nullptr) {
    codePage = kDefaultCodePage;
    conv = ConverterFor(codePage, true);
  }
  // Plain ASCII (most paths) is its own ANSI text.
  if (AsciiAsItself(codePage) && IsAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    int err = 0;
    const std::size_t used = conv->Run(utf8, out, err);
    utf8.remove_prefix(used);
    if (err == 0) break;
    // A character the code page cannot hold (or a broken sequence) becomes
    // the code page's default character.
    out.push_back('?');
    utf8.remove_prefix(utf8.empty() ? 0 : Utf8SequenceLength(utf8, 0));
  }
  return out;
}

std::string FromAnsi(std::string_view ansi, int codePage) {
  if (codePage == kUtf8CodePage) return Utf16ToUtf8(Utf8ToUtf16(ansi));
  Converter* conv = ConverterFor(codePage, false);
  if (conv == nullptr) {
    codePage = kDefaultCodePage;
    conv = ConverterFor(codePage, false);
  }
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 2);
  while (!ansi.empty()) {
    int err = 0;
    const std::size_t used = conv->Run(ansi, out, err);
    ansi.remove_prefix(used);
    if (err == 0) break;
    // A byte without a character in the table: Windows maps the unused
    // bytes of its single-byte tables to the control character of the same
    // value (0x81 -> U+0081).
    const auto b = static_cast<unsigned char>(ansi[0]);
    if (SingleByte(codePage)) {
      out += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(b)));
    } else {
      out.push_back('?');
    }
    ansi.remove_prefix(1);
  }
  return out;
}

}  // namespace tvk::platform
