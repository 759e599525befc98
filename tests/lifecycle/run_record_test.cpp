// The record an installation run leaves: after an installation of each CAD
// program of the sample machine it holds every change the run made, each
// with what the machine held before; a second installation of the same
// name keeps the first before-images; an aborted and a failed run leave
// one too.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lifecycle/record.h"
#include "platform/files/files.h"
#include "platform/files/sha256.h"
#include "platform/prefix/machine.h"
#include "shell/unattended.h"
#include "shell/unattended_play.h"
#include "shell/unattended_signals.h"
#include "shell/unattended_ui.h"
#include "testkit/faults.h"
#include "testkit/temp_prefix.h"
#include "tools/sample/sample.h"

namespace tvk::lifecycle {
namespace {

namespace fs = std::filesystem;
using platform::Before;
using What = RecordedChange::What;

// Reads the file in binary mode, so zero bytes and line ends arrive unchanged. A file that cannot
// be opened gives an empty string, just as an empty file does.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds the raw bytes of a string value for comparing with a before-image: UTF-16 units, low byte
// first, then a two-byte zero terminator. "ab" becomes 61 00 62 00 00 00, and an empty text gives
// the two zero bytes alone.
std::string Utf16Data(std::string_view utf8) {
  std::u16string units;
  for (const QChar c : QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) units += c.unicode();
  std::string out;
  for (const char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out + std::string(2, '\0');
}

// One installation to play. The label becomes part of the test's name and also selects the extra
// AutoCAD 2015 set-up, so changing it changes more than a caption. The name is the one the record
// is read back under.
struct Choice {
  const char* label;
  std::vector<std::string> wizardArgs;
  std::string release;
  std::optional<std::string> dir;
  std::string name;
  friend void PrintTo(const Choice& c, std::ostream* os) { *os << c.label; }
};

constexpr std::string_view kAcad2015Folder = "C:\\Program Files\\Autodesk\\AutoCAD 2015";

// AutoCAD 2015 registered as it registers itself (the sample machine has
// AutoCAD 2024 only).
void RegisterAcad2015() {
  platform::Registry& reg = platform::Machine::Current().registry();
  const std::string release = "Software\\Autodesk\\AutoCAD\\R20.0";
  const std::string product = release + "\\ACAD-E001:415";
  auto machine = reg.OpenOrCreate(platform::RegRoot::LocalMachine, product);
  // A failed ASSERT leaves this function only, before the null key could be used; the test that
  // called it goes on with the failure noted.
  ASSERT_TRUE(machine);
  machine.key->WriteString("Location", kAcad2015Folder);
  machine.key->WriteString("LangAbbrev", "plk");
  auto user = reg.OpenOrCreate(platform::RegRoot::CurrentUser, release);
  ASSERT_TRUE(user);
  // Names the product subkey made above, so the two spellings of ACAD-E001:415 have to stay the
  // same.
  user.key->WriteString("CurVer", "ACAD-E001:415");
  ASSERT_TRUE(platform::CreateDirectoryTree(std::string(kAcad2015Folder)));
  ASSERT_TRUE(platform::WriteFileAtomic(std::string(kAcad2015Folder) + "\\acad.exe", "MZ"));
}

// Installations played as /VERYSILENT plays them, on a fresh sample
// machine from a small sample medium.
class RunRecordTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once for each suite, so the plain tests and the parameterised ones each
  // get a medium of their own, shared by all the installations within that suite.
  static void SetUpTestSuite() {
    medium_ = std::make_unique<tvk::testing::TempDir>();
    tvk::testing::MediumOptions options;
    options.filesPerFolder = 1;
    options.filesPerArchive = 1;
    options.fileBytes = 300;
    tvk::testing::MakeSampleMedium(medium_->path(), options);
  }
  static void TearDownTestSuite() { medium_.reset(); }

  // Plays the wizard up to the point of installing, calls onReady, sets the write observer and
  // only then installs, so neither hook sees what the wizard did on the way. Returns the exit code
  // of whichever step ended the run; the player's reason is kept in reason_.
  int Install(const Choice& choice, const std::function<void(std::string_view)>& observer = {},
              const std::function<void()>& onReady = {}) {
    PlayInput input;
    input.mediumWindows = platform::WindowsPath(medium_->path()).value();
    input.wizardArgs = choice.wizardArgs;
    input.release = choice.release;
    input.dirWindows = choice.dir;
    UnattendedLog log;
    UnattendedUi ui({}, log, err_);
    TfMain main(ui);
    ui.OnSignal([&main] { main.RequestStop(); });
    WizardPlayer player(main, ui, log);
    // The current folder belongs to the whole process, so it is put back after the run; the
    // medium's folder is deleted when the suite ends.
    fs::current_path(medium_->path());
    const auto ready = player.PlayToReady(input);
    // No value means the wizard got as far as ready. EXPECT is used because ASSERT cannot stand in
    // a function that returns a value.
    EXPECT_EQ(ready, std::nullopt) << player.reason();
    if (onReady) onReady();
    if (observer) tvk::testing::Faults(platform::Machine::Current()).SetWriteObserver(observer);
    // A code from PlayToReady means the run ended early; that code is returned and nothing is
    // installed.
    const int code = ready ? *ready : player.Install();
    // Takes away the observer and any write budget it set, so they cannot touch the reading of the
    // record or a later run.
    tvk::testing::Faults(platform::Machine::Current()).Clear();
    fs::current_path(start_);
    reason_ = player.reason();
    return code;
  }

  // A copy of the prefix as it is now, for what it held before a run.
  void KeepBefore() {
    // Call this once the sample machine is complete and before the first installation: whatever is
    // on the prefix now counts as having been there before.
    before_ = std::make_unique<tvk::testing::TempDir>();
    // Links are copied as links, not followed, so the copy keeps the shape of the prefix.
    fs::copy(prefix_->machine().dir(), before_->path() / "p",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Opened as a second machine, so that old registry values can be asked for while the live
    // prefix already holds the new ones.
    beforeMachine_ = platform::Machine::Open(before_->path() / "p");
  }
  // Turns a path in the live prefix into the same path in the copy: drive_c/a.ini under the prefix
  // becomes p/drive_c/a.ini under the copy's folder. It works on the text alone, so the file need
  // not exist on either side.
  fs::path BeforeHost(const std::string& host) const {
    return before_->path() / "p" / fs::path(host).lexically_relative(prefix_->machine().dir());
  }

  // Each change of the record against the copy taken before the run and
  // the machine after it.
  void ExpectBeforeImagesMatch(const InstallationRecord& record) {
    for (const RecordedChange& c : record.changes) {
      SCOPED_TRACE(c.hostPath + c.key + "\\" + c.name);
      switch (c.what) {
        case What::FileWritten: {
          std::error_code ec;
          const fs::path old = BeforeHost(c.hostPath);
          if (fs::is_regular_file(old, ec)) {
            EXPECT_EQ(c.before, Before::Present);
            EXPECT_EQ(c.beforeData, Bytes(old));
          } else {
            EXPECT_EQ(c.before, Before::Absent);
            EXPECT_EQ(c.beforeData, "");
          }
          // Digest and size are checked against the file as it is after the run, so they must
          // describe its last content even if it was written several times.
          const std::string now = Bytes(c.hostPath);
          EXPECT_EQ(c.sha256, platform::Sha256Hex(now));
          EXPECT_EQ(c.size, now.size());
          EXPECT_EQ(platform::HostPath(c.windowsPath).string(), c.hostPath);
          break;
        }
        case What::FolderCreated:
          EXPECT_EQ(c.before, Before::Absent);
          EXPECT_FALSE(fs::exists(BeforeHost(c.hostPath)));
          break;
        case What::KeyCreated:
          EXPECT_EQ(c.before, Before::Absent);
          EXPECT_FALSE(beforeMachine_->registry().KeyExists(c.root, c.key));
          break;
        case What::ValueWritten: {
          const platform::RegOpenResult key = beforeMachine_->registry().OpenReadOnly(c.root, c.key);
          // A missing key and a missing value both end as no type, and either one has to be
          // recorded as absent.
          const std::optional<platform::RegType> type = key ? key.key->ValueType(c.name) : std::nullopt;
          if (!type) {
            EXPECT_EQ(c.before, Before::Absent);
            break;
          }
          EXPECT_EQ(c.before, Before::Present);
          EXPECT_EQ(c.beforeType, *type);
          // Only string values have their old bytes compared; for the other types the check ends
          // with the type.
          if (*type == platform::RegType::Sz) {
            EXPECT_EQ(c.beforeData, Utf16Data(*key.key->ReadString(c.name)));
          }
          break;
        }
        default: break;
      }
    }
  }

  static std::unique_ptr<tvk::testing::TempDir> medium_;
  const fs::path start_ = fs::current_path();
  // Held by pointer so that a test can drop the prefix and make a fresh one between its runs.
  std::unique_ptr<tvk::testing::TempPrefix> prefix_ = std::make_unique<tvk::testing::TempPrefix>();
  std::unique_ptr<tvk::testing::TempDir> before_;
  // Declared after before_, so it is released first, while the folder it was opened on still
  // exists.
  std::shared_ptr<platform::Machine> beforeMachine_;
  std::ostringstream err_;
  std::string reason_;
};

std::unique_ptr<tvk::testing::TempDir> RunRecordTest::medium_;

const Choice kGstar{"GstarCAD2024", {"3"}, "2024", std::nullopt, "Tervo_K V17 GstarCAD 2024 x64"};

class EachCadTest : public RunRecordTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(EachCadTest, TheRecordHoldsEveryChangeWithWhatWasThereBefore) {
  const Choice& c = GetParam();
  tvk::testing::MakeSampleMachine();
  // Done before the copy is taken, so the registration belongs to the earlier state and not to the
  // run's changes.
  if (std::string_view(c.label) == "AutoCAD2015") RegisterAcad2015();
  KeepBefore();
  std::optional<platform::ChangeRecording> recording;
  // The recording starts in onReady, so the journal holds the installation's changes and none from
  // setting up the machine. The optional lets it begin inside the callback and outlive it.
  ASSERT_EQ(Install(c, {}, [&] { recording.emplace(prefix_->machine().journal()); }), kExitInstalled)
      << reason_ << err_.str();
  const std::vector<platform::Change> journal = recording->changes();
  recording.reset();
  const std::optional<InstallationRecord> record = ReadRecord(prefix_->machine(), c.name);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, c.name);
  EXPECT_EQ(record->result, "installed");
  EXPECT_EQ(record->plan.release, c.release);
  // The target is formed by plain joining, so cadFolder has to end with a backslash.
  EXPECT_EQ(record->plan.targetFolder, record->plan.cadFolder + "TervoK V17\\");
  // The record's entries are the run's changes, in the order of their
  // first change; every change that is still there at the end is in it.
  const auto itemOf = [](int kind, const std::string& path, const std::string& name) {
    return std::to_string(kind) + path + "|" + name;
  };
  std::vector<std::string> changed;
  std::vector<std::string> lasting;
  for (const platform::Change& j : journal) {
    using K = platform::ChangeKind;
    if (j.kind == K::LogRecord) continue;
    const std::string item = itemOf(static_cast<int>(j.kind), j.path, j.name);
    // Keeps the first occurrence only: writes to A, B and A again give A, B.
    if (std::find(changed.begin(), changed.end(), item) == changed.end()) changed.push_back(item);
    // Files, folders and keys count as lasting only if they still exist now; a written value
    // counts without being looked up. Removals, moves and deleted values never count.
    const bool there = (j.kind == K::FileWritten && fs::is_regular_file(j.path)) ||
                       (j.kind == K::FolderCreated && fs::is_directory(j.path)) ||
                       (j.kind == K::KeyCreated && prefix_->machine().registry().KeyExists(j.root, j.path)) ||
                       j.kind == K::ValueWritten;
    if (there && std::find(lasting.begin(), lasting.end(), item) == lasting.end()) lasting.push_back(item);
  }
  std::vector<std::string> recorded;
  for (const RecordedChange& r : record->changes) {
    using K = platform::ChangeKind;
    const K kind = r.what == What::FileWritten     ? K::FileWritten
                   : r.what == What::FolderCreated ? K::FolderCreated
                   : r.what == What::Removed       ? K::Removed
                   : r.what == What::Moved         ? K::Moved
                   : r.what == What::KeyCreated    ? K::KeyCreated
                   : r.what == What::ValueWritten  ? K::ValueWritten
                                                   : K::ValueDeleted;
    const bool registry = r.what == What::KeyCreated || r.what == What::ValueWritten || r.what == What::ValueDeleted;
    recorded.push_back(itemOf(static_cast<int>(kind), registry ? r.key : r.hostPath, r.name));
  }
  // Checks that the record is a subsequence of the changes by searching on from the last match.
  // With changes A, B, C, a record of A, C passes, while C, A or A, A fails.
  std::size_t at = 0;
  for (const std::string& item : recorded) {
    const auto found = std::find(changed.begin() + static_cast<std::ptrdiff_t>(at), changed.end(), item);
    ASSERT_NE(found, changed.end()) << item;
    at = static_cast<std::size_t>(found - changed.begin()) + 1;
  }
  // The other direction: something made and gone again during the run may be left out of the
  // record, but nothing that lasted may be.
  for (const std::string& item : lasting) {
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), item), recorded.end()) << item;
  }
  EXPECT_GT(recorded.size(), 40u);
  ExpectBeforeImagesMatch(*record);
}

