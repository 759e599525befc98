// The undoing of one change at a time: put back, removed, left as it is
// when changed since, passed over when already undone; stopped by the stop
// token between items and by an error, and finished by running it again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/sha256.h"
#include "platform/prefix/machine.h"
#include "support/run_context.h"
#include "testkit/case_names.h"
#include "testkit/fake_ui.h"
#include "testkit/faults.h"
#include "testkit/temp_prefix.h"
#include "uninstall/undo.h"

namespace tvk {
namespace {

using platform::RegRoot;
using platform::RegType;
using platform::RegValueData;
using testing::FakeUi;
using testing::TempPrefix;

constexpr std::string_view kKey = "Software\\Velmark\\tvk17";
constexpr std::string_view kFile = "C:\\Program Files\\TervoK V17\\a.lsp";

// A string value's stored bytes: UTF-16LE with its NUL (ASCII text).
RegValueData Text(std::string_view text, RegType type = RegType::Sz) {
  // "new" becomes 8 bytes: n, 0, e, 0, w, 0 and two zero bytes for the NUL. The terminator is
  // built with a count because appending the literal "\0\0" would stop at its first zero and add
  // nothing.
  std::string data;
  for (char c : text) data += {c, '\0'};
  data += std::string(2, '\0');
  return {type, data};
}

// Each test gets its own throwaway machine. The helpers set up what the machine holds now, build
// the items that say what was there before and what the installation wrote, and run the undo over
// them. Every item made by ValueItem means the value "Dir" of kKey, and every one made by FileItem
// starts out meaning kFile.
class UndoTest : public ::testing::Test {
 protected:
  UndoOutcome Undo(const std::vector<UndoItem>& items) {
    // The context is new for each call, but the message recorder, the stop token and the machine
    // are the fixture's. A second Undo in the same test therefore sees the results of the first,
    // and a stop request stays in force until it is withdrawn.
    RunContext ctx(ui_, progress_, stop_);
    return UndoItems(items, ctx);
  }
  std::optional<RegValueData> Value(std::string_view name) {
    // A key that cannot be opened reads as nullopt, just like a missing value, so callers cannot
    // tell the two apart.
    auto opened = prefix_.machine().registry().OpenReadOnly(RegRoot::LocalMachine, kKey);
    return opened ? opened.key->ReadValue(name) : std::nullopt;
  }
  void SetValue(std::string_view name, const std::optional<RegValueData>& value) {
    // The key is created even when the value is to be absent, so the cases without a current value
    // still run against an existing key.
    auto opened = prefix_.machine().registry().OpenOrCreate(RegRoot::LocalMachine, kKey);
    if (value) {
      opened.key->WriteValue(name, *value);
    } else if (opened.key->ValueExists(name)) {
      opened.key->DeleteValue(name);
    }
  }
  static UndoItem ValueItem(std::optional<RegValueData> before, std::optional<RegValueData> written) {
    // An empty `before` says that the value did not exist before the installation, an empty
    // `written` that the installation removed it. The root is not set here: the tests count on the
    // item's default being HKEY_LOCAL_MACHINE, where SetValue and Value work too.
    UndoItem item;
    item.kind = UndoItem::Kind::Value;
    item.what = "value";
    item.key = std::string(kKey);
    item.name = "Dir";
    item.beforeValue = std::move(before);
    item.writtenValue = std::move(written);
    return item;
  }
  static UndoItem FileItem(std::optional<std::string> before, std::optional<std::string> written) {
    UndoItem item;
    item.kind = UndoItem::Kind::File;
    item.what = "file";
    item.path = std::string(kFile);
    item.beforeBytes = std::move(before);
    // Of the written content only the hash goes into the item, while the earlier content is kept
    // as whole bytes, since it has to be restorable. Without `written` the hash stays empty.
    if (written) item.writtenHash = platform::Sha256Hex(*written);
    return item;
  }

