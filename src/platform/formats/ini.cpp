// In-place INI editing on the bytes of a file; see ini.h for the rules.
// The text is handled as code units of its own encoding (ANSI bytes or
// UTF-16LE units), so every line the editor does not change keeps its exact
// bytes; only names are decoded to UTF-8 to be compared.
#include "platform/formats/ini.h"

#include <cstddef>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/files/file_site.h"
#include "platform/files/files.h"
#include "resources/strings/files.h"

namespace tvk::platform {
namespace {

// Looks up or replaces one value in INI text. IniReadText and IniEditText choose a codec by the
// byte-order mark and build an IniText, which splits its text once into lines_, whose offsets
// point into text_. Read and Write find the section's range there and scan its lines. Write
// changes text_ but not lines_, so an IniText is good for one Write, followed by text(). IniRead
// and IniWrite add the file side: full path, loading, checks and replacement.
struct AnsiCodec {
  using Char = char;
  int codePage;
  std::string Decode(std::string_view s) const { return FromAnsi(s, codePage); }
  std::string Encode(std::string_view utf8) const { return ToAnsi(utf8, codePage); }
};

// Has the same members as AnsiCodec, so IniText works with either; Char sets the unit in which the
// text is held.
struct Utf16Codec {
  using Char = char16_t;
  std::string Decode(std::u16string_view s) const { return Utf16ToUtf8(s); }
  std::u16string Encode(std::string_view utf8) const { return Utf8ToUtf16(utf8); }
};

// An Entry is what is left when the other kinds do not fit, so a line without '=' is one too.
enum class LineKind { Blank, Comment, Section, Entry };

// Offsets count units, not bytes. In "a=1\r\nb" the first line has start 0, end 3 and next 5; next
// equals end only on a last line without a line end.
struct Line {
  std::size_t start = 0;  // first unit of the line
  std::size_t end = 0;    // one past the last unit before the line end
  std::size_t next = 0;   // start of the following line
  LineKind kind = LineKind::Blank;
  std::string name;                        // section or key name, UTF-8, trimmed
  // Counted from the start of the text, not of the line; npos when the entry has no '='.
  std::size_t equals = std::string::npos;  // offset of '=' in an entry line
};

template <class C>
bool IsBlank(C c) {
  return c == C(' ') || c == C('\t') || c == C('\v');
}

template <class C>
std::basic_string_view<C> Trim(std::basic_string_view<C> s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Unlike Trim it leaves tabs, so an argument with a tab at its edge keeps it while names from the
// file lose theirs.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// The lines of one text with their kinds and names.
template <class Codec>
class IniText {
 public:
  using C = typename Codec::Char;
  using Str = std::basic_string<C>;
  using View = std::basic_string_view<C>;

  IniText(Str text, Codec codec) : text_(std::move(text)), codec_(codec) { Split(); }

  const Str& text() const { return text_; }

  std::optional<std::string> Read(std::string_view section, std::string_view key) const {
    // For a missing section both bounds are kNone, so the loop does not run and the result is
    // nullopt.
    auto [first, last] = SectionRange(section);
    for (std::size_t i = first; i < last; ++i) {
      const Line& l = lines_[i];
      // A key without '=' has no value to give; a later line of the same name still can.
      if (l.kind != LineKind::Entry || l.equals == std::string::npos) continue;
      if (!SameTextNoCase(l.name, key)) continue;
      View value = Trim(View(text_).substr(l.equals + 1, l.end - l.equals - 1));
      // The length check keeps a lone quote from counting as both ends. Blanks inside the quotes
      // survive, because trimming came first.
      if (value.size() >= 2 && value.front() == value.back() &&
          (value.front() == C('"') || value.front() == C('\''))) {
        value = value.substr(1, value.size() - 2);
      }
      return codec_.Decode(value);
    }
    return std::nullopt;
  }

  // `fileNotEmpty`: the file holds bytes before this text (a byte-order
  // mark) or the text itself is not empty.
  void Write(std::string_view section, std::string_view key, std::string_view value,
             bool fileNotEmpty) {
    auto [first, last] = SectionRange(section);
    if (first == kNone) {
      Str added;
      // Without this the header would join an unfinished last line: "[A]\r\nx=1" gains
      // "\r\n[B]\r\ny=2\r\n".
      if (fileNotEmpty && !EndsWithBreak()) added += Crlf();
      added += C('[');
      added += codec_.Encode(section);
      added += C(']');
      added += Crlf();
      added += EntryLine(key, value);
      text_ += added;
      return;
    }
    // Cannot underflow: a found section has its header at index 0 or later, so first is at least
    // 1.
    std::size_t insertAfter = first - 1;  // the header
    for (std::size_t i = first; i < last; ++i) {
      const Line& l = lines_[i];
      if (l.kind != LineKind::Entry) continue;
      // Moves on with each key line, so comments and blank lines after the last key stay below the
      // new one.
      insertAfter = i;
      if (!SameTextNoCase(l.name, key)) continue;
      // "Key = old" set to "new" becomes "Key =new": the text is kept through '=', and the blank
      // after it goes with the old value. A line without '=' gets one at its end.
      Str line = l.equals == std::string::npos
                     ? Str(View(text_).substr(l.start, l.end - l.start)) + C('=')
                     : Str(View(text_).substr(l.start, l.equals + 1 - l.start));
      line += codec_.Encode(value);
      // The replacement stops at l.end, so an existing line end stays; a last line without one
      // gets CR LF.
      if (l.next == l.end) line += Crlf();
      text_.replace(l.start, l.end - l.start, line);
      return;
    }
    const Line& anchor = lines_[insertAfter];
    Str added;
    // The anchor is then the unfinished last line of the text, and the new key needs a line of its
    // own.
    if (anchor.next == anchor.end) added += Crlf();
    added += EntryLine(key, value);
    text_.insert(anchor.next, added);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  static Str Crlf() { return Str{C('\r'), C('\n')}; }

  Str EntryLine(std::string_view key, std::string_view value) const {
    Str line = codec_.Encode(key);
    line += C('=');
    line += codec_.Encode(value);
    line += Crlf();
    return line;
  }

  bool EndsWithBreak() const {
    return !text_.empty() && (text_.back() == C('\n') || text_.back() == C('\r'));
  }

  // The lines cover the text without gaps, each `next` being the following `start`. Empty text
  // gives no lines, and a final line end adds no empty line.
  void Split() {
    std::size_t pos = 0;
    while (pos < text_.size()) {
      Line l;
      l.start = pos;
      while (pos < text_.size() && text_[pos] != C('\r') && text_[pos] != C('\n')) ++pos;
      l.end = pos;
      if (pos < text_.size()) {
        // CR LF is one line end; taken singly, it would add a blank line after each line.
        pos += (text_[pos] == C('\r') && pos + 1 < text_.size() && text_[pos + 1] == C('\n')) ? 2 : 1;
      }
      l.next = pos;
      Classify(l);
      lines_.push_back(std::move(l));
    }
  }

  void Classify(Line& l) const {
    View content = View(text_).substr(l.start, l.end - l.start);
    std::size_t lead = 0;
    while (lead < content.size() && IsBlank(content[lead])) ++lead;
    View body = content.substr(lead);
    if (body.empty()) {
      l.kind = LineKind::Blank;
    } else if (body.front() == C(';')) {
      l.kind = LineKind::Comment;
    } else if (body.front() == C('[')) {
      l.kind = LineKind::Section;
      View name = body.substr(1);
      // Without a ']' find gives npos and the rest of the line is the name: "[Main" is section
      // Main. Text after the ']' is ignored.
      name = name.substr(0, name.find(C(']')));
      l.name = codec_.Decode(Trim(name));
    } else {
      l.kind = LineKind::Entry;
      std::size_t eq = body.find(C('='));
      // With no '=' eq is npos, and the whole body becomes the name.
      l.name = codec_.Decode(Trim(body.substr(0, eq)));
      // In "[A]\r\n  k = 1" the second line starts at 5, lead is 2 and eq is 2, so equals is 9.
      if (eq != View::npos) l.equals = l.start + lead + eq;
    }
  }

  // Lines after the first matching header up to the next header:
  // [first, last); first == kNone when the section is missing.
  std::pair<std::size_t, std::size_t> SectionRange(std::string_view section) const {
    // Sections of the same name are not merged: a second such header ends the range like another
    // one.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].kind != LineKind::Section || !SameTextNoCase(lines_[i].name, section)) continue;
      std::size_t last = i + 1;
      while (last < lines_.size() && lines_[last].kind != LineKind::Section) ++last;
      // A section without lines gives two equal bounds, which differ from kNone, so Write still
      // finds its header.
      return {i + 1, last};
    }
    return {kNone, kNone};
  }

  Str text_;
  Codec codec_;
  std::vector<Line> lines_;
};

bool IsUtf16(std::string_view bytes) {
  // Cast because char may be signed, and 0xFF would then compare as -1.
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xFE;
}

// UTF-16LE bytes after the mark -> code units; an odd last byte is kept
// aside so that it survives a rewrite.
std::u16string UnitsOf(std::string_view bytes, std::string& oddTail) {
  std::u16string units;
  std::size_t n = bytes.size() / 2;
  units.reserve(n);
  // Joined byte by byte, so the host's byte order does not matter: 41 00 becomes 0x0041. Of five
  // bytes, four make two units and the fifth goes to oddTail.
  for (std::size_t i = 0; i < n; ++i) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8)));
  }
  oddTail = bytes.size() % 2 ? std::string(bytes.substr(bytes.size() - 1)) : std::string();
  return units;
}

