/*
 * Turns a record's text into an InstallationRecord in one forward pass. ScanRecord sets a Cursor
 * on the text and gives Object a callback that picks the reader for a member's name; the readers
 * of the program, plan, outcome, folders and changes nest the same way and share that one cursor.
 * A false from a reader passes straight up and ends the scan, so nothing backs up or retries. The
 * folder table has to be filled before the changes, because a file's change is turned into full
 * paths as soon as it is read. Seen refuses repeated names and tells the readers which required
 * ones came.
 */
#include "lifecycle/record_scan.h"

#include <QByteArray>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "lifecycle/record_ops.h"

namespace tvk::lifecycle {
namespace {

using platform::Before;
using platform::RegRoot;
using platform::RegType;
using What = RecordedChange::What;

// A cursor over the text. Each reading function is false where the text is
// not what it expects; the scan then ends and gives nothing.
class Cursor {
 public:
  // Keeps pointers into `text` and copies nothing, so the text must outlive the cursor and the
  // names it hands out.
  explicit Cursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  // Skips white space, then steps over `expected` if it comes next. On false that next character
  // is still unread, which lets Object and Array try for a closing bracket first and go on to a
  // member or element otherwise.
  bool Take(char expected) {
    Space();
    if (at_ == end_ || *at_ != expected) return false;
    ++at_;
    return true;
  }
  bool AtEnd() {
    Space();
    return at_ == end_;
  }

  // A member's name (this program's names are ASCII letters and digits)
  // and the colon after it.
  bool Name(std::string_view& name) {
    if (!Take('"')) return false;
    const char* start = at_;
    while (at_ != end_ && IsNameChar(*at_)) ++at_;
    if (at_ == end_ || *at_ != '"') return false;
    // A view into the text itself, which spares an allocation for each member.
    name = std::string_view(start, static_cast<std::size_t>(at_ - start));
    ++at_;
    return Take(':');
  }

  // A string of well-formed UTF-8 and the escapes of ASCII characters.
  bool String(std::string& out) {
    if (!Take('"')) return false;
    out.clear();
    // Plain runs are copied whole, not byte by byte. For a\nb the run "a" is appended at the
    // backslash, Escape adds the line feed, and `plain` moves to "b", which is appended at the
    // closing quote.
    const char* plain = at_;  // the first byte not yet in `out`
    while (at_ != end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        out.append(plain, at_);
        ++at_;
        return true;
      }
      // JSON allows no raw control character within a string; they must come as escapes.
      if (c < 0x20) return false;
      if (c == '\\') {
        out.append(plain, at_);
        if (!Escape(out)) return false;
        plain = at_;
      } else if (c < 0x80) {
        ++at_;
      } else if (!Utf8Sequence()) {
        return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  // A whole number without a sign, of at most 15 digits (every one of them
  // exact as the parser's double).
  bool Number(std::uint64_t& out) {
    Space();
    const char* start = at_;
    out = 0;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') out = out * 10 + static_cast<std::uint64_t>(*at_++ - '0');
    const auto digits = at_ - start;
    // Digits are counted after the loop: a longer run may have wrapped `out`, but it is refused
    // here. 15 digits stay below 2^53, up to which a double holds each whole number. A leading
    // zero is not JSON, so 0 passes and 007 does not.
    if (digits == 0 || digits > 15 || (digits > 1 && *start == '0')) return false;
    // In 12.5 or 1e3 the digits read so far are only part of the number, so such a value is
    // refused, not cut to 12 or 1.
    return at_ == end_ || (*at_ != '.' && *at_ != 'e' && *at_ != 'E');
  }
  // A whole number, perhaps negative, that fits an int (the parser's
  // cast to int is exact then).
  bool Small(int& out) {
    Space();
    const bool negative = at_ != end_ && *at_ == '-';
    // The digit must follow the sign directly. Number skips white space first, so without this
    // check "- 5" would be read as -5.
    if (negative && (++at_ == end_ || *at_ < '0' || *at_ > '9')) return false;
    std::uint64_t n = 0;
    // The bound is on the magnitude, so the negation below cannot overflow; the lowest int, whose
    // magnitude is one more than the highest, is refused too.
    if (!Number(n) || n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
    out = negative ? -static_cast<int>(n) : static_cast<int>(n);
    return true;
  }

  bool Flag(bool& out) {
    Space();
    if (Word("true")) {
      out = true;
    } else if (Word("false")) {
      out = false;
    } else {
      return false;
    }
    return true;
  }

 private:
  static bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

  void Space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }
  // Matches only the beginning of what follows. With "truex" it succeeds, and the x then fails the
  // Take of a comma or closing brace in Object.
  bool Word(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // At a backslash: the escaped character into `out`. \u only for the
  // characters 1 to 127 (this program escapes the control characters so).
  bool Escape(std::string& out) {
    // Both the backslash and the character after it must be there before at_[1] is read.
    if (end_ - at_ < 2) return false;
    const char kind = at_[1];
    at_ += 2;
    switch (kind) {
      case '"':
      case '\\':
      case '/': out += kind; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': {
        if (end_ - at_ < 4) return false;
        int code = 0;
        for (int i = 0; i < 4; ++i) {
          const int digit = HexDigit(at_[i]);
          if (digit < 0) return false;
          code = code * 16 + digit;
        }
        if (code == 0 || code >= 0x80) return false;
        at_ += 4;
        out += static_cast<char>(code);
        return true;
      }
      default: return false;
    }
  }
  // At a byte of 0x80 or more: past one well-formed UTF-8 sequence (no
  // overlong form, no surrogate, nothing beyond U+10FFFF).
  bool Utf8Sequence() {
    const auto lead = static_cast<unsigned char>(*at_);
    int follow = 0;
    std::uint32_t code = 0;
    // C0 and C1 could only begin overlong forms, and bytes from F5 up would lie beyond U+10FFFF;
    // 80 to BF are continuation bytes and cannot lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
      code = lead & 0x07u;
    } else {
      return false;
    }
    // The lead and all its `follow` bytes must lie within the text before the loop reads them.
    if (end_ - at_ <= follow) return false;
    for (int i = 1; i <= follow; ++i) {
      const auto next = static_cast<unsigned char>(at_[i]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
      code = (code << 6) | (next & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 80 gives 0 (overlong), ED A0 80 gives
    // 0xD800 (a surrogate) and F4 90 80 80 gives 0x110000 (too high).
    if ((follow == 2 && code < 0x800) || (follow == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    at_ += follow + 1;
    return true;
  }

  const char* at_;
  const char* end_;
};

// Reads an object, giving each member's name to `member`, which reads its
// value. Each name may come once: `Seen` marks it.
template <class Member>
bool Object(Cursor& c, Member&& member) {
  if (!c.Take('{')) return false;
  if (c.Take('}')) return true;
  // After a comma the loop needs another member, so a trailing comma fails in Name.
  do {
    std::string_view name;
    if (!c.Name(name) || !member(name)) return false;
  } while (c.Take(','));
  return c.Take('}');
}

// Reads an array, calling `element` at the start of each item; `element` must read that item whole
// and store it itself. An empty array is true without a call.
template <class Element>
bool Array(Cursor& c, Element&& element) {
  if (!c.Take('[')) return false;
  if (c.Take(']')) return true;
  do {
    if (!element()) return false;
  } while (c.Take(','));
  return c.Take(']');
}

// The members an object has had, by their place in its list of names.
class Seen {
 public:
  // Whether `name` is one of `names` not seen before (and marks it).
  template <std::size_t N>
  bool First(std::string_view name, const std::string_view (&names)[N], std::size_t& index) {
    for (index = 0; index < N; ++index) {
      if (names[index] == name) break;
    }
    // When the loop finds no match, `index` is N, and the test for it comes first so that no bit
    // is looked up for an unknown name.
    if (index == N || (bits_ & (1u << index)) != 0) return false;
    bits_ |= 1u << index;
    return true;
  }
  bool Has(std::size_t index) const { return (bits_ & (1u << index)) != 0; }
  // True when exactly the first `count` names have come: for 8 names the bits must equal 0xFF. The
  // shift needs `count` below 32, which limits how long a list of names may grow.
  bool All(std::size_t count) const { return bits_ == (1u << count) - 1; }

 private:
  std::uint32_t bits_ = 0;
};

// One entry of the folder table. Its place in the vector is the number by which changes refer to
// it.
struct Folder {
  std::string host;
  std::string windows;
};

// Places in kChangeNames, so both must keep the same order; the static_assert below compares only
// their lengths. A member added here also needs its own case in ReadChange, where the default
// reads beforeData.
enum Change : std::size_t {
  kOp, kRoot, kKey, kName, kType, kNumber, kText, kFolder, kFile, kWindows, kTarget, kSha256, kSize,
  kBefore, kBeforeType, kBeforeData, kChangeMembers
};
constexpr std::string_view kChangeNames[] = {"op",      "root",   "key",  "name",   "type",   "number",
                                              "text",    "folder", "file", "windows", "target", "sha256",
                                              "size",    "before", "beforeType", "beforeData"};
static_assert(std::size(kChangeNames) == kChangeMembers);

// One change, with what its members mean for its kind as the JSON reading
// takes them: members its kind has no use for are left out.
bool ReadChange(Cursor& c, const std::vector<Folder>& folders, RecordedChange& change) {
  Seen seen;
  std::string op, root, file, before, beforeData;
  std::uint64_t folder = 0, number = 0, size = 0;
  int type = 0, beforeType = 0;
  // Members may come in any order, `op` even last, so all are read first and given their meaning
  // only once the kind is known. Text goes straight into `change`, and what the kind does not use
  // is cleared afterwards.
  const bool read = Object(c, [&](std::string_view name) {
    std::size_t member = 0;
    if (!seen.First(name, kChangeNames, member)) return false;
    switch (member) {
      case kOp: return c.String(op);
      case kRoot: return c.String(root);
      case kKey: return c.String(change.key);
      case kName: return c.String(change.name);
      case kType: return c.Small(type);
      case kNumber: return c.Number(number);
      case kText: return c.String(change.text);
      case kFolder: return c.Number(folder);
      case kFile: return c.String(file);
      case kWindows: return c.String(change.windowsPath);
      case kTarget: return c.String(change.target);
      case kSha256: return c.String(change.sha256);
      case kSize: return c.Number(size);
      case kBefore: return c.String(before);
      case kBeforeType: return c.Small(beforeType);
      default: return c.String(beforeData);
    }
  });
  if (!read || !seen.Has(kOp)) return false;
  bool known = false;
  for (const auto& [what, text] : kChangeOps) {
    if (op == text) {
      change.what = what;
      known = true;
    }
  }
  // A kind not in kChangeOps ends the whole scan; the change is not skipped.
  if (!known) return false;
  if (IsRegistryChange(change.what)) {
    if (!seen.Has(kRoot) || !seen.Has(kKey) || (root != "HKLM" && root != "HKCU")) return false;
    change.root = root == "HKCU" ? RegRoot::CurrentUser : RegRoot::LocalMachine;
    if (change.what == What::KeyCreated) {
      change.name.clear();
    } else if (!seen.Has(kName)) {
      return false;
    }
    if (change.what == What::ValueWritten) {
      if (!seen.Has(kType)) return false;
      change.type = static_cast<RegType>(type);
      // A Dword takes its value from `number` and any other type from `text`; the one its type
      // needs must be present.
      if (change.type == RegType::Dword) {
        if (!seen.Has(kNumber)) return false;
        change.number = static_cast<std::int64_t>(number);
        change.text.clear();
      } else if (!seen.Has(kText)) {
        return false;
      }
    } else {
      change.text.clear();
    }
    change.windowsPath.clear();
    change.target.clear();
    change.sha256.clear();
  } else {
    // Has is needed because `folder` starts at 0, so a missing member would otherwise pass for the
    // first folder. The bound keeps the index within the table.
    if (!seen.Has(kFolder) || !seen.Has(kFile) || folder >= folders.size()) return false;
    const Folder& in = folders[static_cast<std::size_t>(folder)];
    change.hostPath.reserve(in.host.size() + 1 + file.size());
    // Appending relies on `change` arriving new, with an empty hostPath. Host "/a/b" and file
    // "c.dll" give "/a/b/c.dll".
    change.hostPath.append(in.host).append("/").append(file);
    // A `windows` member of the change's own wins over the folder's. Where the folder has no
    // Windows name either, the path stays empty.
    if (change.windowsPath.empty() && !in.windows.empty()) change.windowsPath = in.windows + "\\" + file;
    if (change.what == What::Moved) {
      if (!seen.Has(kTarget)) return false;
    } else {
      change.target.clear();
    }
    // A digest must come with a size. Without a digest the size is not taken over, even if the
    // text gives one.
    if (change.what == What::FileWritten && seen.Has(kSha256)) {
      if (!seen.Has(kSize)) return false;
      change.size = size;
    } else {
      change.sha256.clear();
    }
    change.key.clear();
    change.name.clear();
    change.text.clear();
  }
  // A missing or empty `before` leaves the field as the new change had it; any other word is
  // refused.
  if (before == "absent") {
    change.before = Before::Absent;
  } else if (before == "present") {
    change.before = Before::Present;
  } else if (!before.empty()) {
    return false;
  }
  change.beforeType = static_cast<RegType>(beforeType);
  if (!beforeData.empty()) {
    // fromRawData wraps the bytes of `beforeData` without copying, so that string must live until
    // the decoding is done. With the abort option a malformed character fails the reading instead
    // of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(beforeData.data(), static_cast<qsizetype>(beforeData.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    // The length is given because the decoded bytes may contain zeros, at which a plain C string
    // would end.
    change.beforeData.assign(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size()));
  }
  return true;
}

// Unlike a change, a plan must have all of its members. The case numbers are places in kNames, so
// the two must be changed together.
bool ReadPlan(Cursor& c, RecordedPlan& plan) {
  static constexpr std::string_view kNames[] = {"environment", "environmentName", "release", "cadFolder",
                                                "targetFolder", "owner", "reinstallAll", "toolkit",
                                                "extender", "vozeRureru", "rad2Evo", "dudodiz"};
  Seen seen;
  const bool read = Object(c, [&](std::string_view name) {
    std::size_t member = 0;
    if (!seen.First(name, kNames, member)) return false;
    switch (member) {
      case 0: return c.Small(plan.environment);
      case 1: return c.String(plan.environmentName);
      case 2: return c.String(plan.release);
      case 3: return c.String(plan.cadFolder);
      case 4: return c.String(plan.targetFolder);
      case 5: return c.String(plan.owner);
      case 6: return c.Flag(plan.reinstallAll);
      case 7: return c.Flag(plan.toolkit);
      case 8: return c.Flag(plan.extender);
      case 9: return c.Flag(plan.vozeRureru);
      case 10: return c.Flag(plan.rad2Evo);
      default: return c.Flag(plan.dudodiz);
    }
  });
  return read && seen.All(std::size(kNames));
}

bool ReadOutcome(Cursor& c, InstallationRecord& record) {
  static constexpr std::string_view kNames[] = {"result", "message", "cutShort"};
  Seen seen;
  const bool read = Object(c, [&](std::string_view name) {
    std::size_t member = 0;
    if (!seen.First(name, kNames, member)) return false;
    if (member == 0) return c.String(record.result);
    if (member == 1) return c.String(record.message);
    // Each item is appended empty and then read in place. An empty array still counts as seen, so
    // `cutShort` has to be there even when it lists nothing.
    return Array(c, [&] { return c.String(record.cutShort.emplace_back()); });
  });
  return read && seen.All(std::size(kNames));
}

// The program's name is read only to get past it and is then dropped; the version is the member
// that must be there.
bool ReadProgram(Cursor& c, InstallationRecord& record) {
  static constexpr std::string_view kNames[] = {"name", "version"};
  Seen seen;
  std::string name;
  const bool read = Object(c, [&](std::string_view member) {
    std::size_t index = 0;
    if (!seen.First(member, kNames, index)) return false;
    return index == 0 ? c.String(name) : c.String(record.programVersion);
  });
  return read && seen.Has(1);
}

bool ReadFolders(Cursor& c, std::vector<Folder>& folders) {
  static constexpr std::string_view kNames[] = {"host", "windows"};
  return Array(c, [&] {
    Folder& folder = folders.emplace_back();
    Seen seen;
    const bool read = Object(c, [&](std::string_view name) {
      std::size_t member = 0;
      if (!seen.First(name, kNames, member)) return false;
      return c.String(member == 0 ? folder.host : folder.windows);
    });
    // Both names are required, though either may be an empty string.
    return read && seen.All(2);
  });
}

}  // namespace

std::optional<InstallationRecord> ScanRecord(std::string_view bytes) {
  static constexpr std::string_view kNames[] = {"format", "program",   "name",    "plan",
                                                "outcome", "writtenAt", "folders", "changes"};
  Cursor c(bytes);
  InstallationRecord record;
  std::vector<Folder> folders;
  Seen seen;
  const bool read = Object(c, [&](std::string_view name) {
    std::size_t member = 0;
    if (!seen.First(name, kNames, member)) return false;
    switch (member) {
      // The format is checked as it is read, so another format ends the scan at once instead of
      // after the changes.
      case 0: return c.Small(record.format) && record.format == kRecordFormat;
      case 1: return ReadProgram(c, record);
      case 2: return c.String(record.name);
      case 3: return ReadPlan(c, record.plan);
      case 4: return ReadOutcome(c, record);
      case 5: return c.String(record.writtenAt);
      case 6: return ReadFolders(c, folders);
      default:
        // The changes name their folders by number: the folders come first.
        return seen.Has(6) && Array(c, [&] { return ReadChange(c, folders, record.changes.emplace_back()); });
    }
  });
  // AtEnd refuses text after the closing brace. The record is local up to here, so a failure
  // halfway never hands the caller a partly filled one.
  if (!read || !seen.All(std::size(kNames)) || !c.AtEnd()) return std::nullopt;
  return record;
}

}  // namespace tvk::lifecycle
