// A prefix whose drive C: or whose lock files cannot be used: an unattended
// run names the cause and writes nothing. A broken drive C: or registry
// lock file is a prefix that cannot be used (exit code 1, hives byte for
// byte as they were); an installation lock file that cannot be taken
// refuses the installation (exit code 3) and never lets it go on unlocked.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "setup_fixture.h"

namespace tvk::testing {
namespace {

// Breaks a sample prefix in one way per table row, runs the setup program unattended on it and
// compares exit code, log and standard error with the row. Two suites work alike: a row's function
// does the damage, the test starts the run and builds the expected sentence from the row's reason
// and a host path. The damage has to be done before the run, and the hives are read between the
// two, so a difference can only come from the run. The first suite expects code 1, the second code
// 3 and no trace of an installation.
struct PrefixCase {
  std::string name;
  void (*make)(const fs::path& prefix);
  std::string reason;  // followed by the host path `named` below the prefix
  std::string named;
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }

// Removes the link itself, not the folder it leads to, because create_symlink throws on a name
// that exists. The target is stored as text and resolved from "dosdevices": "c:" therefore points
// at itself, and "../drive_gone" at a missing name beside "drive_c".
void ReplaceDriveC(const fs::path& prefix, const fs::path& target) {
  const fs::path drive = prefix / "dosdevices" / "c:";
  fs::remove(drive);
  fs::create_symlink(target, drive);
}

class UnusablePrefixTest : public SetupTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(UnusablePrefixTest, EndsWithOneAndLeavesTheHivesAsTheyWere) {
  const PrefixCase& c = GetParam();
  // The sample machine was written through the registry, which made its
  // lock file.
  fs::remove(prefixDir_ / ".tervok-registry.lock");
  // The registry lock rows put a folder, link or pipe under the name just freed; create_symlink
  // and mkfifo would fail if it were still taken.
  c.make(prefixDir_);
  // The hives lie beside "drive_c", not on it, so they stay readable even when drive C: is a loop
  // or a plain file.
  const std::string system = ReadHostFile(prefixDir_ / "system.reg");
  const std::string user = ReadHostFile(prefixDir_ / "user.reg");
  windowLimitSeconds_ = 120;
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024"});
  // The path is joined as text and not resolved: every drive C: row expects the link
  // "dosdevices/c:" under the prefix to be named, not the place it leads to.
  const std::string reason = "Prefiks maszyny nie może być użyty: " + c.reason + (prefixDir_ / c.named).string();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(r.log.ends_with("Wynik: " + reason + " (kod wyjścia 1)\n")) << r.log;
  EXPECT_TRUE(r.err.ends_with("tervok-setup: " + reason + "\n")) << r.err;
  EXPECT_EQ(ReadHostFile(prefixDir_ / "system.reg"), system);
  EXPECT_EQ(ReadHostFile(prefixDir_ / "user.reg"), user);
}

// The rows' lambdas are stored as plain function pointers and so cannot capture; they can still
// use this constant because it lives at namespace scope.
const std::string kRegistryLock = ".tervok-registry.lock";

INSTANTIATE_TEST_SUITE_P(
    Causes, UnusablePrefixTest,
    ::testing::Values(
        PrefixCase{"DriveCLoop", [](const fs::path& p) { ReplaceDriveC(p, "c:"); },
                   "Dysk C: prefiksu jest pętlą dowiązań symbolicznych: ", "dosdevices/c:"},
        PrefixCase{"DriveCLinkedToTheRoot", [](const fs::path& p) { ReplaceDriveC(p, "/"); },
                   "Dysk C: prefiksu nie zawiera folderu systemu Windows (windows\\system32): ", "dosdevices/c:"},
        PrefixCase{"DriveCLinkedToDevNull", [](const fs::path& p) { ReplaceDriveC(p, "/dev/null"); },
                   "Dysk C: prefiksu nie jest folderem: ", "dosdevices/c:"},
        PrefixCase{"DriveCLinkedToProc", [](const fs::path& p) { ReplaceDriveC(p, "/proc"); },
                   "Dysk C: prefiksu nie zawiera folderu systemu Windows (windows\\system32): ", "dosdevices/c:"},
        PrefixCase{"DriveCDanglingLink", [](const fs::path& p) { ReplaceDriveC(p, "../drive_gone"); },
                   "Dysk C: prefiksu prowadzi do nieistniejącego miejsca: ", "dosdevices/c:"},
        PrefixCase{"DriveCAFile",
                   [](const fs::path& p) {
                     // The link "dosdevices/c:" is left alone and still leads to "drive_c", which
                     // is now a file; the folder is moved aside to free the name.
                     fs::rename(p / "drive_c", p / "drive_c.kept");
                     std::ofstream(p / "drive_c") << "not a drive";
                   },
                   "Dysk C: prefiksu nie jest folderem: ", "dosdevices/c:"},
        PrefixCase{"RegistryLockAFolder", [](const fs::path& p) { fs::create_directory(p / kRegistryLock); },
                   "Plik blokady rejestru jest folderem: ", kRegistryLock},
        PrefixCase{"RegistryLockALink",
                   [](const fs::path& p) {
                     // The target is an ordinary file, so the refusal must come from the link
                     // itself and not from what it leads to.
                     std::ofstream(p / "elsewhere.lock") << "";
                     fs::create_symlink(p / "elsewhere.lock", p / kRegistryLock);
                   },
                   "Plik blokady rejestru jest dowiązaniem symbolicznym: ", kRegistryLock},
        PrefixCase{"RegistryLockLinkedToDevNull",
                   [](const fs::path& p) { fs::create_symlink("/dev/null", p / kRegistryLock); },
                   "Plik blokady rejestru jest dowiązaniem symbolicznym: ", kRegistryLock},
        PrefixCase{"RegistryLockAFifo",
                   [](const fs::path& p) { ASSERT_EQ(mkfifo((p / kRegistryLock).c_str(), 0644), 0); },
                   "Plik blokady rejestru nie jest zwykłym plikiem: ", kRegistryLock}),
    [](const auto& info) { return info.param.name; });

// Here `make` gets the path of the lock file, not the prefix. The reason carries its own full
// stop, since the test continues with a new sentence.
struct InstallLockCase {
  std::string name;
  void (*make)(const fs::path& lockFile);
  std::string reason;
};

void PrintTo(const InstallLockCase& c, std::ostream* os) { *os << c.name; }

class UnusableInstallLockTest : public SetupTest, public ::testing::WithParamInterface<InstallLockCase> {};

TEST_P(UnusableInstallLockTest, EndsWithThreeNamingTheFile) {
  const InstallLockCase& c = GetParam();
  const fs::path lockFile = prefixDir_ / "tervok-install.lock";
  // Nothing is removed beforehand, so the name must still be free here: create_symlink throws on
  // an existing one.
  c.make(lockFile);
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024"});
  const std::string reason = "Nie można zająć pliku blokady instalacji \"" + lockFile.string() + "\": " + c.reason +
                             " Instalacja nie została rozpoczęta; nic nie zapisano.";
  EXPECT_EQ(r.exitCode, 3) << r.err << r.log;
  EXPECT_TRUE(r.log.ends_with("Wynik: " + reason + " (kod wyjścia 3)\n")) << r.log;
  EXPECT_TRUE(r.err.ends_with("tervok-setup: " + reason + "\n")) << r.err;
  EXPECT_FALSE(Exists(std::string(kSampleGstarFolder) + "\\TervoK V17"));
  EXPECT_EQ(Reg(platform::RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnusableInstallLockTest,
    ::testing::Values(
        InstallLockCase{"Folder", [](const fs::path& f) { fs::create_directory(f); }, "jest to folder."},
        InstallLockCase{"LinkToAFile",
                        [](const fs::path& f) {
                          std::ofstream(f.string() + ".real") << "";
                          fs::create_symlink(f.string() + ".real", f);
                        },
                        "jest to dowiązanie symboliczne."}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tvk::testing
