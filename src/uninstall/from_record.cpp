#include "uninstall/from_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/registry/hive.h"
#include "platform/text/codepage.h"
#include "resources/strings/uninstall.h"
#include "support/text_format.h"
#include "uninstall/installations.h"

namespace tvk {
namespace {

using Change = lifecycle::RecordedChange;
using platform::Before;
using platform::RegType;
using platform::RegValueData;

// The stored bytes of what the installation wrote into a value.
RegValueData WrittenValue(const Change& change) {
  if (change.type == RegType::Dword) {
    std::string data(4, '\0');
    const auto number = static_cast<std::uint32_t>(change.number);
    for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return {change.type, data};
  }
  return {change.type, platform::hive::ToStringData(platform::hive::Utf8To16(change.text))};
}

// How the report calls a file the installation wrote.
std::string FileKind(const std::string& windowsPath) {
  auto endsWith = [&](std::string_view tail) {
    return windowsPath.size() >= tail.size() &&
           platform::AsciiUpper(windowsPath.substr(windowsPath.size() - tail.size())) ==
               platform::AsciiUpper(std::string(tail));
  };
  if (endsWith(".lnk")) return "shortcut";
  if (endsWith("\\tvk.ini")) return "settingsFile";
  return "file";
}

// The item of one change; nullopt when there is nothing to undo, or
// (with `unknown` set) when the item cannot be named on the machine.
std::optional<UndoItem> ItemOf(const Change& change, std::optional<LeftEntry>& unknown) {
  UndoItem item;
  item.root = change.root;
  item.key = change.key;
  item.name = change.name;
  item.path = change.windowsPath;
  // What the run renamed (an earlier installation's folder, kept as its
  // backup copy) stays where the run put it: it holds what was there
  // before, and the user decides on it. It is listed.
  if (change.what == Change::What::Moved) {
    unknown = LeftEntry{"backup", change.target, std::string(kReasonBackupKept)};
    return std::nullopt;
  }
  // A later change of an item whose first change holds its earlier state:
  // undoing that first one puts it back.
  if (change.before == Before::NotTaken) return std::nullopt;
  const bool isFile = change.what == Change::What::FileWritten || change.what == Change::What::Removed ||
                      change.what == Change::What::FolderCreated;
  if (isFile && change.windowsPath.empty()) {
    unknown = LeftEntry{"file", change.hostPath, std::string(kReasonNotRecorded)};
    return std::nullopt;
  }
  switch (change.what) {
    case Change::What::ValueWritten:
    case Change::What::ValueDeleted:
      item.kind = UndoItem::Kind::Value;
      item.what = "value";
      if (change.what == Change::What::ValueWritten) item.writtenValue = WrittenValue(change);
      if (change.before == Before::Present) item.beforeValue = RegValueData{change.beforeType, change.beforeData};
      return item;
    case Change::What::KeyCreated:
      item.kind = UndoItem::Kind::Key;
      item.what = "key";
      return item;
    case Change::What::FileWritten:
      item.kind = UndoItem::Kind::File;
      item.what = FileKind(change.windowsPath);
      if (!change.sha256.empty()) item.writtenHash = change.sha256;
      if (change.before == Before::Present) item.beforeBytes = change.beforeData;
      return item;
    case Change::What::Removed:
      // A file the run removed comes back. What was not there stays away,
      // and so does a folder (the run removes only folders it made).
      if (change.before != Before::Present || change.beforeData.empty()) return std::nullopt;
      item.kind = UndoItem::Kind::File;
      item.what = "file";
      item.beforeBytes = change.beforeData;
      item.writtenAbsent = true;
      return item;
    case Change::What::FolderCreated:
      item.kind = UndoItem::Kind::Folder;
      item.what = "folder";
      return item;
    case Change::What::Moved: break;
  }
  return std::nullopt;
}

}  // namespace

RecordUndo PlanRecordUndo(const lifecycle::InstallationRecord& record) {
  RecordUndo plan;
  for (auto change = record.changes.rbegin(); change != record.changes.rend(); ++change) {
    std::optional<LeftEntry> unknown;
    if (std::optional<UndoItem> item = ItemOf(*change, unknown)) plan.items.push_back(std::move(*item));
    if (unknown) plan.unknown.push_back(std::move(*unknown));
  }
  // The product's vendor key, which the wizard's write-access probe makes
  // before the run records anything: it goes when nothing is left in it.
  UndoItem vendor;
  vendor.kind = UndoItem::Kind::Key;
  vendor.what = "key";
  vendor.key = std::string(kVendorKey);
  plan.items.push_back(std::move(vendor));
  return plan;
}

void RemoveRecord(platform::Machine& machine, std::string_view name) {
  namespace fs = std::filesystem;
  const fs::path file = lifecycle::RecordPath(machine, name);
  const fs::path folder = file.parent_path();
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
    const int err = errno;
    throw lifecycle::RecordError(FormatText(text::kErrRemoveRecord, {file.string(), platform::ErrnoMessage(err, file)}));
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  // The folder goes when no record is left in it; another record keeps it.
  ::rmdir(folder.c_str());
}

}  // namespace tvk
