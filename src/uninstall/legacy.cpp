/*
 * Builds the undo plan for an installation without a record and removes nothing itself. It takes
 * the product folder from the entry, reads the log there, looks at the folders now on disk and
 * turns all this into one ordered list. The order matters: files come before the folders that hold
 * them, and the uninstall entry comes after both, so a run stopped among the files can still find
 * the folder and plan again.
 */
#include "uninstall/legacy.h"


#include "lifecycle/record.h"
#include "platform/files/files.h"
#include "platform/formats/ini.h"
#include "platform/text/codepage.h"
#include "support/helpers.h"
#include "support/uninstall_log.h"
#include "uninstall/installations.h"

namespace tvk {
namespace {

// Lies below kVendorKey, so this tree has to go before the vendor key can be found empty.
constexpr std::string_view kProductRecordKey = "Software\\Velmark\\tvk17";

// writtenHash and beforeBytes stay unset, so UndoFile deletes the file whatever it holds and
// passes over one that is gone.
UndoItem FileItem(std::string what, std::string path) {
  UndoItem item;
  item.kind = UndoItem::Kind::File;
  item.what = std::move(what);
  item.path = std::move(path);
  return item;
}

UndoItem FolderItem(std::string path) {
  UndoItem item;
  item.kind = UndoItem::Kind::Folder;
  item.what = "folder";
  item.path = std::move(path);
  return item;
}

UndoItem KeyItem(UndoItem::Kind kind, std::string what, platform::RegRoot root, std::string_view key) {
  UndoItem item;
  item.kind = kind;
  item.what = std::move(what);
  item.root = root;
  item.key = std::string(key);
  return item;
}

// The limit of 3 keeps a drive's root whole: "C:\" stays as it is, while "C:\App\" becomes
// "C:\App".
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

// The folder of a Windows path ("" at a drive's root).
std::string ParentFolder(std::string_view path) {
  const std::size_t cut = path.rfind('\\');
  // In "C:\Data\Sub" the last separator is at 7, giving "C:\Data"; in "C:\Data" it is at 2, giving
  // "".
  if (cut == std::string_view::npos || cut <= 2) return {};
  return std::string(path.substr(0, cut));
}

// The folders below `top` as they are now, each after the folders it
// holds, then `top`: removed when empty, so that the folders the
// installation made and left empty go, and a folder holding anything else
// stays. A link is not entered.
void AddFoldersToEmpty(std::vector<UndoItem>& items, const std::string& top, int depth = 0) {
  // A folder at depth 32 is still listed but not looked into; if it holds subfolders, it and its
  // parents stay as not empty.
  if (depth < 32) {
    if (const auto entries = platform::ListFolderEntries(top)) {
      for (const platform::FolderEntry& entry : *entries) {
        const std::string folder = JoinPath(top, entry.name);
        if (entry.folder && !platform::LinkLeavesFolder(folder, top)) AddFoldersToEmpty(items, folder, depth + 1);
      }
    }
  }
  // Listed even when its entries could not be read: UndoFolder checks existence and emptiness
  // again when the item's turn comes.
  items.push_back(FolderItem(top));
}

// The product's folder among the shared folders: "...\Velmark\TervoK".
std::string SharedFolder(const std::string& folder) { return JoinPath(JoinPath(folder, "Velmark"), "TervoK"); }

}  // namespace

LegacyUndo PlanLegacyUndo(std::string_view name, const std::vector<std::string>& installed) {
  LegacyUndo plan;
  plan.productFolder =
      lifecycle::LegacyProductFolder(platform::Machine::Current(), name).value_or(std::string());
  // An empty list counts as the last installation too.
  const bool lastInstallation = installed.size() <= 1;
  std::vector<UndoItem>& items = plan.items;
  const std::optional<Release> release = ReleaseOfEntry(name);
  const std::string appData = ResolveFolder("AppData");
  std::vector<std::string> shared = {SharedFolder(CommonAppDataFolder()), SharedFolder(CommonProgramFilesFolder())};
  if (!appData.empty()) shared.insert(shared.begin(), SharedFolder(appData));
  if (!plan.productFolder.empty()) {
    const std::string log = JoinPath(plan.productFolder, kUninstallLogName);
    std::vector<UninstallRecord> records;
    // Without a readable log the plan simply has no logged files; the items below are still added.
    if (const std::optional<std::string> bytes = platform::ReadFileBytes(log)) records = DecodeUninstallLog(*bytes);
    // Kinds 0, 10, 1 in the log give the shortcut, then the file. Kind 0 adds nothing, as the
    // product folder is already known from the entry.
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
      if (record->kind == kLogShortcut) {
        items.push_back(FileItem("shortcut", record->path));
      } else if (record->kind >= kLogFile10 && record->kind <= kLogFile13) {
        items.push_back(FileItem("file", record->path));
      }
    }
    if (release) {
      if (const std::optional<LoaderFile> loader = release->Loader()) {
        items.push_back(FileItem("loader", JoinPath(plan.productFolder, loader->name)));
      }
    }
    items.push_back(FileItem("settingsFile", JoinPath(plan.productFolder, "tvk.ini")));
    // After the files it lists, so that a run stopped among them can read the log again.
    items.push_back(FileItem("file", log));
    AddFoldersToEmpty(items, WithoutTrailingSeparator(plan.productFolder));
  }
  if (lastInstallation) {
    // Before the shared folders, since this file would keep its folder from being empty.
    if (!appData.empty()) items.push_back(FileItem("settingsFile", JoinPath(SharedFolder(appData), "tvk.ini")));
    for (const std::string& folder : shared) {
      AddFoldersToEmpty(items, folder);
      // The "Velmark" folder above; it stays when anything else is in it.
      items.push_back(FolderItem(ParentFolder(folder)));
    }
  }
  items.push_back(KeyItem(UndoItem::Kind::KeyTree, "uninstallEntry", HKEY_LOCAL_MACHINE,
                          std::string(kUninstallEntriesKey) + "\\" + std::string(name)));
  if (lastInstallation) {
    items.push_back(KeyItem(UndoItem::Kind::KeyTree, "productRecord", HKEY_LOCAL_MACHINE, kProductRecordKey));
    // Kind::Key, not KeyTree: the vendor key may hold other subkeys, and then it is left.
    items.push_back(KeyItem(UndoItem::Kind::Key, "key", HKEY_LOCAL_MACHINE, kVendorKey));
  } else {
    plan.unknown.push_back({"productRecord", std::string(platform::RootName(HKEY_LOCAL_MACHINE)) + "\\" +
                                                 std::string(kProductRecordKey),
                            std::string(kReasonInUse)});
  }
  // These lines only inform the user; no item touches the CAD profile or the loader's lines.
  if (release) {
    plan.unknown.push_back({"cadProfile", std::string(platform::RootName(HKEY_CURRENT_USER)) + "\\" +
                                              release->KeyPath(true),
                            std::string(kReasonNotRecorded)});
    if (const std::optional<LoaderFile> loader = release->Loader()) {
      plan.unknown.push_back({"loaderLines", std::string(loader->name), std::string(kReasonNotRecorded)});
    }
  }
  return plan;
}

}  // namespace tvk
