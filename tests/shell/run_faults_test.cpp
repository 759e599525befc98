// A whole installation run under faults met at a chosen step: a disk that
// fills up at the copy, the archive, "Uninstall.dat", the loader or
// "tvk.ini", a shortcut that cannot be saved, and SIGTERM arriving at
// every step of the run. The steps are found through the fault model's
// write observer, so each fault lands exactly where the test says, without
// timing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "shell/unattended.h"
#include "shell/unattended_play.h"
#include "shell/unattended_signals.h"
#include "shell/unattended_ui.h"
#include "testkit/temp_prefix.h"
#include "testkit/uninstall_records.h"
#include "tools/sample/sample.h"
#include "testkit/faults.h"

namespace tvk {
namespace {

namespace fs = std::filesystem;

const std::string kProduct = std::string(testing::kSampleGstarFolder) + "\\TervoK V17\\";
constexpr std::string_view kDiskFull = "Na dysku jest za mało miejsca.";

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The records of the product folder's "Uninstall.dat" (kind, path); fails
// the test when the file does not hold whole records.
std::vector<UninstallRecord> WholeRecords() {
  const auto bytes = platform::ReadFileBytes(kProduct + "Uninstall.dat");
  if (!bytes) return {};
  EXPECT_EQ(bytes->size() % kUninstallRecordSize, 0u) << "a torn record";
  return DecodeUninstallLog(*bytes);
}

// One GstarCAD 2024 installation on a fresh sample machine from a small
// sample medium, played as /VERYSILENT plays it.
class RunFaultsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    medium_ = std::make_unique<testing::TempDir>();
    testing::MediumOptions options;
    options.filesPerFolder = 1;
    options.filesPerArchive = 1;
    options.fileBytes = 300;
    testing::MakeSampleMedium(medium_->path(), options);
  }
  static void TearDownTestSuite() { medium_.reset(); }

  // Runs the installation; `observer` sees every file write of the run,
  // `beforeRun` (optional) runs on the ready page.
  int Install(const std::function<void(std::string_view)>& observer,
              const std::function<void()>& beforeRun = {}) {
    return Play([] {}, observer, true, beforeRun);
  }

  // Plays the wizard and, when it gets ready, the installation; `prepare`
  // runs on the sample machine before the wizard starts (and so before its
  // write-access probe), `beforeRun` (optional) on the ready page,
  // `observer` sees every file write of the run.
  int Play(const std::function<void()>& prepare, const std::function<void(std::string_view)>& observer,
           bool expectReady, const std::function<void()>& beforeRun = {}) {
    testing::MakeSampleMachine();
    prepare();
    PlayInput input;
    input.mediumWindows = platform::WindowsPath(medium_->path()).value();
    input.wizardArgs = {"3"};
    input.release = "2024";
    UnattendedUi ui({}, log_, err_);
    TfMain main(ui);
    ui.OnSignal([&main] { main.RequestStop(); });
    WizardPlayer player(main, ui, log_);
    fs::current_path(medium_->path());
    const auto ready = player.PlayToReady(input);
    if (expectReady) {
      EXPECT_EQ(ready, std::nullopt) << player.reason();
    }
    if (!ready && beforeRun) beforeRun();
    tvk::testing::Faults(platform::Machine::Current()).SetWriteObserver(observer);
    const int code = ready ? *ready : player.Install();
    tvk::testing::Faults(platform::Machine::Current()).Clear();
    fs::current_path(start_);
    reason_ = player.reason();
    return code;
  }

  // Every file of the installation log is in place.
  void ExpectLoggedFilesPresent() {
    for (const auto& [kind, path] : WholeRecords()) {
      if (kind >= 10) {
        EXPECT_TRUE(platform::FileExists(path)) << path;
      }
    }
  }

  static std::unique_ptr<testing::TempDir> medium_;
  const fs::path start_ = fs::current_path();
  std::unique_ptr<testing::TempPrefix> prefix_ = std::make_unique<testing::TempPrefix>();
  UnattendedLog log_;
  std::ostringstream err_;
  std::string reason_;
};

std::unique_ptr<testing::TempDir> RunFaultsTest::medium_;

struct DiskFullCase {
  const char* name;
  std::function<bool(std::string_view path, int seen)> at;  // the write where the disk fills up
  std::uint64_t left;                                      // bytes that still fit there
  friend void PrintTo(const DiskFullCase& c, std::ostream* os) { *os << c.name; }
};

class DiskFullTest : public RunFaultsTest, public ::testing::WithParamInterface<DiskFullCase> {};

