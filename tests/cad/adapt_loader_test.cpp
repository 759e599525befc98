// Adapting the version 16 loader: the block goes in front of the first
// marker, everything else keeps its bytes.
#include <string>

#include "cad/cad.h"
#include "platform/files/files.h"
#include "cad_fixture.h"
#include "support/product.h"

namespace tvk::testing {
namespace {

// The folder that follows from the fixture's target folder when its V17 becomes V16. It ends in a
// backslash so that the tests can append a bare loader name.
constexpr const char* kV16 = "C:\\CAD\\TervoK V16\\";

class AdaptTest : public CadTest {
 protected:
  AdaptTest() {
    // Written without a closing backslash. Some tests replace it, and
    // PreviousFolderFromTheTargetFolder also covers a target that has one.
    plan.targetFolder = "C:\\CAD\\TervoK V17";
    block = CadFixture("adapt_block.txt");
  }
  std::string block;  // twenty lines and the lone CR
};

// One loader before the run and where the block has to land. The expected file is put together
// from these parts, so no adapted copy is stored.
struct AdaptCase {
  const char* what;
  int environment;
  int tag;
  const char* fileName;
  std::string before;
  std::string blockAt;  // the text before the block; "-" when unchanged
  const char* indent;   // after the block
};

TEST_F(AdaptTest, InsertsTheBlockBeforeTheFirstMarker) {
  // Bytes 0xB9 0xE6 (code page 1250 letters) and a second marker must stay.
  const std::string acad =
      ";; \xB9\xE6\r\n(progn (cond ((findfile \"TvkV16.vlx\")\r\n"
      "              (tvk_init)\r\n             )))\r\n(tvk_init)\r\n";
  // For V18 the block goes in front of the whole command call, so its marker is longer than the
  // bare (tvk_init) of V19. The same text is used again with the V19 tag, where the match starts
  // inside the quotes.
  const std::string brics18 = "(load \"_brcad\")\r\n(command \"(tvk_init)\")\r\n\r\n;;; x\r\n";
  const std::string brics19 = "(load \"_brcad\")\r\n(tvk_init)\r\n";
  const AdaptCase cases[] = {
      {"AutoCAD, fourteen spaces before the call", kAutoCAD, 21, "acaddoc.lsp", acad,
       ";; \xB9\xE6\r\n(progn (cond ((findfile \"TvkV16.vlx\")\r\n              ", "         "},
      {"BricsCAD V18 marker", kBricsCAD, 9, "on_doc_load.lsp", brics18, "(load \"_brcad\")\r\n", ""},
      {"BricsCAD V19 marker", kBricsCAD, 10, "on_doc_load.lsp", brics19, "(load \"_brcad\")\r\n", ""},
      {"BricsCAD V19 marker inside a V18 call", kBricsCAD, 10, "on_doc_load.lsp", brics18,
       "(load \"_brcad\")\r\n(command \"", ""},
      {"GstarCAD", kGstarCAD, 14, "gcad.lsp", brics19, "(load \"_brcad\")\r\n", ""},
      {"no marker: rewritten unchanged", kGstarCAD, 14, "gcad.lsp", "(load \"x\")\r\n", "-", ""},
  };
  for (const AdaptCase& c : cases) {
    const std::string path = std::string(kV16) + c.fileName;
    prefix.WriteFile(path, c.before);
    plan.release = ReleaseOf(c.environment, c.tag);
    AdaptPreviousLoader(ui, plan);
    std::string expected = c.before;
    // Only the length of blockAt counts: it is the offset of the marker. For the V19 case it is
    // 17, the 15 characters of the load call plus CR LF, and block and indent go in there.
    if (c.blockAt != "-") expected.insert(c.blockAt.size(), block + c.indent);
    EXPECT_EQ(prefix.ReadFile(path), expected) << c.what;
    EXPECT_TRUE(ui.messages.empty()) << c.what;
  }
}

TEST_F(AdaptTest, BlockSizes) {
  // Guards the fixture itself: an editor that changed its line ends or dropped the lone CR would
  // alter this count.
  EXPECT_EQ(block.size(), 901u);
  const std::string path = std::string(kV16) + "acaddoc.lsp";
  prefix.WriteFile(path, "(tvk_init)");
  plan.release = ReleaseOf(kAutoCAD, 21);
  AdaptPreviousLoader(ui, plan);
  // 901 bytes of block and the nine spaces AutoCAD gets after it make 910; the marker that was the
  // whole file adds 10.
  EXPECT_EQ(prefix.ReadFile(path).size(), 910u + 10u);
}

TEST_F(AdaptTest, AdaptedFileIsLeftUntouched) {
  const std::string path = std::string(kV16) + "gcad.lsp";
  plan.release = ReleaseOf(kGstarCAD, 14);
  prefix.WriteFile(path, "(tvk_init)\r\n");
  AdaptPreviousLoader(ui, plan);
  const std::string adapted = prefix.ReadFile(path);
  // Stops the test here if the first run did not adapt the file, since the second run would then
  // prove nothing.
  ASSERT_EQ(adapted, block + "(tvk_init)\r\n");
  // A second run must not even try to write: a read-only file gives no message.
  ASSERT_TRUE(platform::SetFileAttributes(path, platform::kAttrReadOnly));
  AdaptPreviousLoader(ui, plan);
  EXPECT_EQ(prefix.ReadFile(path), adapted);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(AdaptTest, PreviousFolderFromTheTargetFolder) {
  const struct {
    const char* target;
    const char* previousFile;
  } cases[] = {
      {"C:\\CAD\\TervoK", "C:\\CAD\\TervoK\\gcad.lsp"},  // no V17: the folder itself
      {"C:\\V17\\TervoK V17\\", "C:\\V16\\TervoK V17\\gcad.lsp"},  // only the first V17
      {"C:\\CAD\\TervoK v17", "C:\\CAD\\TervoK v17\\gcad.lsp"},  // letter case must match
  };
  plan.release = ReleaseOf(kGstarCAD, 14);
  for (const auto& c : cases) {
    // Each target leads to a different file, so no case meets a loader that an earlier one has
    // already adapted.
    prefix.WriteFile(c.previousFile, "(tvk_init)\r\n");
    plan.targetFolder = c.target;
    AdaptPreviousLoader(ui, plan);
    EXPECT_EQ(prefix.ReadFile(c.previousFile), block + "(tvk_init)\r\n") << c.target;
  }
}

TEST_F(AdaptTest, NothingHappensWithoutFolderFileOrLoaderEnvironment) {
  plan.release = ReleaseOf(kGstarCAD, 14);
  AdaptPreviousLoader(ui, plan);  // no V16 folder
  plan.targetFolder = "";
  AdaptPreviousLoader(ui, plan);  // no target folder at all
  plan.targetFolder = "C:\\CAD\\TervoK V17";
  // Looking for the previous version must not create its folder.
  EXPECT_FALSE(platform::PathExists(kV16));
  prefix.WriteFile(std::string(kV16) + "acaddoc.lsp", "(tvk_init)\r\n");
  AdaptPreviousLoader(ui, plan);  // the folder holds no GstarCAD loader
  EXPECT_FALSE(platform::PathExists(std::string(kV16) + "gcad.lsp"));
  // These two environments have no loader to adapt. The acaddoc.lsp written above holds a marker,
  // so a wrong choice of file would show up in the comparison below.
  for (const auto& [environment, tag] : {std::pair{kAutoCADLT, 10}, std::pair{kZwCAD, 0}}) {
    plan.release = ReleaseOf(environment, tag);
    AdaptPreviousLoader(ui, plan);
  }
  EXPECT_EQ(prefix.ReadFile(std::string(kV16) + "acaddoc.lsp"), "(tvk_init)\r\n");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(AdaptTest, WriteFailureShowsTheMessageAndKeepsTheFile) {
  const std::string path = std::string(kV16) + "on_doc_load.lsp";
  prefix.WriteFile(path, "(tvk_init)\r\n");
  // The file can still be read and its marker found; only writing it back fails.
  ASSERT_TRUE(platform::SetFileAttributes(path, platform::kAttrReadOnly));
  plan.release = ReleaseOf(kBricsCAD, 12);
  // The failure ends in a message and not in an exception, unlike the loader writers, which raise
  // IoError. The run can therefore go on after it.
  AdaptPreviousLoader(ui, plan);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].type, MsgType::Plain);
  // The message breaks its line with a lone CR and names the full path of the loader.
  EXPECT_EQ(ui.messages[0].text,
            "Wystąpił problem z adaptacją poprzedniej wersji,\r"
            "plik [C:\\CAD\\TervoK V16\\on_doc_load.lsp]!");
  EXPECT_EQ(prefix.ReadFile(path), "(tvk_init)\r\n");
}

}  // namespace
}  // namespace tvk::testing
