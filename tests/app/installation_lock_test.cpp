// One installation at a time on a prefix, seen from outside: separate
// processes of the real program. A run that meets another installation
// ends with exit code 3 having written nothing; of two runs started
// together, each installs completely or writes nothing.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>

#include "platform/prefix/install_lock.h"
#include "setup_fixture.h"

namespace tvk::testing {
namespace {

using platform::RegRoot;

constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Every file below a folder with its bytes (links by their target).
std::map<std::string, std::string> TreeContent(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    const std::string rel = p.lexically_relative(root).generic_string();
    if (it->is_symlink()) {
      tree[rel] = "-> " + fs::read_symlink(p).string();
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      tree[rel + "/"] = "";
    } else {
      tree[rel] = ReadHostFile(p);
    }
  }
  return tree;
}

// The string values a run's log says it wrote: "ROOT\key: name" -> value.
std::map<std::string, std::string> WrittenStrings(const std::string& log) {
  static const std::string kLine = "Zapisana wartość rejestru: ";
  std::map<std::string, std::string> values;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(kLine) || !line.ends_with("\"")) continue;
    const std::size_t eq = line.find(" = \"", kLine.size());
    if (eq == std::string::npos) continue;
    values[line.substr(kLine.size(), eq - kLine.size())] = line.substr(eq + 4, line.size() - eq - 5);
  }
  return values;
}

struct Installation {
  std::vector<std::string> args;
  std::string cadFolder;
  std::string entry;  // uninstall entry name
};

const std::array<Installation, 2> kPair = {{
    {{"3", "/VERYSILENT", "/RELEASE=2024"}, std::string(kSampleGstarFolder), "Tervo_K V17 GstarCAD 2024 x64"},
    {{"0", "/VERYSILENT", "/RELEASE=2024"}, std::string(kSampleAcadFolder), "Tervo_K V17 AutoCAD 2024"},
}};

class InstallationLockTest : public SetupTest {
 protected:
  std::string Product(const Installation& i) { return i.cadFolder + "\\TervoK V17\\"; }

  // Everything a run that exited 0 wrote is in place: every logged file
  // with its content, the uninstall entry, the loader and settings file.
  void ExpectInstalled(const Installation& i, const SetupResult& r) {
    const std::string product = Product(i);
    const auto records = DecodeUninstallLog(ReadWindowsFile(product + "Uninstall.dat"));
    ASSERT_GE(records.size(), 30u) << i.entry;
    EXPECT_EQ(records.front(), (UninstallRecord{0, product}));
    for (const auto& [kind, path] : records) {
      if (kind < 10) continue;
      EXPECT_TRUE(Exists(path)) << path;
      EXPECT_NE(r.log.find("Zainstalowany plik [" + std::to_string(kind) + "]: " + path + "\n"),
                std::string::npos) << path;
    }
    EXPECT_EQ(Reg(RegRoot::LocalMachine, std::string(kUninstallKey) + i.entry, "DisplayName"), i.entry);
    EXPECT_EQ(Reg(RegRoot::LocalMachine, std::string(kUninstallKey) + i.entry, "UninstallString"),
              product + "Uninstall.exe");
    EXPECT_TRUE(ReadWindowsFile(product + "tvk.ini").starts_with("[Tervo_K]\r\nAcadPath=" + i.cadFolder + "\\\r\n"));
  }

  // A run that met the other installation: exit 3, named it, wrote nothing
  // of its own.
  void ExpectRefused(const Installation& i, const SetupResult& r, std::string_view holder) {
    EXPECT_EQ(r.exitCode, 3) << r.err << r.log;
    const std::string reason = "Na tym komputerze trwa inna instalacja programu Tervo_K V17 (" +
                               std::string(holder) + "). Instalacja nie została rozpoczęta; nic nie zapisano.";
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_NE(r.log.find("\n[Informacja] Na tym komputerze trwa inna instalacja programu "
                         "Tervo_K V17 (" + std::string(holder) + ").\nInstalacja rozpocznie się, gdy tamta się "
                         "zakończy. Wybierz \"Anuluj\", aby zrezygnować.\nOdpowiedź: Anuluj\n"),
              std::string::npos) << r.log;
    EXPECT_TRUE(r.log.ends_with(reason + " (kod wyjścia 3)\n")) << r.log;
    EXPECT_FALSE(Exists(Product(i)));
    EXPECT_EQ(Reg(RegRoot::LocalMachine, std::string(kUninstallKey) + i.entry, "DisplayName"), "<missing>");
    EXPECT_NE(r.out.find("Zainstalowane pliki: 0\n"), std::string::npos) << r.out;
  }
};

