// The installed files checked against the record: many files at once, each
// found whole, missing or changed, and the differences named in the order
// of the record whatever order the files were read in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lifecycle/record.h"
#include "lifecycle/verify.h"
#include "platform/files/sha256.h"
#include "platform/prefix/machine.h"
#include "testkit/temp_prefix.h"

namespace tvk::lifecycle {
namespace {

namespace fs = std::filesystem;
using What = RecordedChange::What;

// What happens to an installed file after the installation.
enum class After { Kept, Deleted, SameSizeEdit, Grown, MadeAFolder, NoDigestKept, NoDigestDeleted };

struct FileCase {
  After after;
  const char* reason;  // the difference's reason; empty: none
};

class VerifyFilesTest : public ::testing::Test {
 protected:
  platform::Machine& machine() { return prefix_.machine(); }

  // A file installed with `bytes`, as the record notes it.
  RecordedChange Installed(int n, const std::string& bytes, bool digest = true) {
    const std::string windows = "C:\\Program Files\\TervoK V17\\plik" + std::to_string(n) + ".dat";
    const fs::path host = prefix_.Host(windows);
    fs::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << bytes;
    RecordedChange c;
    c.what = What::FileWritten;
    c.hostPath = host.string();
    c.windowsPath = windows;
    if (digest) {
      c.sha256 = platform::Sha256Hex(bytes);
      c.size = bytes.size();
    }
    return c;
  }

  testing::TempPrefix prefix_;
};

TEST_F(VerifyFilesTest, EachFileIsFoundWholeMissingOrChangedInTheRecordsOrder) {
  const std::vector<FileCase> cases = {
      {After::Kept, ""},
      {After::Deleted, "missing"},
      {After::SameSizeEdit, "changed"},
      {After::Grown, "changed"},
      {After::MadeAFolder, "missing"},
      {After::NoDigestKept, ""},
      {After::NoDigestDeleted, "missing"},
  };
  // Each case several times over, among whole files, with files of several
  // sizes (empty, small, over the 1 MiB of one read), so that the threads
  // that read them finish out of order.
  InstallationRecord record;
  record.name = "Tervo_K V17 GstarCAD 2024 x64";
  std::vector<Difference> expected;
  int n = 0;
  for (int round = 0; round < 6; ++round) {
    for (const FileCase& fc : cases) {
      for (int whole = 0; whole < 3; ++whole) record.changes.push_back(Installed(n++, std::string(whole * 700, 'w')));
      const std::size_t size = round % 3 == 0 ? 0 : round % 3 == 1 ? 5000 : (1u << 20) + 3;
      const bool digest = fc.after != After::NoDigestKept && fc.after != After::NoDigestDeleted;
      std::string bytes(size, 'b');
      if (!bytes.empty()) bytes.front() = static_cast<char>('0' + n % 10);
      RecordedChange c = Installed(n++, bytes, digest);
      switch (fc.after) {
        case After::Kept:
        case After::NoDigestKept: break;
        case After::Deleted:
        case After::NoDigestDeleted: fs::remove(c.hostPath); break;
        case After::SameSizeEdit: {
          if (bytes.empty()) break;  // no byte to change: left whole
          bytes.back() ^= 1;
          std::ofstream(c.hostPath, std::ios::binary) << bytes;
          break;
        }
        case After::Grown: std::ofstream(c.hostPath, std::ios::binary | std::ios::app) << "+"; break;
        case After::MadeAFolder:
          fs::remove(c.hostPath);
          fs::create_directory(c.hostPath);
          break;
      }
      const bool unchanged = fc.after == After::SameSizeEdit && bytes.empty();
      if (*fc.reason != '\0' && !unchanged) expected.push_back({"file", c.windowsPath, fc.reason});
      record.changes.push_back(std::move(c));
    }
  }
  // A shortcut is named as one.
  RecordedChange link = Installed(n++, "L");
  link.hostPath += ".lnk";
  link.windowsPath += ".lnk";
  record.changes.push_back(link);
  expected.push_back({"shortcut", link.windowsPath, "missing"});

  EXPECT_EQ(CompareWithRecord(machine(), record), expected);
}

// One thread per idle core, at least one, at most four: a busy machine
// gets no more than it has room for.
TEST(CheckThreadsTest, OnePerIdleCoreAtLeastOneAtMostFour) {
  struct Row {
    unsigned cores, runnable, threads;
  };
  const std::vector<Row> rows = {
      {2, 1, 2}, {2, 2, 1}, {2, 5, 1}, {8, 1, 4}, {8, 6, 3}, {1, 1, 1}, {0, 1, 1}, {4, 0, 4},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CheckThreads(row.cores, row.runnable), row.threads) << row.cores << " cores, " << row.runnable << " runnable";
  }
}

}  // namespace
}  // namespace tvk::lifecycle
