// /PLAN: the unattended installation rehearsed on an overlay of the
// machine. The machine is left byte for byte as it was, and the changes the
// rehearsal notes are those the real run then makes, entry for entry, with
// the exit code the real run ends with.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/prefix/install_lock.h"
#include "platform/prefix/machine.h"
#include "platform/registry/change_journal.h"
#include "shell/unattended.h"
#include "shell/unattended_play.h"
#include "shell/uninstall_run.h"
#include "shell/verify_run.h"
#include "testkit/faults.h"
#include "testkit/journal_entries.h"
#include "testkit/temp_prefix.h"
#include "tools/sample/sample.h"

namespace tvk {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every entry below `dir`, links not followed: its kind, mode, times,
// Windows attributes and bytes (a file) or target (a link).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + " ";
    char attrib[64] = {};
    if (lgetxattr(path.c_str(), "user.DOSATTRIB", attrib, sizeof attrib - 1) > 0) what += attrib;
    if (S_ISREG(st.st_mode)) what += " " + ReadAll(path);
    if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(path).string();
    out.emplace(path.lexically_relative(dir).string(), std::move(what));
  }
  return out;
}

struct PlanCase {
  const char* name;
  std::string environment;
  std::string release;
  std::string dir;  // /DIR, empty: none
  int code;         // the exit code of the rehearsal and of the real run
  friend void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }
};

class PlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::MakeSampleMachine();
    testing::MakeSampleMedium(medium_.path());
  }

  struct Played {
    int code = -1;
    std::vector<platform::Change> changes;
    std::string reason;
  };

  // One run of the wizard's handlers on a machine opened afresh on the
  // prefix (rehearsed with `rehearse`), recording its changes; `dir` names
  // another prefix than the test's.
  Played Play(const PlanCase& c, bool rehearse, const std::function<void(platform::Machine&)>& prepare = {},
              const fs::path& dir = {}) {
    auto machine = platform::Machine::Open(dir.empty() ? prefix_.dir() : dir);
    if (prepare) prepare(*machine);
    if (rehearse) machine->Rehearse();
    platform::ScopedMachine current(machine);
    PlayInput input;
    input.mediumWindows = platform::WindowsPath(medium_.path()).value();
    input.wizardArgs = {c.environment};
    input.release = c.release;
    if (!c.dir.empty()) input.dirWindows = c.dir;
    UnattendedLog log;
    std::ostringstream err;
    UnattendedUi ui({}, log, err);
    TfMain main(ui);
    WizardPlayer player(main, ui, log);
    Played played;
    const platform::ChangeRecording recording(machine->journal());
    if (auto code = player.PlayToReady(input)) {
      played.code = *code;
    } else {
      played.code = player.Install();
    }
    played.changes = recording.changes();
    played.reason = player.reason();
    fs::current_path(start_);
    return played;
  }

  testing::TempPrefix prefix_;
  testing::TempDir medium_;
  const fs::path start_ = fs::current_path();
};

// The rehearsal's journal against the real run's, entry for entry; a
// difference names its first entry, which a print of the whole lists (cut
// after 32 entries) may not show. What was there before each change is not
// compared: it serves the installation's record, which a rehearsal does not
// leave; a rehearsal does not read previous bytes, and over a folder it
// renamed it may take a new file for one replaced.
template <typename Changes>
void ExpectSameChanges(const Changes& plan, const Changes& real) {
  const std::size_t n = std::min(plan.size(), real.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto rehearsed = plan[i];
    auto made = real[i];
    rehearsed.before = made.before;
    rehearsed.beforeType = made.beforeType;
    rehearsed.beforeData = made.beforeData;
    if (!(rehearsed == made)) {
      ADD_FAILURE() << "entry " << i << " differs:\n  rehearsal " << ::testing::PrintToString(plan[i])
                    << "\n  real run  " << ::testing::PrintToString(real[i]);
      return;
    }
  }
  EXPECT_EQ(plan.size(), real.size()) << "the journals agree on their first " << n << " entries";
}

class PlanEachProgramTest : public PlanTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanEachProgramTest, LeavesTheMachineAsItWasAndNotesWhatTheRealRunThenDoes) {
  const PlanCase& c = GetParam();
  const auto before = Snapshot(prefix_.dir());
  const Played plan = Play(c, true);
  EXPECT_EQ(plan.code, c.code) << plan.reason;
  EXPECT_EQ(Snapshot(prefix_.dir()), before);

  const Played real = Play(c, false);
  EXPECT_EQ(real.code, c.code) << real.reason;
  EXPECT_EQ(plan.reason, real.reason);
  ExpectSameChanges(plan.changes, real.changes);
  if (c.code == kExitInstalled) {
    EXPECT_GT(real.changes.size(), 50u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    SampleMachine, PlanEachProgramTest,
    ::testing::Values(
        PlanCase{"Gstar2024", "3", "2024", "", kExitInstalled},
        PlanCase{"Acad2024", "0", "2024", "", kExitInstalled},
        PlanCase{"Acad2015NotOnTheMachine", "0", "2015", "", kExitNotReady},
        PlanCase{"AcadLt2015", "1", "2015", std::string(testing::kSampleLtFolder), kExitInstalled},
        PlanCase{"BricscadV24", "2", "V24", "", kExitInstalled}),
    [](const auto& info) { return std::string(info.param.name); });

// A second installation over the first: the product folder is kept as a
// backup copy (a folder of the machine renamed) and installed anew.
TEST_F(PlanTest, OverAnInstallationPredictsTheBackupAndTheNewCopy) {
  const PlanCase c{"Gstar2024", "3", "2024", "", kExitInstalled};
  ASSERT_EQ(Play(c, false).code, kExitInstalled);
  const auto before = Snapshot(prefix_.dir());
  const Played plan = Play(c, true);
  EXPECT_EQ(Snapshot(prefix_.dir()), before);
  const Played real = Play(c, false);
  EXPECT_EQ(plan.code, kExitInstalled) << plan.reason;
  EXPECT_EQ(real.code, kExitInstalled) << real.reason;
  ExpectSameChanges(plan.changes, real.changes);
}

// Two folders of the medium copied into one folder of the product, each
// with a file of one name (in another letter case): the second copy
// replaces the first under the first one's name, in the rehearsal as in the
// real run. (The menu folder also goes to the CAD profile's support folder,
// where the same happens.)
TEST_F(PlanTest, AFileCopiedTwiceIntoOneFolderIsReplacedTheSecondTime) {
  std::ofstream(medium_.path() / "_mnu" / "wspolne.mnu", std::ios::binary) << "z _mnu";
  std::ofstream(medium_.path() / "_mnu" / "_gs" / "WSPOLNE.MNU", std::ios::binary) << "z _gs";
  const PlanCase c{"Gstar2024", "3", "2024", "", kExitInstalled};
  const Played plan = Play(c, true);
  const Played real = Play(c, false);
  EXPECT_EQ(plan.code, kExitInstalled) << plan.reason;
  EXPECT_EQ(real.code, kExitInstalled) << real.reason;
  ExpectSameChanges(plan.changes, real.changes);
  std::vector<std::string> named;
  for (const platform::Change& change : real.changes) {
    if (change.kind != platform::ChangeKind::LogRecord && change.path.find("/TervoK V17/_mnu/") != std::string::npos &&
        fs::path(change.path).filename() == "wspolne.mnu") {
      named.push_back(change.path);
    }
  }
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0], named[1]);
  EXPECT_EQ(ReadAll(named[1]), "z _gs");
}

// A disk that fills up during the copies, and a CAD folder the user may not
// write: the fault model of each run's machine (its write budget, which the
// rehearsal's copies and hive saves take as the real ones do; its rights)
// sits below the overlay. The rehearsal ends where the real run then ends.
struct FaultCase {
  const char* name;
  std::function<void(platform::Machine&)> prepare;
  int code;
  std::string reasonStart;
  // Whether the journals agree entry for entry. A full disk does not: the
  // real run moves an archive's extracted files into place without
  // writing them again, the rehearsal counts their bytes a second time
  // when it puts them in place, and so meets the full disk a little
  // earlier (with the same outcome).
  bool sameJournal;
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class PlanFaultTest : public PlanTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PlanFaultTest, TheRehearsalEndsAsTheRealRunThen) {
  const FaultCase& f = GetParam();
  const PlanCase c{f.name, "3", "2024", "", f.code};
  const auto before = Snapshot(prefix_.dir());
  const Played plan = Play(c, true, f.prepare);
  EXPECT_EQ(Snapshot(prefix_.dir()), before);
  const Played real = Play(c, false, f.prepare);
  EXPECT_EQ(plan.code, f.code) << plan.reason;
  EXPECT_EQ(real.code, f.code) << real.reason;
  EXPECT_EQ(plan.reason.substr(0, f.reasonStart.size()), f.reasonStart);
  EXPECT_EQ(plan.reason, real.reason);
  if (f.sameJournal) ExpectSameChanges(plan.changes, real.changes);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PlanFaultTest,
    ::testing::Values(
        FaultCase{"DiskFullDuringTheCopies",
                  [](platform::Machine& m) { testing::Faults(m).SetWriteBudget(20000); }, kExitFailed,
                  "Instalacja nie powiodła się: ", false},
        FaultCase{"ReadOnlyCadFolder",
                  [](platform::Machine& m) { testing::Faults(m).SetFolderReadOnly(testing::kSampleGstarFolder); },
                  kExitFailed, "Instalacja nie powiodła się: Brak wystarczających uprawnień", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line: /PLAN runs unattended without a window, prints the
// short report under its own heading, writes the report in mode "plan"
// with the lists the real run's report then gives, and leaves the machine
// as it was.
TEST_F(PlanTest, PlanOnTheCommandLineReportsWhatTheInstallationWrites) {
  const testing::ScopedWinePrefix wineprefix(prefix_.dir());
  const auto before = Snapshot(prefix_.dir());
  const auto run = [&](const std::string& mode, const fs::path& report, std::string& out) {
    std::vector<std::string> args = {"3", mode, "/RELEASE=2024", "/MEDIUM=" + medium_.path().string(),
                                     "/REPORT=" + report.string()};
    const CommandLine line = ParseCommandLine(args).line;
    std::ostringstream outStream, err;
    const UnattendedRun unattended{line, args, medium_.path(), &outStream, &err, nullptr};
    const int code = RunUnattended(unattended);
    fs::current_path(start_);
    out = outStream.str();
    return code;
  };
  testing::TempDir reports;
  std::string planOut, realOut;
  EXPECT_EQ(run("/PLAN", reports.path() / "plan.json", planOut), kExitInstalled);
  EXPECT_EQ(Snapshot(prefix_.dir()), before);
  EXPECT_EQ(run("/VERYSILENT", reports.path() / "real.json", realOut), kExitInstalled);
  EXPECT_EQ(planOut.substr(0, planOut.find('\n') + 1),
            "Próba instalacji (/PLAN): nic nie zapisano, tak zapisałaby instalacja\n");
  EXPECT_EQ(planOut.substr(planOut.find('\n') + 1), realOut);
  // The documents differ only in their mode and their times.
  const auto lists = [](std::string doc) {
    for (const char* member : {"\"startedAt\"", "\"durationMs\""}) {
      const std::size_t at = doc.find(member);
      if (at != std::string::npos) doc.erase(at, doc.find('\n', at) - at);
    }
    return doc;
  };
  std::string planDoc = lists(ReadAll(reports.path() / "plan.json"));
  const std::string realDoc = lists(ReadAll(reports.path() / "real.json"));
  const std::size_t mode = planDoc.find("\"mode\": \"plan\"");
  ASSERT_NE(mode, std::string::npos) << planDoc;
  planDoc.replace(mode, 14, "\"mode\": \"install\"");
  EXPECT_EQ(planDoc, realDoc);
}

// A prefix that is not there yet: the installation makes it from the
// template first, so the rehearsal rehearses on such a prefix of its own
// (in a temporary folder) and ends as the installation then ends; an
// uninstall and a check find no installation. None of them makes the
// prefix, and the rehearsal leaves no folder of its own behind.
TEST_F(PlanTest, APrefixThatIsNotThereIsNotMade) {
  testing::TempDir scratch;
  const fs::path missing = scratch.path() / "nowy-prefiks";
  const testing::ScopedWinePrefix wineprefix(missing);
  // The rehearsal's own folders go below TMPDIR: a fresh one shows them.
  testing::TempDir temp;
  struct TmpDir {
    explicit TmpDir(const fs::path& dir) {
      if (const char* value = std::getenv("TMPDIR")) before = value;
      setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpDir() {
      if (before) setenv("TMPDIR", before->c_str(), 1);
      else unsetenv("TMPDIR");
    }
    std::optional<std::string> before;
  } tmpdir(temp.path());
  const auto run = [&](std::vector<std::string> args, std::string& err) {
    args.push_back("/MEDIUM=" + medium_.path().string());
    const CommandLine line = ParseCommandLine(args).line;
    std::ostringstream out, errStream;
    const UnattendedRun unattended{line, args, medium_.path(), &out, &errStream, nullptr};
    int code = -1;
    if (line.verify) {
      code = RunVerify(unattended);
    } else if (line.uninstall) {
      code = RunUninstall(unattended);
    } else {
      code = RunUnattended(unattended);
    }
    fs::current_path(start_);
    err = errStream.str();
    return code;
  };
  std::string planErr, err;
  EXPECT_EQ(run({"/VERIFY", "/VERYSILENT"}, err), kExitNoInstallation) << err;
  EXPECT_EQ(run({"/UNINSTALL", "/VERYSILENT"}, err), kExitNoInstallation) << err;
  EXPECT_EQ(err, "tervok-setup: Na tej maszynie nie ma instalacji programu Tervo_K V17\n");
  const int planned = run({"3", "/PLAN", "/RELEASE=2024"}, planErr);
  EXPECT_FALSE(fs::exists(missing));
  // The installation makes the prefix; the template holds no CAD program.
  const int real = run({"3", "/VERYSILENT", "/RELEASE=2024"}, err);
  // The rehearsed machine has gone (the real run's machine is the current
  // one now), and its folders with it.
  EXPECT_TRUE(fs::is_empty(temp.path()));
  EXPECT_TRUE(fs::exists(missing / "system.reg"));
  EXPECT_EQ(planned, real);
  EXPECT_EQ(real, kExitNotReady);
  EXPECT_EQ(planErr, err);
}

// An installation that holds the prefix's lock ends the rehearsal with exit
// code 3, as it ends the real run; the lock file keeps its holder's text.
TEST_F(PlanTest, AnInstallationRunningOnThePrefixEndsTheRehearsal) {
  platform::InstallLock other;
  std::string holder;
  ASSERT_EQ(other.TryTake(prefix_.dir(), "pid 1: inna instalacja", holder), platform::InstallLock::Outcome::Taken);
  const auto before = Snapshot(prefix_.dir());
  const Played plan = Play({"Gstar2024", "3", "2024", "", kExitNotReady}, true);
  EXPECT_EQ(plan.code, kExitNotReady);
  EXPECT_NE(plan.reason.find("pid 1: inna instalacja"), std::string::npos) << plan.reason;
  EXPECT_EQ(Snapshot(prefix_.dir()), before);
  const Played real = Play({"Gstar2024", "3", "2024", "", kExitNotReady}, false);
  EXPECT_EQ(real.code, kExitNotReady);
  EXPECT_EQ(plan.reason, real.reason);
  ExpectSameChanges(plan.changes, real.changes);
  // Without the holder it runs, and still makes no lock file where none was.
  other.Release();
  fs::remove(platform::InstallLockFile(prefix_.dir()));
  const auto free = Snapshot(prefix_.dir());
  EXPECT_EQ(Play({"Gstar2024", "3", "2024", "", kExitInstalled}, true).code, kExitInstalled);
  EXPECT_EQ(Snapshot(prefix_.dir()), free);
}

// Bytes in use on the file system of `dir`.
std::uint64_t UsedBytes(const fs::path& dir) {
  struct statvfs vfs {};
  statvfs(dir.c_str(), &vfs);
  return static_cast<std::uint64_t>(vfs.f_blocks - vfs.f_bfree) * vfs.f_frsize;
}

// A real small file system (a tmpfs) that the installation fills up: the
// rehearsal, which writes nothing there, counts the room the copies would
// take and fails as the real run then fails.
TEST_F(PlanTest, ARealFullDiskIsPredicted) {
  testing::TempDir mountPoint;
  const std::string point = mountPoint.path().string();
  if (mount("tervok-plan-test", point.c_str(), "tmpfs", 0, "size=64m") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (it needs CAP_SYS_ADMIN)";
  }
  // How much the sample prefix and its installation take on a tmpfs.
  const fs::path prefix = mountPoint.path() / "prefix";
  fs::copy(prefix_.dir(), prefix, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::uint64_t machine = UsedBytes(mountPoint.path());
  const PlanCase c{"Gstar2024", "3", "2024", "", kExitInstalled};
  ASSERT_EQ(Play(c, false, {}, prefix).code, kExitInstalled);
  const std::uint64_t installed = UsedBytes(mountPoint.path()) - machine;
  // The same machine again, on a file system with room for half of it.
  umount2(point.c_str(), MNT_DETACH);
  const std::string size = "size=" + std::to_string(machine + installed / 2);
  ASSERT_EQ(mount("tervok-plan-test", point.c_str(), "tmpfs", 0, size.c_str()), 0);
  fs::copy(prefix_.dir(), prefix, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const auto before = Snapshot(prefix);
  const Played plan = Play(c, true, {}, prefix);
  EXPECT_EQ(Snapshot(prefix), before);
  const Played real = Play(c, false, {}, prefix);
  umount2(point.c_str(), MNT_DETACH);
  EXPECT_EQ(plan.code, kExitFailed) << plan.reason;
  EXPECT_EQ(real.code, kExitFailed) << real.reason;
  EXPECT_EQ(plan.reason, real.reason);
  // The room is counted in whole pages per file: the rehearsal fails with
  // the same error, though not always at the very same file.
}

}  // namespace
}  // namespace tvk
