#include "lifecycle/record_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <map>
#include <utility>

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

QString Base64(std::string_view bytes) {
  return QString::fromLatin1(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64());
}

constexpr std::pair<What, const char*> kOps[] = {
    {What::ValueWritten, "value"}, {What::ValueDeleted, "valueDeleted"}, {What::KeyCreated, "key"},
    {What::FileWritten, "file"},   {What::FolderCreated, "folder"},      {What::Removed, "removed"},
    {What::Moved, "moved"},
};

bool IsRegistry(What what) {
  return what == What::ValueWritten || what == What::ValueDeleted || what == What::KeyCreated;
}

std::pair<std::string, std::string> Split(const std::string& path, char separator) {
  const std::size_t cut = path.rfind(separator);
  if (cut == std::string::npos) return {std::string(), path};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

// The folders of the files named, each once, and their numbers.
class FolderTable {
 public:
  int Number(const std::string& host, const std::string& windows) {
    const auto [it, added] = numbers_.try_emplace({host, windows}, static_cast<int>(list_.size()));
    if (added) list_.append(QJsonObject{{"host", Utf8(host)}, {"windows", Utf8(windows)}});
    return it->second;
  }
  const QJsonArray& list() const { return list_; }

 private:
  std::map<std::pair<std::string, std::string>, int> numbers_;
  QJsonArray list_;
};

QJsonObject ChangeObject(const RecordedChange& c, FolderTable& folders) {
  QJsonObject o;
  for (const auto& [what, op] : kOps) {
    if (what == c.what) o.insert("op", op);
  }
  if (IsRegistry(c.what)) {
    o.insert("root", c.root == RegRoot::LocalMachine ? "HKLM" : "HKCU");
    o.insert("key", Utf8(c.key));
    if (c.what != What::KeyCreated) o.insert("name", Utf8(c.name));
    if (c.what == What::ValueWritten) {
      o.insert("type", static_cast<int>(c.type));
      if (c.type == RegType::Dword) {
        o.insert("number", static_cast<double>(c.number));
      } else {
        o.insert("text", Utf8(c.text));
      }
    }
  } else {
    const auto [hostFolder, leaf] = Split(c.hostPath, '/');
    const auto [windowsFolder, windowsLeaf] = Split(c.windowsPath, '\\');
    const bool sameLeaf = !c.windowsPath.empty() && windowsLeaf == leaf;
    o.insert("folder", folders.Number(hostFolder, sameLeaf ? windowsFolder : std::string()));
    o.insert("file", Utf8(leaf));
    if (!sameLeaf && !c.windowsPath.empty()) o.insert("windows", Utf8(c.windowsPath));
    if (c.what == What::Moved) o.insert("target", Utf8(c.target));
    if (c.what == What::FileWritten && !c.sha256.empty()) {
      o.insert("sha256", Utf8(c.sha256));
      o.insert("size", static_cast<double>(c.size));
    }
  }
  if (c.before != Before::NotTaken) o.insert("before", c.before == Before::Absent ? "absent" : "present");
  if (c.beforeType != RegType::None) o.insert("beforeType", static_cast<int>(c.beforeType));
  if (!c.beforeData.empty()) o.insert("beforeData", Base64(c.beforeData));
  return o;
}

// Reading: each member checked; the first that is wrong is named.
class Reader {
 public:
  std::string bad;

  QJsonValue Member(const QJsonObject& o, const char* name, QJsonValue::Type type, bool required = true) {
    const QJsonValue v = o.value(QLatin1String(name));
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
  for (const auto& [what, name] : kOps) {
    if (op == name) {
      c.what = what;
      known = true;
    }
  }
  if (!known && r.bad.empty()) r.bad = "op";
  if (IsRegistry(c.what)) {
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
    if ((index < 0 || index >= folders.size() || !folders.at(static_cast<qsizetype>(index)).isObject()) &&
        r.bad.empty()) {
      r.bad = "folder";
    }
    const QJsonObject folder = folders.at(static_cast<qsizetype>(index)).toObject();
    const std::string leaf = r.Text(o, "file");
    c.hostPath = r.Text(folder, "host") + "/" + leaf;
    const std::string windowsFolder = r.Text(folder, "windows");
    c.windowsPath = r.Text(o, "windows", false);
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

std::u16string FoldedName(std::string_view name) {
  const QString text = Utf8(name);
  std::u16string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar unit : text) out += platform::LowerUnit(unit.unicode());
  return out;
}

bool SameName(std::string_view a, std::string_view b) { return FoldedName(a) == FoldedName(b); }

std::string RecordDocument(const InstallationRecord& record) {
  QJsonObject root;
  root.insert("format", record.format);
  root.insert("program", QJsonObject{{"name", "tervok-setup"}, {"version", Utf8(record.programVersion)}});
  root.insert("name", Utf8(record.name));
  const RecordedPlan& p = record.plan;
  root.insert("plan", QJsonObject{{"environment", p.environment},
                                  {"environmentName", Utf8(p.environmentName)},
                                  {"release", Utf8(p.release)},
                                  {"cadFolder", Utf8(p.cadFolder)},
                                  {"targetFolder", Utf8(p.targetFolder)},
                                  {"owner", Utf8(p.owner)},
                                  {"reinstallAll", p.reinstallAll},
                                  {"toolkit", p.toolkit},
                                  {"extender", p.extender},
                                  {"vozeRureru", p.vozeRureru},
                                  {"rad2Evo", p.rad2Evo},
                                  {"dudodiz", p.dudodiz}});
  QJsonArray cut;
  for (const std::string& c : record.cutShort) cut.append(Utf8(c));
  root.insert("outcome",
              QJsonObject{{"result", Utf8(record.result)}, {"message", Utf8(record.message)}, {"cutShort", cut}});
  root.insert("writtenAt", Utf8(record.writtenAt));
  FolderTable folders;
  QJsonArray changes;
  for (const RecordedChange& c : record.changes) changes.append(ChangeObject(c, folders));
  root.insert("folders", folders.list());
  root.insert("changes", changes);
  // One change a line: compact, and still readable with a text viewer.
  QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
  bytes.replace("},{\"", "},\n{\"");
  bytes.append('\n');
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<InstallationRecord> ParseRecord(std::string_view bytes, std::string* why) {
  const auto refuse = [&](std::string reason) -> std::optional<InstallationRecord> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  QJsonParseError error{};
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return refuse(std::string(text::kRecordNotJson));
  const QJsonObject root = doc.object();
  Reader r;
  InstallationRecord record;
  record.format = static_cast<int>(r.Number(root, "format"));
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
    if (!r.bad.empty()) break;
  }
  if (!r.bad.empty()) return refuse(FormatText(text::kRecordBadMember, {r.bad}));
  return record;
}

}  // namespace tvk::lifecycle
