// The startup loader files compared byte for byte with fixtures written
// from the format tables (code page 1250 of the test machine, CR LF).
#include <functional>
#include <string>

#include "cad/cad.h"
#include "support/product.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "cad_fixture.h"
#include "testkit/faults.h"

namespace tvk::testing {
namespace {

class LoaderTest : public CadTest {
 protected:
  // Writing the program file also puts the product folder in place. The loader writers do not
  // create it, as MissingProductFolderIsRaised shows.
  LoaderTest() { prefix.WriteFile(std::string(kProductDir) + "TvkV17.exe", "MZ"); }
};

struct LoaderCase {
  const char* what;
  std::function<void(std::string_view productFolder, const Release& release)> write;
  // The BricsCAD tag is the version less 9, so V13 is 4 and V25 is 16. The other programs carry
  // -1, which their writers never see.
  int bricsTag;
  const char* fileName;
  const char* fixture;
};

// Acad and Gstar drop the release, so that all three writers fit the one signature in LoaderCase.
void Acad(std::string_view folder, const Release&) { WriteAcadLoader(folder); }
void Gstar(std::string_view folder, const Release&) { WriteGstarLoader(folder); }

// The BricsCAD rows stand on both sides of the change of format: tag 9 (V18) still gets the old
// text, tag 10 (V19) the new one.
const LoaderCase kLoaderCases[] = {
    {"AutoCAD", Acad, -1, "acaddoc.lsp", "acaddoc.lsp"},
    {"BricsCAD V13", WriteBricsLoader, 4, "on_doc_load.lsp", "on_doc_load_v18.lsp"},
    {"BricsCAD V18", WriteBricsLoader, 9, "on_doc_load.lsp", "on_doc_load_v18.lsp"},
    {"BricsCAD V19", WriteBricsLoader, 10, "on_doc_load.lsp", "on_doc_load_v19.lsp"},
    {"BricsCAD V25", WriteBricsLoader, 16, "on_doc_load.lsp", "on_doc_load_v19.lsp"},
    {"GstarCAD", Gstar, -1, "gcad.lsp", "gcad.lsp"},
};

TEST_F(LoaderTest, FilesMatchTheFixturesByteForByte) {
  for (const LoaderCase& c : kLoaderCases) {
    c.write(kProductDir, ReleaseOf(kBricsCAD, c.bricsTag));
    EXPECT_EQ(prefix.ReadFile(std::string(kProductDir) + c.fileName), CadFixture(c.fixture))
        << c.what;
  }
}

TEST_F(LoaderTest, SecondRunReplacesUserLines) {
  for (const LoaderCase& c : kLoaderCases) {
    const std::string path = std::string(kProductDir) + c.fileName;
    // Starts from a correct loader with two lines added, so the test fails if the writer appends,
    // merges or skips a file that already holds its text.
    prefix.WriteFile(path, CadFixture(c.fixture) + "(load \"user\")\r\n(princ)\r\n");
    c.write(kProductDir, ReleaseOf(kBricsCAD, c.bricsTag));
    EXPECT_EQ(prefix.ReadFile(path), CadFixture(c.fixture)) << c.what;
  }
}

TEST_F(LoaderTest, WriteFailureIsRaisedAndLeavesTheOldFile) {
  const std::string path = std::string(kProductDir) + "gcad.lsp";
  prefix.WriteFile(path, "old\r\n");
  tvk::testing::Faults(prefix.machine()).SetFolderReadOnly(kProductDir);
  EXPECT_THROW(WriteGstarLoader(kProductDir), platform::IoError);
  // Lifted before the second half; otherwise the folder could cause the next failure instead of
  // the file's own attribute.
  tvk::testing::Faults(prefix.machine()).SetFolderReadOnly(kProductDir, false);
  EXPECT_EQ(prefix.ReadFile(path), "old\r\n");

  ASSERT_TRUE(platform::SetFileAttributes(path, platform::kAttrReadOnly));
  // Caught by hand because the error's code and the path in its text are checked, which
  // EXPECT_THROW alone cannot do.
  try {
    WriteGstarLoader(kProductDir);
    ADD_FAILURE() << "no error for a read-only loader";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.code(), platform::kErrorAccessDenied);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(prefix.ReadFile(path), "old\r\n");
}

TEST_F(LoaderTest, DiskFullLeavesNoHalfWrittenFile) {
  const std::string path = std::string(kProductDir) + "on_doc_load.lsp";
  prefix.WriteFile(path, "old\r\n");
  // The budget of 100 bytes runs out while the loader is being written. The old text must survive
  // that, so the new one may not overwrite it piece by piece.
  tvk::testing::Faults(prefix.machine()).SetWriteBudget(100);
  EXPECT_THROW(WriteBricsLoader(kProductDir, ReleaseOf(kBricsCAD, 10)), platform::IoError);
  tvk::testing::Faults(prefix.machine()).SetWriteBudget(std::nullopt);
  EXPECT_EQ(prefix.ReadFile(path), "old\r\n");
}

TEST_F(LoaderTest, MissingProductFolderIsRaised) {
  EXPECT_THROW(WriteAcadLoader("C:\\Nowhere\\TervoK V17\\"), platform::IoError);
  // A failed write must not leave a newly made parent folder behind either.
  EXPECT_FALSE(platform::PathExists("C:\\Nowhere"));
}

}  // namespace
}  // namespace tvk::testing