// The reverse of UnitsOf, low byte first; the caller puts back the mark and the odd byte.
std::string BytesOf(std::u16string_view units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

std::string TrimmedDefault(std::string_view defaultValue) {
  while (!defaultValue.empty() && defaultValue.back() == ' ') defaultValue.remove_suffix(1);
  return std::string(defaultValue);
}

// A bare file name means the Windows folder.
std::string FullPath(std::string_view path) {
  if (path.find_first_of("\\/:") != std::string_view::npos) return std::string(path);
  std::string windows = CurrentFileSite().WindowsFolder();
  return windows + "\\" + std::string(path);
}

}  // namespace

std::string IniReadText(std::string_view fileBytes, std::string_view section,
                        std::string_view key, std::string_view defaultValue, int codePage) {
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  std::optional<std::string> value;
  if (IsUtf16(fileBytes)) {
    std::string odd;
    value = IniText<Utf16Codec>(UnitsOf(fileBytes.substr(2), odd), Utf16Codec{}).Read(section, key);
  } else {
    value = IniText<AnsiCodec>(std::string(fileBytes), AnsiCodec{codePage}).Read(section, key);
  }
  // A key that is present but empty returns "", not the default.
  return value ? *value : TrimmedDefault(defaultValue);
}

std::string IniReadText(std::string_view fileBytes, std::string_view section,
                        std::string_view key, std::string_view defaultValue) {
  return IniReadText(fileBytes, section, key, defaultValue, AnsiCodePage());
}