// Exit code 4, the disk named as full, and a log of whole records whose
// files are all there.
TEST_P(DiskFullTest, FailsNamingTheFullDiskWithAWholeLog) {
  const DiskFullCase& c = GetParam();
  bool filled = false;
  std::map<std::string, int> seen;
  const int code = Install([&](std::string_view path) {
    const int count = ++seen[std::string(path)];
    if (filled || !c.at(path, count)) return;
    filled = true;
    tvk::testing::Faults(platform::Machine::Current()).SetWriteBudget(c.left);
  });
  ASSERT_TRUE(filled);
  EXPECT_EQ(code, kExitFailed) << reason_;
  EXPECT_NE(err_.str().find(kDiskFull), std::string::npos) << err_.str();
  const auto records = WholeRecords();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), (UninstallRecord{0, kProduct}));
  ExpectLoggedFilesPresent();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DiskFullTest,
    ::testing::Values(
        DiskFullCase{"Copy",
                     [](std::string_view p, int) {
                       return p.starts_with(kProduct) && EndsWith(p, ".dat") && !EndsWith(p, "Uninstall.dat");
                     },
                     10},
        DiskFullCase{"Archive", [](std::string_view p, int) { return p.find("\\VelmarkTmp\\") != std::string_view::npos; }, 7},
        DiskFullCase{"UninstallDat",
                     [](std::string_view p, int count) { return EndsWith(p, "\\Uninstall.dat") && count == 4; }, 100},
        DiskFullCase{"Loader", [](std::string_view p, int) { return EndsWith(p, "\\gcad.lsp"); }, 0},
        DiskFullCase{"TvkIni", [](std::string_view p, int) { return p == kProduct + "tvk.ini"; }, 0},
        // The shortcut is only noted as not saved; the run fails at its
        // next write.
        DiskFullCase{"Shortcut", [](std::string_view p, int) { return EndsWith(p, ".lnk"); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk at the write-access probe (the machine-wide key cannot be
// saved) is a failure that says so, not a want of rights.
TEST_F(RunFaultsTest, AFullDiskAtTheProbeFailsWithFourNamingIt) {
  const int code = Play([] { tvk::testing::Faults(platform::Machine::Current()).SetWriteBudget(0); }, nullptr, false);
  EXPECT_EQ(code, kExitFailed) << reason_;
  EXPECT_TRUE(reason_.starts_with("Instalacja nie powiodła się: Instalator nie może kontynuować pracy, "
                                  "ponieważ na dysku jest za mało miejsca!\r\rNie można zapisać pliku rejestru "))
      << reason_;
  EXPECT_NE(reason_.find(std::string("system.reg: ") + std::string(kDiskFull)), std::string::npos) << reason_;
  EXPECT_FALSE(platform::PathExists(kProduct));
}

// Under a umask that takes every write bit, the files the installer makes
// for itself (the probe file, "Uninstall.dat", the settings files, written
// again later) stay writable: the run ends installed and leaves nothing in
// the Windows folder.
TEST_F(RunFaultsTest, UnderAUmaskWithoutWriteBitsTheRunEndsInstalled) {
  const mode_t mask = umask(0222);
  const int code = Install(nullptr);
  umask(mask);
  EXPECT_EQ(code, kExitInstalled) << reason_ << "\n" << err_.str();
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(prefix_->Host("C:\\windows"))) {
    if (!e.is_directory()) files.push_back(e.path().string());
  }
  EXPECT_EQ(files, std::vector<std::string>{});
  EXPECT_EQ(platform::GetFileAttributes(kProduct + "tvk.ini") & platform::kAttrReadOnly, 0u);
}

// One write for every step of a run: the first write into each folder and
// every write of a named file (loader, settings, shortcut, programs), the
// first and a later record of "Uninstall.dat", and the run's last write.
std::vector<std::size_t> StepPoints(const std::vector<std::string>& writes) {
  std::vector<std::size_t> points;
  std::map<std::string, int> folders;
  int records = 0;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const std::string& path = writes[i];
    const std::string folder = path.substr(0, path.rfind('\\'));
    const bool generated = EndsWith(path, ".dat") && !EndsWith(path, "\\Uninstall.dat");
    if (EndsWith(path, "\\Uninstall.dat")) {
      if (++records == 1 || records == 6) points.push_back(i);
    } else if (!generated || folders[folder]++ == 0) {
      points.push_back(i);
    }
  }
  if (!writes.empty() && (points.empty() || points.back() != writes.size() - 1)) points.push_back(writes.size() - 1);
  return points;
}

// What the run left of the records made after the file set.
struct Records {
  bool productRecord, settingsFile, uninstallEntry;
  bool operator==(const Records&) const = default;
};

Records RecordsLeft() {
  platform::Registry& reg = platform::Machine::Current().registry();
  reg.Invalidate();
  const auto record = reg.OpenReadOnly(platform::RegRoot::LocalMachine, "Software\\Velmark\\tvk17");
  return {record && record.key->ReadString("Ver").has_value(), platform::FileExists(kProduct + "tvk.ini"),
          reg.KeyExists(platform::RegRoot::LocalMachine,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tervo_K V17 GstarCAD 2024 x64")};
}

constexpr Records kAllRecords{true, true, true};
constexpr Records kNoRecords{false, false, false};
const std::string kCopyFailedReason =
    "Instalacja została przerwana: Błąd podczas kopiowania plików. Instalacja zostanie przerwana!";
const std::string kCutShortReason =
    "Instalacja została przerwana podczas kopiowania plików dodatkowych: nie skopiowano wszystkich plików z ";

// SIGTERM at each step of a run ends it as the failure table of the
// installation driver says, by where it arrives: during the required files
// as aborted with the copy failure and none of the records; during the
// further files as aborted with the copies cut short named, and all of the
// records; once the files are in place as installed. The stretches come in
// this order, each at least once, and the log always lists the files that
// are installed.
TEST_F(RunFaultsTest, SignalAtEveryStepEndsTheRunAsTheFailureTableSays) {
  std::vector<std::string> writes;
  ASSERT_EQ(Install([&](std::string_view path) { writes.emplace_back(path); }), kExitInstalled) << reason_;
  ASSERT_GT(writes.size(), 20u);
  const std::vector<std::size_t> points = StepPoints(writes);
  std::vector<int> stretches;
  for (std::size_t point : points) {
    SCOPED_TRACE("SIGTERM at write " + std::to_string(point) + ": " + writes[point]);
    prefix_.reset();
    prefix_ = std::make_unique<testing::TempPrefix>();
    err_.str("");
    InstallAbortSignalHandlers();
    std::size_t index = 0;
    const int code = Install([&](std::string_view) {
      if (index++ == point) std::raise(SIGTERM);
    });
    ClearAbortSignal();
    if (reason_ == kCopyFailedReason) {
      stretches.push_back(0);
      EXPECT_EQ(code, kExitAborted);
      EXPECT_EQ(RecordsLeft(), kNoRecords);
    } else if (reason_.starts_with(kCutShortReason)) {
      stretches.push_back(1);
      EXPECT_EQ(code, kExitAborted);
      EXPECT_EQ(RecordsLeft(), kAllRecords);
    } else {
      stretches.push_back(2);
      EXPECT_EQ(code, kExitInstalled) << reason_ << "\n" << err_.str();
      EXPECT_EQ(reason_, "");
      EXPECT_EQ(RecordsLeft(), kAllRecords);
    }
    ExpectLoggedFilesPresent();
  }
  EXPECT_TRUE(std::is_sorted(stretches.begin(), stretches.end()));
  for (int stretch : {0, 1, 2}) EXPECT_NE(std::count(stretches.begin(), stretches.end(), stretch), 0) << stretch;
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

struct ShortcutCase {
  const char* name;
  // Makes the shortcut file `lnk` on the desktop `desktop` impossible to save.
  std::function<void(const std::string& desktop, const std::string& lnk)> block;
  friend void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }
};

class ShortcutNotSavedTest : public RunFaultsTest, public ::testing::WithParamInterface<ShortcutCase> {};

// A shortcut that cannot be saved: the run goes on to the uninstall entry,
// the product record and the settings files and ends installed; the log
// gives the reason, and neither "Uninstall.dat" nor the report claims the
// shortcut.
TEST_P(ShortcutNotSavedTest, TheInstallationCompletesWithoutIt) {
  const ShortcutCase& c = GetParam();
  const testing::TempDir logDir;
  ASSERT_TRUE(log_.Open((logDir.path() / "run.log").string()));
  std::string lnk;
  const int code = Install([](std::string_view) {}, [&] {
    const std::string desktop = platform::Machine::Current()
                                    .registry()
                                    .OpenReadOnly(platform::RegRoot::CurrentUser,
                                                  "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")
                                    .key->ReadString("Desktop")
                                    .value_or("");
    lnk = desktop + "\\Tervo_K V17 GstarCAD 2024 x64.lnk";
    c.block(desktop, lnk);
  });
  log_.Close(code, err_);
  EXPECT_EQ(code, kExitInstalled) << reason_;
  EXPECT_EQ(RecordsLeft(), kAllRecords);
  EXPECT_FALSE(platform::FileExists(lnk) && !platform::DirectoryExists(lnk)) << lnk;
  for (const auto& record : WholeRecords()) EXPECT_NE(record.kind, kLogShortcut) << record.path;
  std::ifstream in(logDir.path() / "run.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Nie zapisano skrótu na pulpicie \"" + lnk + "\": " +
                     platform::SystemErrorMessage(platform::kErrorAccessDenied) +
                     " Instalacja jest kontynuowana bez skrótu.\n"),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ShortcutNotSavedTest,
    ::testing::Values(ShortcutCase{"ReadOnlyDesktop",
                                   [](const std::string& desktop, const std::string&) {
                                     tvk::testing::Faults(platform::Machine::Current()).SetFolderReadOnly(desktop);
                                   }},
                      ShortcutCase{"AFolderOfItsName",
                                   [](const std::string&, const std::string& lnk) {
                                     ASSERT_TRUE(platform::CreateDirectory(lnk));
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvk
