/*
 * Turns an installation record into JSON text and back. Writing goes through the changes twice,
 * first to number the folders they name and then to write each change with its folder's number,
 * and hands the text out in pieces. Reading tries the scanner first and falls back on a JSON tree,
 * where the first wrong member is remembered, reading goes on with default values, and the record
 * is refused afterwards. Both directions share one table of operation names and the rule by which
 * a folder and a leaf make up a path, so a change to one side needs the same change to the other.
 */
#include "lifecycle/record_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lifecycle/record_ops.h"
#include "lifecycle/record_scan.h"
#include "platform/text/casefold.h"
#include "resources/strings/lifecycle.h"
#include "support/text_format.h"
#include "support/version.h"

namespace tvk::lifecycle {
namespace {

using platform::Before;
using platform::RegRoot;
using platform::RegType;
using What = RecordedChange::What;

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string Std(const QString& text) { return text.toStdString(); }

// The cut is at the last separator, which belongs to neither half: "C:\A\b.dll" gives "C:\A" and
// "b.dll". A path without a separator is all leaf, with an empty folder.
std::pair<std::string, std::string> Split(const std::string& path, char separator) {
  const std::size_t cut = path.rfind(separator);
  if (cut == std::string::npos) return {std::string(), path};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

// The document is written as text, piece by piece: a record of thousands
// of files is never held as a tree of JSON objects.
class Writer {
 public:
  // Open to the caller as well: WriteDocument adds line breaks to it directly, which leaves the
  // comma state in first_ as it was.
  std::string out;

  void Text(std::string_view text) {
    // A text that is not plain ASCII goes through QString, so that bytes
    // that are not UTF-8 become U+FFFD and the document stays valid JSON.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char ch) { return (ch & 0x80) == 0; });
    // Declared outside the branch because `text` is pointed at its bytes and read in the loop
    // below.
    QByteArray utf8;
    if (!ascii) {
      utf8 = Utf8(text).toUtf8();
      text = std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    out += '"';
    for (const char ch : text) {
      // Through unsigned char, a byte of a UTF-8 sequence compares as 0x80 or more; as a signed
      // char it would be negative and be taken for a control character.
      const auto c = static_cast<unsigned char>(ch);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += ch;
      } else if (c < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      } else {
        out += ch;
      }
    }
    out += '"';
  }
  // `"name":` after a comma unless it is the first member.
  void Key(std::string_view name) {
    if (!first_) out += ',';
    first_ = false;
    out += '"';
    out += name;
    out += "\":";
  }
  void Member(std::string_view name, std::string_view text) {
    Key(name);
    Text(text);
  }
  void Member(std::string_view name, std::int64_t number) {
    Key(name);
    out += std::to_string(number);
  }
  void Member(std::string_view name, std::uint64_t number) {
    Key(name);
    out += std::to_string(number);
  }
  // A string literal passed as the value would choose this overload, since a pointer converts to
  // bool ahead of a conversion to string_view. That is why callers wrap literals in
  // std::string_view; an int is likewise cast to std::int64_t, as it would fit several overloads
  // equally well.
  void Member(std::string_view name, bool flag) {
    Key(name);
    out += flag ? "true" : "false";
  }
  void Open(char bracket) {
    out += bracket;
    first_ = true;
  }
  // The closed object or array is itself a member or element of what surrounds it, so whatever
  // follows there needs a comma.
  void Close(char bracket) {
    out += bracket;
    first_ = false;
  }
  // The start of an element of an array (an object follows).
  void Element() {
    // Leaves first_ alone: the Open and Close of the object that follows set it for the next
    // element.
    if (!first_) out += ",\n";
  }
  // Gives what is written so far to `put` once it is `atLeast` bytes.
  void Spill(const std::function<void(std::string_view)>& put, std::size_t atLeast) {
    // Only the text is cleared, not first_, so the comma before the next element is still right in
    // the next piece. The view given to `put` holds only during the call.
    if (out.size() < atLeast) return;
    put(out);
    out.clear();
  }
  // A text as an element of an array.
  void Item(std::string_view text) {
    if (!first_) out += ',';
    Text(text);
    first_ = false;
  }

 private:
  // One flag serves all depths of nesting, because Open and Close set it anew at each change of
  // level.
  bool first_ = true;
};

// The folders of the files named, each once, and their numbers.
class FolderTable {
 public:
  int Number(const std::pair<std::string, std::string>& folder) {
    // The number is the folder's index in list_, taken before the folder is added: the first
    // folder gets 0, the next new one 1. The key is the pair of host and Windows form, so one host
    // folder gets two numbers when some of its files have no matching Windows leaf.
    const auto [it, added] = numbers_.try_emplace(folder, static_cast<int>(list_.size()));
    if (added) list_.push_back(folder);
    return it->second;
  }
  const std::vector<std::pair<std::string, std::string>>& list() const { return list_; }

 private:
  std::map<std::pair<std::string, std::string>, int> numbers_;
  std::vector<std::pair<std::string, std::string>> list_;
};

// The folder a file's change names, and its leaf: the host folder with its
// Windows form when the Windows path ends with the same name (else the
// Windows path is written whole beside it).
struct FileNames {
  std::pair<std::string, std::string> folder;
  std::string leaf;
  bool sameLeaf = false;
};

FileNames NamesOf(const RecordedChange& c) {
  FileNames names;
  auto [hostFolder, leaf] = Split(c.hostPath, '/');
  auto [windowsFolder, windowsLeaf] = Split(c.windowsPath, '\\');
  // Compared exactly, case included. "/c/App/x.dll" with "C:\App\x.dll" shares the leaf, and the
  // folder is the pair "/c/App" and "C:\App"; with "C:\App\X.DLL" the Windows half stays empty.
  // The comparison must come before the moves below, which empty the parts.
  names.sameLeaf = !c.windowsPath.empty() && windowsLeaf == leaf;
  names.folder = {std::move(hostFolder), names.sameLeaf ? std::move(windowsFolder) : std::string()};
  names.leaf = std::move(leaf);
  return names;
}

void WriteChange(Writer& w, const RecordedChange& c, FolderTable& folders) {
  w.Open('{');
  for (const auto& [what, op] : kChangeOps) {
    if (what == c.what) w.Member("op", std::string_view(op));
  }
  if (IsRegistryChange(c.what)) {
    w.Member("root", std::string_view(c.root == RegRoot::LocalMachine ? "HKLM" : "HKCU"));
    w.Member("key", c.key);
    if (c.what != What::KeyCreated) w.Member("name", c.name);
    if (c.what == What::ValueWritten) {
      w.Member("type", static_cast<std::int64_t>(c.type));
      if (c.type == RegType::Dword) {
        w.Member("number", c.number);
      } else {
        w.Member("text", c.text);
      }
    }
  } else {
    const FileNames names = NamesOf(c);
    // The folder was numbered in WriteDocument's first pass, so this looks up its number. A folder
    // first met here would get a number that the folder list, already written, does not have.
    w.Member("folder", static_cast<std::int64_t>(folders.Number(names.folder)));
    w.Member("file", names.leaf);
    if (!names.sameLeaf && !c.windowsPath.empty()) w.Member("windows", c.windowsPath);
    if (c.what == What::Moved) w.Member("target", c.target);
    // Digest and size go together: without a digest neither is written, and ReadChange asks for
    // the size only when the digest is there.
    if (c.what == What::FileWritten && !c.sha256.empty()) {
      w.Member("sha256", c.sha256);
      w.Member("size", c.size);
    }
  }
  // A before-image that was not taken is told by leaving the member out; the reader then leaves
  // the field at its default.
  if (c.before != Before::NotTaken) w.Member("before", std::string_view(c.before == Before::Absent ? "absent" : "present"));
  if (c.beforeType != RegType::None) w.Member("beforeType", static_cast<std::int64_t>(c.beforeType));
  if (!c.beforeData.empty()) {
    // Arbitrary bytes cannot stand in a JSON string as they are, hence base64. fromRawData does
    // not copy, which is enough here because the encoding is finished within the statement.
    const QByteArray base64 =
        QByteArray::fromRawData(c.beforeData.data(), static_cast<qsizetype>(c.beforeData.size())).toBase64();
    w.Member("beforeData", std::string_view(base64.constData(), static_cast<std::size_t>(base64.size())));
  }
  w.Close('}');
}

// Reading: each member checked; the first that is wrong is named.
class Reader {
 public:
  // The name of the first wrong member, empty while all is well. Later errors do not replace it,
  // since they may only follow from the first.
  std::string bad;

  QJsonValue Member(const QJsonObject& o, const char* name, QJsonValue::Type type, bool required = true) {
    const QJsonValue v = o.value(QLatin1String(name));
    // An optional member may be missing but not of the wrong type. The undefined value converts to
    // an empty text or 0 in the callers.
    if (v.isUndefined() && !required) return v;
    if (v.type() != type && bad.empty()) bad = name;
    return v;
  }
  std::string Text(const QJsonObject& o, const char* name, bool required = true) {
    return Std(Member(o, name, QJsonValue::String, required).toString());
  }
  double Number(const QJsonObject& o, const char* name, bool required = true) {
    return Member(o, name, QJsonValue::Double, required).toDouble();
  }
  bool Flag(const QJsonObject& o, const char* name) { return Member(o, name, QJsonValue::Bool).toBool(); }
  QJsonObject Object(const QJsonObject& o, const char* name) {
    return Member(o, name, QJsonValue::Object).toObject();
  }
  QJsonArray Array(const QJsonObject& o, const char* name) { return Member(o, name, QJsonValue::Array).toArray(); }
  std::string Binary(const QJsonObject& o, const char* name) {
    const std::string text = Text(o, name, false);
    // Decoding stops at the first character that is not base64 instead of skipping it, so damaged
    // data is refused. A missing member is an empty text, which decodes to empty data.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded && bad.empty()) bad = name;
    return decoded ? std::string(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size())) : std::string();
  }
};

RecordedChange ReadChange(Reader& r, const QJsonObject& o, const QJsonArray& folders) {
  RecordedChange c;
  const std::string op = r.Text(o, "op");
  bool known = false;
  for (const auto& [what, name] : kChangeOps) {
    if (op == name) {
      c.what = what;
      known = true;
    }
  }
  // With an unknown operation the rest is still read, by whatever kind `c` has by default;
  // ParseRecordTree drops the result because `bad` is set.
  if (!known && r.bad.empty()) r.bad = "op";
  if (IsRegistryChange(c.what)) {
    const std::string root = r.Text(o, "root");
    if (root != "HKLM" && root != "HKCU" && r.bad.empty()) r.bad = "root";
    c.root = root == "HKCU" ? RegRoot::CurrentUser : RegRoot::LocalMachine;
    c.key = r.Text(o, "key");
    if (c.what != What::KeyCreated) c.name = r.Text(o, "name");
    if (c.what == What::ValueWritten) {
      c.type = static_cast<RegType>(static_cast<int>(r.Number(o, "type")));
      if (c.type == RegType::Dword) {
        c.number = static_cast<std::int64_t>(r.Number(o, "number"));
      } else {
        c.text = r.Text(o, "text");
      }
    }
  } else {
    const double index = r.Number(o, "folder");
    // With two folders, 0 and 1 are accepted and 2 is refused. The lookup below still runs after a
    // refusal: an index outside the array gives an undefined value and so an empty object.
    if ((index < 0 || index >= folders.size() || !folders.at(static_cast<qsizetype>(index)).isObject()) &&
        r.bad.empty()) {
      r.bad = "folder";
    }
    const QJsonObject folder = folders.at(static_cast<qsizetype>(index)).toObject();
    const std::string leaf = r.Text(o, "file");
    c.hostPath = r.Text(folder, "host") + "/" + leaf;
    const std::string windowsFolder = r.Text(folder, "windows");
    c.windowsPath = r.Text(o, "windows", false);
    // The reverse of NamesOf: folder "C:\App" and leaf "x.dll" give "C:\App\x.dll". A path written
    // whole beside the change wins, and when both are empty the file has no Windows path.
    if (c.windowsPath.empty() && !windowsFolder.empty()) c.windowsPath = windowsFolder + "\\" + leaf;
    if (c.what == What::Moved) c.target = r.Text(o, "target");
    if (c.what == What::FileWritten && o.contains("sha256")) {
      c.sha256 = r.Text(o, "sha256");
      c.size = static_cast<std::uint64_t>(r.Number(o, "size"));
    }
  }
  const std::string before = r.Text(o, "before", false);
  if (before == "absent") {
    c.before = Before::Absent;
  } else if (before == "present") {
    c.before = Before::Present;
  } else if (!before.empty() && r.bad.empty()) {
    r.bad = "before";
  }
  c.beforeType = static_cast<RegType>(static_cast<int>(r.Number(o, "beforeType", false)));
  c.beforeData = r.Binary(o, "beforeData");
  return c;
}

}  // namespace

// Each UTF-16 unit is folded by itself, so a folded prefix can be compared with the start of a
// folded name, as InstallationsWith does.
std::u16string FoldedName(std::string_view name) {
  const QString text = Utf8(name);
  std::u16string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar unit : text) out += platform::LowerUnit(unit.unicode());
  return out;
}

