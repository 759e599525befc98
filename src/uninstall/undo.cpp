/*
 * Carries out an undo plan item by item. UndoItems hands each item to UndoOne, which picks a
 * handler by kind; the handler compares what the machine holds now with the item's earlier and
 * written states and answers Skipped, Undone or Left. The earlier state is tested before the
 * written one, so that an item put back by a stopped run is passed over and not reported as
 * changed. Failing calls throw, and UndoItems turns the exception into a Failed outcome that keeps
 * the lists gathered so far.
 */
#include "uninstall/undo.h"

#include "platform/files/files.h"
#include "platform/files/sha256.h"
#include "platform/prefix/machine.h"
#include "resources/strings/uninstall.h"
#include "support/text_format.h"

namespace tvk {
namespace {

using Kind = UndoItem::Kind;

// What the undoing of one item came to.
enum class Step { Skipped, Undone, Left };

struct ItemResult {
  // The default, returned as {}: the machine is already as it was before, and the item goes into
  // neither list.
  Step step = Step::Skipped;
  std::string reason;  // Left: why
};

ItemResult Left(std::string reason) { return {Step::Left, std::move(reason)}; }

void Raise(std::string_view text, std::string_view item) {
  // Read before the text is formatted, because later system calls could replace the code. Call
  // Raise directly after the call that failed.
  const std::uint32_t code = platform::LastError();
  throw platform::IoError(code, FormatText(text, {item, platform::SystemErrorMessage(code)}));
}

ItemResult UndoFile(const UndoItem& item) {
  // One read: nullopt for a file that is gone (or a folder in its place).
  const std::optional<std::string> now = platform::ReadFileBytes(item.path);
  // The item must carry beforeBytes here, as it is dereferenced below without a test.
  if (item.writtenAbsent) {
    if (now && now == item.beforeBytes) return {};
    // PathExists also catches a folder of that name, for which the read gives nullopt.
    if (now || platform::PathExists(item.path)) return Left(std::string(kReasonChangedSince));
    if (!platform::WriteFileAtomic(item.path, *item.beforeBytes)) Raise(text::kErrUndoFile, item.path);
    return {Step::Undone, {}};
  }
  if (!now) {
    // Gone already (or never made): as it was when the file did not exist.
    // A created file gone already is undone; a replaced one that is gone
    // (or a folder in its place) was changed since.
    if (!item.beforeBytes && !platform::PathExists(item.path)) return {};
    return Left(std::string(kReasonChangedSince));
  }
  // Has to precede the hash test: restored bytes do not match the written hash and would be
  // reported as changed.
  if (item.beforeBytes && *now == *item.beforeBytes) return {};
  // Without a hash this test is passed over, and the file is replaced or deleted whatever it
  // holds.
  if (item.writtenHash && platform::Sha256Hex(*now) != *item.writtenHash) return Left(std::string(kReasonChangedSince));
  if (item.beforeBytes) {
    if (!platform::WriteFileAtomic(item.path, *item.beforeBytes)) Raise(text::kErrUndoFile, item.path);
  } else if (!platform::DeleteFile(item.path)) {
    Raise(text::kErrUndoFile, item.path);
  }
  return {Step::Undone, {}};
}

ItemResult UndoFolder(const UndoItem& item) {
  if (!platform::DirectoryExists(item.path)) return {};
  const std::optional<std::size_t> entries = platform::CountDirectoryEntries(item.path);
  // A folder whose entries cannot be counted is treated as not empty and stays.
  if (!entries || *entries != 0) return Left(std::string(kReasonNotEmpty));
  if (!platform::RemoveDirectory(item.path)) Raise(text::kErrUndoFolder, item.path);
  return {Step::Undone, {}};
}

ItemResult UndoValue(const UndoItem& item) {
  platform::Registry& reg = platform::Machine::Current().registry();
  if (!reg.KeyExists(item.root, item.key)) {
    // The key went with the value: as before when the value was absent.
    return item.beforeValue ? Left(std::string(kReasonChangedSince)) : ItemResult{};
  }
  platform::RegOpenResult read = reg.OpenReadOnly(item.root, item.key);
  if (!read) return Left(std::string(kReasonChangedSince));
  const std::optional<platform::RegValueData> now = read.key->ReadValue(item.name);
  // Both sides are optional, so absent now and absent before also counts as equal.
  if (now == item.beforeValue) return {};
  // If the run deleted a value that was 5, writtenValue is nullopt: absent now means untouched,
  // and 5 is written back; a 7 found here is left.
  if (now != item.writtenValue) return Left(std::string(kReasonChangedSince));
  // Opened for writing only once the comparisons have shown that there is something to change.
  platform::RegOpenResult opened = reg.OpenOrCreate(item.root, item.key);
  if (!opened) throw platform::RegistryError(FormatText(text::kErrUndoValue, {ItemText(item)}));
  if (item.beforeValue) {
    opened.key->WriteValue(item.name, *item.beforeValue);
  } else {
    opened.key->DeleteValue(item.name);
  }
  return {Step::Undone, {}};
}

ItemResult UndoKey(const UndoItem& item) {
  platform::Registry& reg = platform::Machine::Current().registry();
  if (!reg.KeyExists(item.root, item.key)) return {};
  // DeleteKeyTree below serves both kinds, so this test alone keeps a Kind::Key item from taking
  // values or subkeys along. A key that cannot be read counts as not empty.
  if (item.kind == Kind::Key) {
    platform::RegOpenResult read = reg.OpenReadOnly(item.root, item.key);
    if (!read || !read.key->ValueNames().empty() || !read.key->SubKeyNames().empty()) {
      return Left(std::string(kReasonNotEmpty));
    }
  }
  if (!reg.DeleteKeyTree(item.root, item.key)) {
    throw platform::RegistryError(FormatText(text::kErrUndoKey, {ItemText(item)}));
  }
  return {Step::Undone, {}};
}

ItemResult UndoOne(const UndoItem& item) {
  switch (item.kind) {
    case Kind::File: return UndoFile(item);
    case Kind::Folder: return UndoFolder(item);
    case Kind::Value: return UndoValue(item);
    case Kind::Key:
    case Kind::KeyTree: return UndoKey(item);
  }
  return {};
}

}  // namespace

std::string_view LeftReasonText(std::string_view reason) {
  if (reason == kReasonChangedSince) return text::kReasonChangedSinceText;
  if (reason == kReasonNotEmpty) return text::kReasonNotEmptyText;
  if (reason == kReasonInUse) return text::kReasonInUseText;
  if (reason == kReasonBackupKept) return text::kReasonBackupKeptText;
  // Also the answer for a reason that matches none of the constants.
  return text::kReasonNotRecordedText;
}

std::string ItemText(const UndoItem& item) {
  switch (item.kind) {
    case Kind::File:
    case Kind::Folder: return item.path;
    case Kind::Value: return std::string(platform::RootName(item.root)) + "\\" + item.key + "\\" + item.name;
    case Kind::Key:
    case Kind::KeyTree: break;
  }
  return std::string(platform::RootName(item.root)) + "\\" + item.key;
}

std::string LeftLogLine(const LeftEntry& left) {
  return FormatText(text::kLogLeftAsIs, {left.item, LeftReasonText(left.reason)});
}

UndoOutcome UndoItems(const std::vector<UndoItem>& items, RunContext& ctx) {
  UndoOutcome outcome;
  RunProgress& progress = ctx.progress();
  // The copying progress is reused, with one step for each item.
  progress.FilesToCopy(static_cast<int>(items.size()));
  int done = 0;
  for (const UndoItem& item : items) {
    // Asked between items only, so an item once begun is finished or fails.
    if (ctx.ShouldStop()) {
      outcome.result = UndoResult::Aborted;
      return outcome;
    }
    const std::string text = ItemText(item);
    progress.CopyingFile(text);
    ItemResult result;
    try {
      result = UndoOne(item);
    } catch (const std::exception& e) {
      outcome.result = UndoResult::Failed;
      outcome.message = e.what();
      return outcome;
    }
    if (result.step == Step::Undone) {
      outcome.undone.push_back({item.what, text});
      ctx.Note(FormatText(text::kLogUndone, {text}));
    } else if (result.step == Step::Left) {
      outcome.leftAsIs.push_back({item.what, text, result.reason});
      ctx.Note(LeftLogLine(outcome.leftAsIs.back()));
    }
    // Skipped and left items count too, so the progress reaches the total when the loop runs to
    // its end.
    progress.FilesCopied(++done);
  }
  return outcome;
}

}  // namespace tvk