// The label is used as the test name's suffix, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Sample, EachCadTest,
    ::testing::Values(kGstar, Choice{"AutoCAD2024", {"0"}, "2024", std::nullopt, "Tervo_K V17 AutoCAD 2024"},
                      Choice{"BricscadV24", {"2"}, "V24", std::nullopt, "Tervo_K V17 Bricscad V24"},
                      Choice{"AutoCADLT2015", {"1"}, "2015", std::string(tvk::testing::kSampleLtFolder) + "\\",
                             "Tervo_K V17 AutoCAD LT 2015"},
                      Choice{"AutoCAD2015", {"0"}, "2015", std::nullopt, "Tervo_K V17 AutoCAD 2015"}),
    [](const auto& info) { return std::string(info.param.label); });

// The second installation finds the first one's files and values; its
// record still gives what the machine held before the first.
TEST_F(RunRecordTest, ASecondInstallationKeepsTheFirstBeforeImages) {
  tvk::testing::MakeSampleMachine();
  // The copy is taken once, before the first run, and the second record is checked against it too.
  KeepBefore();
  ASSERT_EQ(Install(kGstar), kExitInstalled) << reason_;
  const InstallationRecord first = *ReadRecord(prefix_->machine(), kGstar.name);
  ASSERT_EQ(Install(kGstar), kExitInstalled) << reason_;
  const InstallationRecord second = *ReadRecord(prefix_->machine(), kGstar.name);
  ExpectBeforeImagesMatch(second);
  // The product record's owner value existed after the first run: the
  // second record still says it was absent before.
  std::size_t absentValues = 0;
  // Each comparison adds 1 or 0, which counts the written values recorded as absent before.
  for (const RecordedChange& c : second.changes) absentValues += c.what == What::ValueWritten && c.before == Before::Absent;
  std::size_t firstAbsent = 0;
  for (const RecordedChange& c : first.changes) firstAbsent += c.what == What::ValueWritten && c.before == Before::Absent;
  EXPECT_EQ(absentValues, firstAbsent);
  EXPECT_GT(absentValues, 5u);
}

TEST_F(RunRecordTest, AnAbortedAndAFailedRunLeaveARecord) {
  struct Row {
    const char* label;
    std::function<void(std::string_view, std::size_t)> fault;  // at each write, its number
    int exitCode;
    const char* result;
  };
  const std::vector<Row> rows = {
      {"aborted during the required files",
       [](std::string_view, std::size_t index) {
         if (index == 3) std::raise(SIGTERM);
       },
       kExitAborted, "aborted"},
      {"full disk at the copy",
       [](std::string_view path, std::size_t) {
         // Uninstall.dat is passed over, so the budget is first set at the write of another .dat
         // file.
         if (path.ends_with(".dat") && !path.ends_with("Uninstall.dat")) {
           tvk::testing::Faults(platform::Machine::Current()).SetWriteBudget(10);
         }
       },
       kExitFailed, "failed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Destroys the old prefix first; assignment alone would build the new one while the old still
    // lived.
    prefix_.reset();
    prefix_ = std::make_unique<tvk::testing::TempPrefix>();
    tvk::testing::MakeSampleMachine();
    KeepBefore();
    InstallAbortSignalHandlers();
    std::size_t index = 0;
    const int code = Install(kGstar, [&](std::string_view path) { row.fault(path, index++); });
    // Clears the signal raised in this row so that the next one does not start out aborted.
    ClearAbortSignal();
    EXPECT_EQ(code, row.exitCode) << reason_;
    const std::optional<InstallationRecord> record = ReadRecord(prefix_->machine(), kGstar.name);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->result, row.result);
    EXPECT_EQ(record->message, "Błąd podczas kopiowania plików. Instalacja zostanie przerwana!");
    EXPECT_FALSE(record->changes.empty());
    ExpectBeforeImagesMatch(*record);
  }
  // Puts back the default handling for whatever runs later in this process.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

}  // namespace
}  // namespace tvk::lifecycle