TEST_F(InstallationLockTest, ARunThatMeetsAnotherInstallationEndsWithThreeHavingWrittenNothing) {
  const std::string other = "proces 4242: AutoCAD, folder C:\\Program Files\\Autodesk\\AutoCAD 2024\\TervoK V17";
  // The installation holding the lock has started as every installer
  // starts: its write-access probe left the key "Software\Velmark".
  ASSERT_TRUE(machine().registry().OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark").key);
  platform::InstallLock lock;
  std::string holder;
  ASSERT_EQ(lock.TryTake(prefixDir_, other, holder), platform::InstallLock::Outcome::Taken);
  const auto before = TreeContent(prefixDir_);

  const SetupResult r = Run(kPair[0].args);
  ExpectRefused(kPair[0], r, other);
  // No hive, folder or "VelmarkTmp" either.
  const auto after = TreeContent(prefixDir_);
  for (const auto& [path, bytes] : after) {
    EXPECT_EQ(before.count(path) != 0 ? before.at(path) : "<none>", bytes) << "written: " << path;
  }
  for (const auto& [path, bytes] : before) EXPECT_EQ(after.count(path), 1u) << "removed: " << path;

  // Once the other installation has ended, the same run installs.
  lock.Release();
  const SetupResult again = Run(kPair[0].args);
  ASSERT_EQ(again.exitCode, 0) << again.err << again.log;
  ExpectInstalled(kPair[0], again);
  EXPECT_EQ(ReadHostFile(prefixDir_ / "tervok-install.lock"), "");
}

TEST_F(InstallationLockTest, TwoRunsStartedTogetherNeverMixTheirInstallations) {
  std::array<pid_t, 2> pids{};
  for (std::size_t n = 0; n < kPair.size(); ++n) pids[n] = Start(kPair[n].args, std::to_string(n));
  std::array<SetupResult, 2> results;
  for (std::size_t n = 0; n < kPair.size(); ++n) {
    ASSERT_GT(pids[n], 0);
    results[n] = Finish(pids[n], std::to_string(n));
  }
  platform::Machine::Current().registry().Invalidate();
  RecordProperty("exit_codes", std::to_string(results[0].exitCode) + "," + std::to_string(results[1].exitCode));
  std::vector<std::string> installedProducts;
  for (std::size_t n = 0; n < kPair.size(); ++n) {
    const SetupResult& r = results[n];
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.exitCode << r.err << r.log;
    if (r.exitCode == 0) {
      ExpectInstalled(kPair[n], r);
      installedProducts.push_back(Product(kPair[n]));
    } else {
      const std::size_t other = 1 - n;
      const std::string holder = "proces " + std::to_string(pids[other]) + ": " +
                                 (other == 0 ? "GstarCAD" : "AutoCAD") + ", folder " +
                                 Product(kPair[other]).substr(0, Product(kPair[other]).size() - 1);
      ExpectRefused(kPair[n], r, holder);
    }
  }
  // At least one installed; every string value an installed run wrote is
  // still there, unless the other installed run wrote the same value later.
  ASSERT_FALSE(installedProducts.empty());
  std::array<std::map<std::string, std::string>, 2> written;
  for (std::size_t n = 0; n < kPair.size(); ++n) {
    if (results[n].exitCode == 0) written[n] = WrittenStrings(results[n].log);
  }
  for (std::size_t n = 0; n < kPair.size(); ++n) {
    EXPECT_EQ(written[n].empty(), results[n].exitCode != 0);
    for (const auto& [where, value] : written[n]) {
      const std::size_t colon = where.find(": ");
      const std::string root = where.substr(0, where.find('\\'));
      const std::string key = where.substr(root.size() + 1, colon - root.size() - 1);
      const std::string now = Reg(root == "HKEY_LOCAL_MACHINE" ? RegRoot::LocalMachine : RegRoot::CurrentUser,
                                  key, where.substr(colon + 2));
      const auto other = written[1 - n].find(where);
      if (other != written[1 - n].end() && now == other->second) continue;
      EXPECT_EQ(now, value) << where;
    }
  }
  const std::string dir = Reg(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Dir");
  EXPECT_NE(std::find(installedProducts.begin(), installedProducts.end(), dir), installedProducts.end()) << dir;
  EXPECT_FALSE(Exists(platform::GetEnvVar("TEMP").value_or("") + "\\VelmarkTmp"));
}

}  // namespace
}  // namespace tvk::testing