bool SameName(std::string_view a, std::string_view b) { return FoldedName(a) == FoldedName(b); }

// `changes` is called twice and must give the same changes in the same order with the same paths
// both times, or the folder numbers would not match the list.
void WriteDocument(const InstallationRecord& head, const ChangeSource& changes,
                   const std::function<void(std::string_view)>& put) {
  // Pieces of about this size go to `put`: the document is never whole in
  // memory.
  constexpr std::size_t kPiece = 64 * 1024;
  Writer w;
  w.Open('{');
  w.Member("format", static_cast<std::int64_t>(head.format));
  w.Key("program");
  w.Open('{');
  w.Member("name", std::string_view("tervok-setup"));
  w.Member("version", head.programVersion);
  w.Close('}');
  // The name and the format have to stay ahead of "plan": ParseRecordName reads only the text
  // before that member.
  w.Member("name", head.name);
  const RecordedPlan& p = head.plan;
  w.Key("plan");
  w.Open('{');
  w.Member("environment", static_cast<std::int64_t>(p.environment));
  w.Member("environmentName", p.environmentName);
  w.Member("release", p.release);
  w.Member("cadFolder", p.cadFolder);
  w.Member("targetFolder", p.targetFolder);
  w.Member("owner", p.owner);
  w.Member("reinstallAll", p.reinstallAll);
  w.Member("toolkit", p.toolkit);
  w.Member("extender", p.extender);
  w.Member("vozeRureru", p.vozeRureru);
  w.Member("rad2Evo", p.rad2Evo);
  w.Member("dudodiz", p.dudodiz);
  w.Close('}');
  w.Key("outcome");
  w.Open('{');
  w.Member("result", head.result);
  w.Member("message", head.message);
  w.Key("cutShort");
  w.Open('[');
  for (const std::string& c : head.cutShort) w.Item(c);
  w.Close(']');
  w.Close('}');
  w.Member("writtenAt", head.writtenAt);
  // The folders the changes name come first, numbered in the order the
  // changes first name them: the changes are gone through twice, once for
  // their folders and once to be written.
  FolderTable folders;
  // Names is enough for this pass: it needs the paths alone, and a source such as RunChanges then
  // works out no digests.
  changes(ChangeDetail::Names, [&](const RecordedChange& c) {
    if (!IsRegistryChange(c.what)) folders.Number(NamesOf(c).folder);
  });
  w.Key("folders");
  w.Open('[');
  w.out += '\n';
  for (const auto& [host, windows] : folders.list()) {
    w.Element();
    w.Open('{');
    w.Member("host", host);
    w.Member("windows", windows);
    w.Close('}');
  }
  w.out += '\n';
  w.Close(']');
  w.Key("changes");
  w.Open('[');
  w.out += '\n';
  changes(ChangeDetail::Whole, [&](const RecordedChange& c) {
    w.Element();
    WriteChange(w, c, folders);
    // Checked after each whole change, so a piece may run past kPiece by the length of its last
    // change, and the first also holds the head and the folder list.
    w.Spill(put, kPiece);
  });
  w.out += '\n';
  w.Close(']');
  w.Close('}');
  w.out += '\n';
  // A minimum of 0 hands over the rest, however short.
  w.Spill(put, 0);
}

std::string RecordDocument(const InstallationRecord& record) {
  std::string document;
  WriteDocument(record, ChangesOfRecord(record), [&](std::string_view piece) { document += piece; });
  return document;
}

// The source keeps a reference, so the record must outlive it and stay unchanged between the two
// passes. The detail is not looked at: the digests are already in the changes.
ChangeSource ChangesOfRecord(const InstallationRecord& record) {
  return [&record](ChangeDetail, const ChangeVisit& visit) {
    for (const RecordedChange& c : record.changes) visit(c);
  };
}

std::optional<std::string> ParseRecordName(std::string_view bytes) {
  // Inside a JSON string the quotes would be escaped, so this text cannot come from a name or
  // version written by Writer. Cutting before the comma and adding a brace makes the head a
  // complete object, such as {"format":1,"program":{},"name":"X"}.
  if (const std::size_t plan = bytes.find(",\"plan\":"); plan != std::string_view::npos) {
    QByteArray head(bytes.data(), static_cast<qsizetype>(plan));
    head.append('}');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(head, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
      const QJsonObject root = doc.object();
      const QJsonValue name = root.value("name");
      // A missing format, or one that is not a whole number, reads as -1. A head that fails this
      // test is not refused yet; the full parse below decides.
      if (root.value("format").toInteger(-1) == kRecordFormat && name.isString()) return name.toString().toStdString();
    }
  }
  // Laid out otherwise, or a head that does not parse: the whole document.
  if (std::optional<InstallationRecord> record = ParseRecord(bytes)) return std::move(record->name);
  return std::nullopt;
}

std::optional<InstallationRecord> ParseRecord(std::string_view bytes, std::string* why) {
  // A scan that gives nothing is not an error yet: the tree parser has the last word and supplies
  // the reason. When the scan succeeds, `why` is left untouched.
  if (std::optional<InstallationRecord> scanned = ScanRecord(bytes)) return scanned;
  return ParseRecordTree(bytes, why);
}

std::optional<InstallationRecord> ParseRecordTree(std::string_view bytes, std::string* why) {
  const auto refuse = [&](std::string reason) -> std::optional<InstallationRecord> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  QJsonParseError error{};
  // The parser copies what it keeps: the bytes (megabytes for a large
  // installation) are read where they are.
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return refuse(std::string(text::kRecordNotJson));
  const QJsonObject root = doc.object();
  Reader r;
  InstallationRecord record;
  record.format = static_cast<int>(r.Number(root, "format"));
  // Checked before the other members, so a record of another format is refused for its format and
  // not for a member it lacks. When the format itself could not be read, `bad` already names it
  // and the refusal comes at the end.
  if (r.bad.empty() && record.format != kRecordFormat) {
    return refuse(FormatText(text::kRecordWrongFormat, {std::to_string(record.format)}));
  }
  record.programVersion = r.Text(r.Object(root, "program"), "version");
  record.name = r.Text(root, "name");
  const QJsonObject plan = r.Object(root, "plan");
  RecordedPlan& p = record.plan;
  p.environment = static_cast<int>(r.Number(plan, "environment"));
  p.environmentName = r.Text(plan, "environmentName");
  p.release = r.Text(plan, "release");
  p.cadFolder = r.Text(plan, "cadFolder");
  p.targetFolder = r.Text(plan, "targetFolder");
  p.owner = r.Text(plan, "owner");
  p.reinstallAll = r.Flag(plan, "reinstallAll");
  p.toolkit = r.Flag(plan, "toolkit");
  p.extender = r.Flag(plan, "extender");
  p.vozeRureru = r.Flag(plan, "vozeRureru");
  p.rad2Evo = r.Flag(plan, "rad2Evo");
  p.dudodiz = r.Flag(plan, "dudodiz");
  const QJsonObject outcome = r.Object(root, "outcome");
  record.result = r.Text(outcome, "result");
  record.message = r.Text(outcome, "message");
  for (const QJsonValue& c : r.Array(outcome, "cutShort")) record.cutShort.push_back(Std(c.toString()));
  record.writtenAt = r.Text(root, "writtenAt");
  const QJsonArray folders = r.Array(root, "folders");
  for (const QJsonValue& c : r.Array(root, "changes")) {
    if (!c.isObject()) {
      if (r.bad.empty()) r.bad = "changes";
      break;
    }
    record.changes.push_back(ReadChange(r, c.toObject(), folders));
    // Stops at the first wrong change, so a long damaged list is not read to its end.
    if (!r.bad.empty()) break;
  }
  if (!r.bad.empty()) return refuse(FormatText(text::kRecordBadMember, {r.bad}));
  return record;
}

}  // namespace tvk::lifecycle