  TempPrefix prefix_;
  FakeUi ui_;
  QuietProgress progress_;
  StopToken stop_;
};

// One row of the value table: three states go in and one comes out, each nullopt where the value
// is absent. The undo acts when `now` equals `written`, passes over when `now` equals `before`,
// and otherwise leaves the value and lists it.
struct ValueCase {
  std::string name;
  std::optional<RegValueData> before, written, now;
  std::optional<RegValueData> after;  // what the key holds once undone
  std::string listed;                 // "undone", "left" or "" (passed over)
};

class UndoValueTest : public UndoTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(UndoValueTest, PutsBackOnlyWhatTheInstallationLeft) {
  const ValueCase& c = GetParam();
  SetValue("Dir", c.now);
  const UndoOutcome outcome = Undo({ValueItem(c.before, c.written)});
  // A value left alone or passed over does not make the run fail: the result is the same for every
  // row, and only the two lists tell the outcomes apart.
  EXPECT_EQ(outcome.result, UndoResult::Undone);
  EXPECT_EQ(Value("Dir"), c.after);
  const std::string item = "HKEY_LOCAL_MACHINE\\Software\\Velmark\\tvk17\\Dir";
  const std::vector<UndoneEntry> undone =
      c.listed == "undone" ? std::vector<UndoneEntry>{{"value", item}} : std::vector<UndoneEntry>{};
  // A passed-over item has "" in `listed`, so both expected lists are empty and the comparisons
  // below prove that it is reported nowhere.
  const std::vector<LeftEntry> left =
      c.listed == "left" ? std::vector<LeftEntry>{{"value", item, "changedSince"}} : std::vector<LeftEntry>{};
  EXPECT_EQ(outcome.undone, undone);
  EXPECT_EQ(outcome.leftAsIs, left);
}

// In the row "value changed since stays" the installation replaced "old" by "new" and the key now
// holds "user", which matches neither, so it is kept and listed as left. The comparison covers the
// type as well: "new" stored as ExpandSz no longer counts as what was written as Sz.
INSTANTIATE_TEST_SUITE_P(
    Cases, UndoValueTest,
    ::testing::Values(
        ValueCase{"replaced value gets its previous data", Text("old"), Text("new"), Text("new"), Text("old"), "undone"},
        ValueCase{"created value is removed", std::nullopt, Text("new"), Text("new"), std::nullopt, "undone"},
        ValueCase{"previous type comes back", Text("%A%", RegType::ExpandSz), Text("x"), Text("x"),
                  Text("%A%", RegType::ExpandSz), "undone"},
        ValueCase{"removed value comes back", Text("old"), std::nullopt, std::nullopt, Text("old"), "undone"},
        ValueCase{"value changed since stays", Text("old"), Text("new"), Text("user"), Text("user"), "left"},
        ValueCase{"same text of another type stays", Text("old"), Text("new"), Text("new", RegType::ExpandSz),
                  Text("new", RegType::ExpandSz), "left"},
        ValueCase{"value already put back is passed over", Text("old"), Text("new"), Text("old"), Text("old"), ""},
        ValueCase{"value already removed is passed over", std::nullopt, Text("new"), std::nullopt, std::nullopt, ""}),
    testing::ByCaseName());

// Like ValueCase, with file contents in place of values; nullopt means no file. With `hashKnown`
// false the item carries no hash of what was written.
struct FileCase {
  std::string name;
  std::optional<std::string> before, written, now;
  bool hashKnown;
  std::optional<std::string> after;
  std::string listed;
};

class UndoFileTest : public UndoTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(UndoFileTest, PutsBackOnlyWhatTheInstallationLeft) {
  const FileCase& c = GetParam();
  // Nothing is written when the file is absent now, and as each case has a fresh prefix, the file
  // is then truly missing.
  if (c.now) prefix_.WriteFile(kFile, *c.now);
  UndoItem item = FileItem(c.before, c.written);
  // Drops the hash that FileItem has just computed, so the undo has nothing to compare the present
  // content with.
  if (!c.hashKnown) item.writtenHash.reset();
  const UndoOutcome outcome = Undo({item});
  EXPECT_EQ(outcome.result, UndoResult::Undone);
  // Reads the file only if it exists, because ReadFile throws on a missing one; absence becomes
  // nullopt and compares with `after`.
  EXPECT_EQ(platform::FileExists(kFile) ? std::optional(prefix_.ReadFile(kFile)) : std::nullopt, c.after);
  const std::vector<UndoneEntry> undone =
      c.listed == "undone" ? std::vector<UndoneEntry>{{"file", std::string(kFile)}} : std::vector<UndoneEntry>{};
  const std::vector<LeftEntry> left = c.listed == "left"
                                          ? std::vector<LeftEntry>{{"file", std::string(kFile), "changedSince"}}
                                          : std::vector<LeftEntry>{};
  EXPECT_EQ(outcome.undone, undone);
  EXPECT_EQ(outcome.leftAsIs, left);
}

// Two rows are easy to misjudge. A replaced file that has since been deleted matches neither "old"
// nor "new", so it is listed as left and not recreated. A file without a known hash is removed
// although it holds "other" and not "new", because no change can be detected.
INSTANTIATE_TEST_SUITE_P(
    Cases, UndoFileTest,
    ::testing::Values(
        FileCase{"created file is removed", std::nullopt, "new", "new", true, std::nullopt, "undone"},
        FileCase{"replaced file gets its previous bytes", "old\r\n", "new", "new", true, "old\r\n", "undone"},
        FileCase{"edited file stays", std::nullopt, "new", "new, edited", true, "new, edited", "left"},
        FileCase{"replaced and edited file stays", "old", "new", "edited", true, "edited", "left"},
        FileCase{"file already put back is passed over", "old", "new", "old", true, "old", ""},
        FileCase{"file already removed is passed over", std::nullopt, "new", std::nullopt, true, std::nullopt, ""},
        FileCase{"replaced file removed since is listed", "old", "new", std::nullopt, true, std::nullopt, "left"},
        FileCase{"listed file of unknown content is removed", std::nullopt, "new", "other", false, std::nullopt,
                 "undone"}),
    testing::ByCaseName());

// Six items cover each kind three ways: empty, filled and not there at all. The empty ones are
// removed, the filled ones are left with the reason "notEmpty", and the missing ones leave no
// trace in either list or in the notes.
TEST_F(UndoTest, FoldersAndKeysGoOnlyWhenEmpty) {
  const std::string folder = "C:\\Program Files\\TervoK V17";
  // Writing the file also creates the folder "sub" around it, which makes that folder the one that
  // is not empty.
  prefix_.WriteFile(folder + "\\sub\\user.txt", "u");
  platform::CreateDirectoryTree(folder + "\\empty");
  auto& reg = prefix_.machine().registry();
  reg.OpenOrCreate(RegRoot::CurrentUser, "Software\\Velmark\\Empty");
  reg.OpenOrCreate(RegRoot::CurrentUser, "Software\\Velmark\\Full").key->WriteString("v", "1");
  auto folderItem = [](std::string path) {
    UndoItem item;
    item.kind = UndoItem::Kind::Folder;
    item.what = "folder";
    item.path = std::move(path);
    return item;
  };
  auto keyItem = [](std::string key) {
    UndoItem item;
    item.kind = UndoItem::Kind::Key;
    item.what = "key";
    item.root = RegRoot::CurrentUser;
    item.key = std::move(key);
    return item;
  };
  const UndoOutcome outcome =
      Undo({folderItem(folder + "\\empty"), folderItem(folder + "\\sub"), folderItem(folder + "\\gone"),
            keyItem("Software\\Velmark\\Empty"), keyItem("Software\\Velmark\\Full"), keyItem("Software\\Gone")});
  EXPECT_EQ(outcome.result, UndoResult::Undone);
  EXPECT_EQ(outcome.undone, (std::vector<UndoneEntry>{{"folder", folder + "\\empty"},
                                                      {"key", "HKEY_CURRENT_USER\\Software\\Velmark\\Empty"}}));
  EXPECT_EQ(outcome.leftAsIs,
            (std::vector<LeftEntry>{{"folder", folder + "\\sub", "notEmpty"},
                                    {"key", "HKEY_CURRENT_USER\\Software\\Velmark\\Full", "notEmpty"}}));
  EXPECT_FALSE(platform::PathExists(folder + "\\empty"));
  EXPECT_EQ(prefix_.ReadFile(folder + "\\sub\\user.txt"), "u");
  EXPECT_FALSE(reg.KeyExists(RegRoot::CurrentUser, "Software\\Velmark\\Empty"));
  EXPECT_TRUE(reg.KeyExists(RegRoot::CurrentUser, "Software\\Velmark\\Full"));
  // Four notes for six items, in item order: "Cofnięto" reports something undone, "Pozostawiono
  // bez zmian" something left unchanged, with the reason in brackets that it contains something
  // the installation did not create.
  EXPECT_EQ(ui_.notes, (std::vector<std::string>{
                           "Cofnięto: " + folder + "\\empty",
                           "Pozostawiono bez zmian: " + folder +
                               "\\sub (zawiera coś, czego instalacja nie utworzyła)",
                           "Cofnięto: HKEY_CURRENT_USER\\Software\\Velmark\\Empty",
                           "Pozostawiono bez zmian: HKEY_CURRENT_USER\\Software\\Velmark\\Full (zawiera coś, czego "
                           "instalacja nie utworzyła)"}));
}

// The stop token is read before each item: what is undone stays undone,
// and the rest waits for the next run.
TEST_F(UndoTest, StopsBetweenItemsAndTheNextRunFinishes) {
  prefix_.WriteFile(kFile, "new");
  SetValue("Dir", Text("new"));
  const std::vector<UndoItem> items = {FileItem(std::nullopt, "new"), ValueItem(Text("old"), Text("new"))};
  // Requesting the stop at the second call lets the file item finish and holds back the value
  // item. A request at the first call would leave nothing undone to check.
  ui_.onProcessMessages = [this](int call) {
    if (call == 2) stop_.Request();
  };
  UndoOutcome outcome = Undo(items);
  EXPECT_EQ(outcome.result, UndoResult::Aborted);
  EXPECT_EQ(outcome.undone, (std::vector<UndoneEntry>{{"file", std::string(kFile)}}));
  EXPECT_EQ(Value("Dir"), Text("new"));
  // Without this the token would still be set and the second run would abort as well; the hook is
  // cleared for the same reason.
  stop_.Withdraw();
  ui_.onProcessMessages = nullptr;
  outcome = Undo(items);
  EXPECT_EQ(outcome.result, UndoResult::Undone);
  // The same full list is run again, but only the value appears: the file is already gone, so its
  // item is passed over and not reported twice.
  EXPECT_EQ(outcome.undone, (std::vector<UndoneEntry>{{"value", "HKEY_LOCAL_MACHINE\\Software\\Velmark\\tvk17\\Dir"}}));
  EXPECT_EQ(Value("Dir"), Text("old"));
}

// A full disk stops the run at the item it could not write, with the
// system's reason; with room again the next run finishes the rest.
TEST_F(UndoTest, FullDiskStopsAndTheNextRunFinishes) {
  prefix_.WriteFile(kFile, "new");
  const std::string other = "C:\\Program Files\\TervoK V17\\b.lsp";
  prefix_.WriteFile(other, "b");
  UndoItem second = FileItem(std::nullopt, "b");
  second.path = other;
  // The first item has to write 5000 bytes to restore the file, while the second only deletes one.
  // That the second file survives the failed run shows that the undo stopped at the first item and
  // did not go on to work needing no space.
  const std::vector<UndoItem> items = {FileItem(std::string(5000, 'o'), "new"), second};
  testing::Faults(prefix_.machine()).SetWriteBudget(0);
  UndoOutcome outcome = Undo(items);
  EXPECT_EQ(outcome.result, UndoResult::Failed);
  EXPECT_EQ(outcome.message, "Nie można usunąć ani przywrócić pliku " + std::string(kFile) + ": " +
                                 platform::SystemErrorMessage(112));
  // The failed restore must leave the installed file whole, neither cut short nor removed. Its
  // content then still matches the written hash, which is what allows the next run to restore it.
  EXPECT_EQ(prefix_.ReadFile(kFile), "new");
  EXPECT_EQ(prefix_.ReadFile(other), "b");
  // nullopt lifts the limit, whereas 0 allowed no bytes at all.
  testing::Faults(prefix_.machine()).SetWriteBudget(std::nullopt);
  outcome = Undo(items);
  EXPECT_EQ(outcome.result, UndoResult::Undone);
  // Both items count as undone now, since the failed run had completed neither of them.
  EXPECT_EQ(outcome.undone.size(), 2u);
  EXPECT_EQ(prefix_.ReadFile(kFile), std::string(5000, 'o'));
  EXPECT_FALSE(platform::FileExists(other));
}

}  // namespace
}  // namespace tvk
