// The per-user folder with its "tvk.ini", the shared data folder and the
// common-files folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/files.h"
#include "registration/registration.h"
#include "support/helpers.h"
#include "support/product.h"
#include "testkit/faults.h"
#include "testkit/run_fixture.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;

// The literal is split because a hex escape takes in every hex digit that follows: without the
// break, the "c" of "czenie" would become part of \x84.
const std::string kWillEnd = "Nast\xc4\x85pi zako\xc5\x84" "czenie pracy instalatora.";

// Builds the whole expected message, with lone carriage returns between its lines and the folder
// in quotes. The break before "d" ends the hex escape, as in kWillEnd.
std::string FolderError(std::string_view folder) {
  return "B\xc5\x82\xc4\x85" "d utworzenia folderu: \r\"" + std::string(folder) + "\"\r" + kWillEnd;
}

// Starts each test with a fresh plan and empty folders, so a folder that PrepareUserFolders did
// not reach can be recognised by its empty string.
class UserFoldersTest : public RunContextTest {
 protected:
  UserFoldersTest() {
    // The release decides the name of the path setting: kGstarCAD with 12 is written as Path_3_12,
    // and kAutoCAD with 21 as Path_0_21.
    plan.release = ReleaseOf(kGstarCAD, 12);
    plan.cadFolder = "C:\\Program Files\\Gstarsoft\\GstarCAD 2022\\";
    plan.cadLocale = "enu";
  }
  std::string UserFolder() const { return JoinPath(ResolveFolder("AppData"), "Velmark\\TervoK"); }
  std::string Ini() const { return prefix.ReadFile(UserFolder() + "\\tvk.ini"); }
  RunFolders folders;
};

TEST_F(UserFoldersTest, CreatesTheThreeFoldersAndWritesTheUserSettings) {
  ASSERT_TRUE(PrepareUserFolders(ctx, plan, folders));
  EXPECT_EQ(folders.user, UserFolder());
  EXPECT_EQ(folders.data, JoinPath(CommonAppDataFolder(), "Velmark\\TervoK"));
  EXPECT_EQ(folders.common, JoinPath(CommonProgramFilesFolder(), "Velmark\\TervoK"));
  // The checks above build their expectation with folder helpers; these literals also pin what the
  // helpers return in the test prefix.
  EXPECT_EQ(folders.data, "C:\\ProgramData\\Velmark\\TervoK");
  EXPECT_EQ(folders.common, "C:\\Program Files\\Common Files\\Velmark\\TervoK");
  for (const std::string* f : {&folders.user, &folders.data, &folders.common})
    EXPECT_TRUE(platform::DirectoryExists(*f)) << *f;
  // With no settings file to start from, the section is created with its three values in this
  // order. The CAD folder keeps its closing backslash.
  EXPECT_EQ(Ini(), "[Tervo_K]\r\nPath_3_12=C:\\Program Files\\Gstarsoft\\GstarCAD 2022\\\r\n"
                   "AcadLocale=enu\r\nVersion=17.25.04.2\r\n");
  EXPECT_TRUE(ui.messages.empty());
}

// Values already present are replaced where they stand (AcadLocale, Version), while a new one goes
// to the end of its section, before the blank line that precedes [Other]. Comments, foreign values
// and other sections stay as they were.
TEST_F(UserFoldersTest, ASecondInstallationAddsItsPathAndKeepsEverythingElse) {
  prefix.WriteFile(UserFolder() + "\\tvk.ini",
                   "; own notes\r\n[Tervo_K]\r\nPath_3_12=C:\\G2022\\\r\nAcadLocale=plk\r\nOwn=1\r\n"
                   "Version=17.24.10.1\r\n\r\n[Other]\r\nx=y\r\n");
  plan.release = ReleaseOf(kAutoCAD, 21);
  plan.cadFolder = "C:\\Program Files\\Autodesk\\AutoCAD 2024\\";
  plan.cadLocale = "deu";
  ASSERT_TRUE(PrepareUserFolders(ctx, plan, folders));
  // The repeated run must also leave one Path_0_21 line, not two.
  ASSERT_TRUE(PrepareUserFolders(ctx, plan, folders));  // nothing to create the second time
  EXPECT_EQ(Ini(), "; own notes\r\n[Tervo_K]\r\nPath_3_12=C:\\G2022\\\r\nAcadLocale=deu\r\nOwn=1\r\n"
                   "Version=17.25.04.2\r\nPath_0_21=C:\\Program Files\\Autodesk\\AutoCAD 2024\\\r\n\r\n"
                   "[Other]\r\nx=y\r\n");
  EXPECT_TRUE(ui.messages.empty());
}

// The user folder comes first and succeeds. The shared folder is then made level by level, so the
// message names "Velmark", the first level that fails, and the common folder is not attempted.
TEST_F(UserFoldersTest, AReadOnlyParentOfTheSharedDataFolderStopsAtItsFirstFolder) {
  tvk::testing::Faults(prefix.machine()).SetFolderReadOnly("C:\\ProgramData");
  EXPECT_FALSE(PrepareUserFolders(ctx, plan, folders));
  EXPECT_EQ(ui.texts(), std::vector<std::string>{FolderError("C:\\ProgramData\\Velmark")});
  EXPECT_EQ(ui.messages[0].type, MsgType::Error);
  // On failure the field holds the level that could not be created, not the full path, so its
  // content is no sign of success.
  EXPECT_EQ(folders.data, "C:\\ProgramData\\Velmark");
  EXPECT_EQ(folders.common, "");
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\Program Files\\Common Files\\Velmark")));
}

// The user folder is the first step, so its failure leaves the shared folder's field empty.
TEST_F(UserFoldersTest, AUserFolderThatCannotBeCreatedEndsBeforeTheSettings) {
  const std::string appData = ResolveFolder("AppData");
  tvk::testing::Faults(prefix.machine()).SetFolderReadOnly(appData);
  EXPECT_FALSE(PrepareUserFolders(ctx, plan, folders));
  EXPECT_EQ(ui.texts(), std::vector<std::string>{FolderError(appData + "\\Velmark")});
  EXPECT_EQ(folders.data, "");
}

// An existing folder counts as success. A missing parent is an error and is not created on the
// way, so a deeper path has to be built by one call for each level.
TEST_F(UserFoldersTest, EnsureFolderCreatesOneLevelOnly) {
  EXPECT_TRUE(EnsureFolder(ctx, "C:\\users"));
  EXPECT_TRUE(EnsureFolder(ctx, "C:\\one"));
  EXPECT_TRUE(platform::DirectoryExists("C:\\one"));
  // Checked before the failing call, which adds a message of its own.
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FALSE(EnsureFolder(ctx, "C:\\missing\\two"));
  EXPECT_EQ(ui.texts(), std::vector<std::string>{FolderError("C:\\missing\\two")});
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\missing")));
}

}  // namespace
}  // namespace tvk::testing
