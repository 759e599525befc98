// The startup loader files compared byte for byte with fixtures written
// from the format tables (code page 1250 of the test machine, CR LF).
#include <functional>
#include <string>

#include "cad/cad.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "cad_fixture.h"
#include "testkit/faults.h"

namespace tvk::testing {
namespace {

class LoaderTest : public CadTest {
 protected:
  LoaderTest() { prefix.WriteFile(std::string(kProductDir) + "TvkV17.exe", "MZ"); }
};

struct LoaderCase {
  const char* what;
  std::function<void(Session&)> write;
  int bricsTag;
  const char* fileName;
  const char* fixture;
};

const LoaderCase kLoaderCases[] = {
    {"AutoCAD", WriteAcadLoader, -1, "acaddoc.lsp", "acaddoc.lsp"},
    {"BricsCAD V13", WriteBricsLoader, 4, "on_doc_load.lsp", "on_doc_load_v18.lsp"},
    {"BricsCAD V18", WriteBricsLoader, 9, "on_doc_load.lsp", "on_doc_load_v18.lsp"},
    {"BricsCAD V19", WriteBricsLoader, 10, "on_doc_load.lsp", "on_doc_load_v19.lsp"},
    {"BricsCAD V25", WriteBricsLoader, 16, "on_doc_load.lsp", "on_doc_load_v19.lsp"},
    {"GstarCAD", WriteGstarLoader, -1, "gcad.lsp", "gcad.lsp"},
};

TEST_F(LoaderTest, FilesMatchTheFixturesByteForByte) {
  for (const LoaderCase& c : kLoaderCases) {
    s.st.plan.release = ReleaseOf(kBricsCAD, c.bricsTag);
    c.write(s);
    EXPECT_EQ(prefix.ReadFile(std::string(kProductDir) + c.fileName), CadFixture(c.fixture))
        << c.what;
  }
}

TEST_F(LoaderTest, SecondRunReplacesUserLines) {
  for (const LoaderCase& c : kLoaderCases) {
    s.st.plan.release = ReleaseOf(kBricsCAD, c.bricsTag);
    const std::string path = std::string(kProductDir) + c.fileName;
    prefix.WriteFile(path, CadFixture(c.fixture) + "(load \"user\")\r\n(princ)\r\n");
    c.write(s);
    EXPECT_EQ(prefix.ReadFile(path), CadFixture(c.fixture)) << c.what;
  }
}

TEST_F(LoaderTest, WriteFailureIsRaisedAndLeavesTheOldFile) {
  const std::string path = std::string(kProductDir) + "gcad.lsp";
  prefix.WriteFile(path, "old\r\n");
  tvk::testing::Faults(prefix.machine()).SetFolderReadOnly(kProductDir);
  EXPECT_THROW(WriteGstarLoader(s), platform::IoError);
  tvk::testing::Faults(prefix.machine()).SetFolderReadOnly(kProductDir, false);
  EXPECT_EQ(prefix.ReadFile(path), "old\r\n");

  ASSERT_TRUE(platform::SetFileAttributes(path, platform::kAttrReadOnly));
  try {
    WriteGstarLoader(s);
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
  s.st.plan.release = ReleaseOf(kBricsCAD, 10);
  tvk::testing::Faults(prefix.machine()).SetWriteBudget(100);
  EXPECT_THROW(WriteBricsLoader(s), platform::IoError);
  tvk::testing::Faults(prefix.machine()).SetWriteBudget(std::nullopt);
  EXPECT_EQ(prefix.ReadFile(path), "old\r\n");
}

TEST_F(LoaderTest, MissingProductFolderIsRaised) {
  s.st.sProductDir = "C:\\Nowhere\\TervoK V17\\";
  EXPECT_THROW(WriteAcadLoader(s), platform::IoError);
  EXPECT_FALSE(platform::PathExists("C:\\Nowhere"));
}

}  // namespace
}  // namespace tvk::testing