std::optional<std::string> IniEditText(std::string_view fileBytes, std::string_view section,
                                       std::string_view key, std::string_view value,
                                       int codePage) {
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return std::nullopt;
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  if (IsUtf16(fileBytes)) {
    std::string odd;
    IniText<Utf16Codec> text(UnitsOf(fileBytes.substr(2), odd), Utf16Codec{});
    // True because the mark is there: even with no text after it, a new section starts with CR LF.
    text.Write(section, key, value, true);
    return std::string(fileBytes.substr(0, 2)) + BytesOf(text.text()) + odd;
  }
  IniText<AnsiCodec> text(std::string(fileBytes), AnsiCodec{codePage});
  text.Write(section, key, value, !fileBytes.empty());
  return text.text();
}

std::optional<std::string> IniEditText(std::string_view fileBytes, std::string_view section,
                                       std::string_view key, std::string_view value) {
  return IniEditText(fileBytes, section, key, value, AnsiCodePage());
}

std::string IniRead(std::string_view path, std::string_view section, std::string_view key,
                    std::string_view defaultValue) {
  if (path.empty()) return TrimmedDefault(defaultValue);
  std::string full = FullPath(path);
  // A file that cannot be read gives the default, just as a missing one does.
  std::optional<std::string> bytes = FileExists(full) ? ReadFileBytes(full) : std::nullopt;
  if (!bytes) return TrimmedDefault(defaultValue);
  return IniReadText(*bytes, section, key, defaultValue);
}

bool IniWrite(std::string_view path, std::string_view section, std::string_view key,
              std::string_view value) {
  if (path.empty()) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  std::string full = FullPath(path);
  std::string old;
  bool exists = FileExists(full);
  if (exists) {
    if (GetFileAttributes(full) & kAttrReadOnly) {
      SetLastError(kErrorAccessDenied);
      return false;
    }
    std::optional<std::string> bytes = ReadFileBytes(full);
    // Going on with `old` empty would replace the whole file by a single section.
    if (!bytes) return false;
    old = std::move(*bytes);
  } else {
    std::size_t cut = full.find_last_of("\\/");
    // The separator stays in the folder: for "C:\a.ini" it is "C:\", since "C:" alone means the
    // drive's current folder.
    if (cut != std::string::npos && cut > 0 && !DirectoryExists(full.substr(0, cut + 1))) {
      SetLastError(kErrorPathNotFound);
      return false;
    }
  }
  std::optional<std::string> edited = IniEditText(old, section, key, value);
  if (!edited) {
    SetLastError(kIniErrorInvalidParameter);
    return false;
  }
  // Setting the value a file already has writes nothing.
  if (exists && *edited == old) return true;
  return WriteFileAtomic(full, *edited);
}

void IniWriteOrThrow(std::string_view path, std::string_view section, std::string_view key,
                     std::string_view value) {
  if (IniWrite(path, section, key, value)) return;
  // Taken before the message is built, since calls made for it could change the last error.
  std::uint32_t code = LastError();
  throw IoError(code, std::string(text::kFileCannotWrite) + " \"" + std::string(path) + "\". " +
                          SystemErrorMessage(code));
}

}  // namespace tvk::platform
