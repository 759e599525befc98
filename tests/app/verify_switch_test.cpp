// /VERIFY[=NAME]: the check of an installation against its record, run as
// the program: the whole installation, each kind of difference named, no
// installation, several, a legacy installation known from its uninstall
// entry, a prefix held by another installation; it writes nothing.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/prefix/install_lock.h"
#include "setup_fixture.h"

namespace tvk::testing {
namespace {

// Drives the setup program through SetupTest's Run and compares exit code, standard output,
// standard error, log and JSON report with exact Polish texts. Each test first installs with
// /VERYSILENT where it needs an installation, then damages the prefix or arranges its state, and
// only then runs the check. The two names and the product folder declared here are the expected
// spellings, so a change in how the program names an installation shows up in several tests at
// once. The exit codes expected are 0 for whole, 1 for a bad command line, 3 for a held lock, 6
// for differences and 7 for no matching installation.
const std::string kGstarName = "Tervo_K V17 GstarCAD 2024 x64";
const std::string kAcadName = "Tervo_K V17 AutoCAD 2024";
const std::string kGstarProduct = std::string(kSampleGstarFolder) + "\\TervoK V17\\";

// Every entry below the prefix folder with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Snapshot(const fs::path& dir) {
  // Keyed by path, so two pictures compare equal whatever order the directory iterator delivers
  // entries in. Contents are not read: a rewrite that keeps the size shows only through the
  // modification time.
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::error_code ec;
    // Directories and symlinks count as size 0. The error_code overloads keep an unreadable entry
    // from throwing in the middle of the walk.
    const std::uintmax_t size = e.is_regular_file(ec) && !e.is_symlink(ec) ? e.file_size(ec) : 0;
    // last_write_time follows links, so a symlink gets a fixed empty time instead; otherwise a
    // change at its target, perhaps outside the prefix, would look like a change here.
    out[e.path().string()] = {size, fs::symlink_status(e.path(), ec).type() == fs::file_type::symlink
                                        ? fs::file_time_type{}
                                        : fs::last_write_time(e.path(), ec)};
  }
  return out;
}

class VerifyTest : public SetupTest {
 protected:
  // ASSERT_EQ returns only from this method; after a failed installation the calling test still
  // runs on, already marked as failed.
  void Install(const std::vector<std::string>& args) {
    const SetupResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // Takes the arguments by value because /VERIFY is put in front of them; called with none, it
  // runs the bare switch.
  SetupResult Verify(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "/VERIFY");
    return Run(args);
  }
  // The last file the installation log lists, deleted.
  std::string DeleteAnInstalledFile() {
    std::string file;
    for (const UninstallRecord& record : DecodeUninstallLog(ReadWindowsFile(kGstarProduct + "Uninstall.dat"))) {
      // Each match overwrites the one before, so the last one in log order remains.
      if (record.kind >= 10) file = record.path;
    }
    // The log holds Windows paths, so the path is translated to the host's before removal.
    // fs::remove returns false for a file that was not there, so this also proves the file had
    // been installed. The Windows spelling is returned because the program's messages use it.
    EXPECT_TRUE(fs::remove(platform::HostPath(file))) << file;
    return file;
  }
};

TEST_F(VerifyTest, AWholeInstallationEndsWithZeroAndWritesNothing) {
  Install({"3", "/VERYSILENT", "/RELEASE=2024"});
  // Taken after the installation, so that only the check's own writes could make a difference. The
  // report has to lie outside prefixDir_, or it would count as a new entry.
  const auto before = Snapshot(prefixDir_);
  const fs::path report = root_.path() / "verify.json";
  const SetupResult r = Run({"/VERIFY", "/REPORT=" + report.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Instalacja \"" + kGstarName + "\" jest kompletna\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Snapshot(prefixDir_), before);
  const std::string command = "/usr/bin/python3 '" + std::string(TVK_SOURCE_DIR) + "/tools/validate-report.py' '" +
                              report.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadHostFile(report);
  const std::string bytes = ReadHostFile(report);
  // Malformed JSON gives an empty object rather than an exception, and the comparisons below then
  // fail on empty strings.
  const QJsonObject doc = QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))).object();
  EXPECT_EQ(doc["mode"].toString().toStdString(), "verify");
  EXPECT_EQ(doc["installation"].toString().toStdString(), kGstarName);
  EXPECT_EQ(doc["outcome"].toObject()["result"].toString().toStdString(), "whole");
  EXPECT_EQ(doc["targetFolder"].toString().toStdString(), kGstarProduct);
  // Needed beside the next check: a missing field also converts to an empty array and would pass
  // as no differences.
  EXPECT_TRUE(doc["differences"].isArray());
  EXPECT_TRUE(doc["differences"].toArray().isEmpty());
}

// A deleted installed file, a changed value and a removed shortcut are
// each named, in the order of the record, and the run ends with 6.
TEST_F(VerifyTest, EachDifferenceIsNamedAndTheRunEndsWithSix) {
  Install({"3", "/VERYSILENT", "/RELEASE=2024"});
  const std::string file = DeleteAnInstalledFile();
  // The value is changed before the shortcut is deleted, yet the shortcut is expected first in the
  // output: the order does not follow the order of the damage.
  platform::Machine::Current().registry().OpenOrCreate(platform::RegRoot::LocalMachine, "Software\\Velmark\\tvk17")
      .key->WriteString("Ver", "1.0");
  const std::string lnk =
      platform::GetEnvVar("USERPROFILE").value_or("") + "\\Desktop\\" + kGstarName + ".lnk";
  ASSERT_TRUE(platform::DeleteFile(lnk));
  const fs::path report = root_.path() / "verify.json";
  const SetupResult r = Verify({"/REPORT=" + report.string()});
  EXPECT_EQ(r.exitCode, 6) << r.err;
  EXPECT_EQ(r.out, "Brak pliku: " + file + "\n" + "Brak skrótu na pulpicie: " + lnk + "\n" +
                       "Wartość rejestru zmieniona: HKLM\\Software\\Velmark\\tvk17 \"Ver\"\n" + "Instalacja \"" +
                       kGstarName + "\" różni się od zapisu (różnice: 3)\n");
  EXPECT_NE(r.log.find("Brak pliku: " + file), std::string::npos) << r.log;
  const std::string bytes = ReadHostFile(report);
  const QJsonObject doc = QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))).object();
  const QJsonArray differences = doc["differences"].toArray();
  // Ends the test on a wrong count, since the lines below index entries 0 to 2.
  ASSERT_EQ(differences.size(), 3);
  // Comparing whole objects also fails on an additional key. The parentheses around QJsonObject
  // keep the commas inside its braces from splitting the macro's arguments.
  EXPECT_EQ(differences[0].toObject(), (QJsonObject{{"what", "file"}, {"item", QString::fromStdString(file)}, {"reason", "missing"}}));
  EXPECT_EQ(differences[1].toObject()["what"].toString(), "shortcut");
  EXPECT_EQ(differences[2].toObject(),
            (QJsonObject{{"what", "value"}, {"item", "HKLM\\Software\\Velmark\\tvk17 \"Ver\""}, {"reason", "changed"}}));
  EXPECT_EQ(doc["outcome"].toObject()["result"].toString(), "differs");
}

TEST_F(VerifyTest, NoInstallationSeveralAndTheOneNamed) {
  struct Row {
    const char* label;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;
  };
  // Has to run before the first Install, while the prefix holds no installation.
  const SetupResult none = Verify();
  EXPECT_EQ(none.exitCode, 7);
  EXPECT_EQ(none.err, "tervok-setup: Na tym komputerze nie ma żadnej instalacji programu Tervo_K V17\n");
  Install({"3", "/VERYSILENT", "/RELEASE=2024"});
  // The order of the two installations matters: this later one rewrites the shared settings file,
  // so it verifies as whole while the GstarCAD one differs by that one file.
  Install({"0", "/VERYSILENT", "/RELEASE=2024"});
  const std::vector<Row> rows = {
      {"several without a name", {}, 1, "",
       "tervok-setup: Na tym komputerze jest kilka instalacji programu Tervo_K V17; wskaż jedną przez "
       "/VERIFY=NAZWA:\n" + kAcadName + "\n" + kGstarName + "\n"},
      {"named, in another case", {"/VERIFY=tervo_k v17 autocad 2024"}, 0,
       "Instalacja \"" + kAcadName + "\" jest kompletna\n", ""},
      {"named by ENV and /RELEASE", {"0", "/RELEASE=2024"}, 0, "Instalacja \"" + kAcadName + "\" jest kompletna\n",
       ""},
      // The user's settings file both installations write: the later one
      // changed what the earlier one installed, and the check says so.
      {"the earlier one", {"/VERIFY=" + kGstarName}, 6,
       "Plik zmieniony: " + platform::GetEnvVar("APPDATA").value_or("") + "\\Velmark\\TervoK\\tvk.ini\nInstalacja \"" + kGstarName +
           "\" różni się od zapisu (różnice: 1)\n",
       ""},
      {"no such one", {"/VERIFY=Tervo_K V17 Bricscad V24"}, 7, "",
       "tervok-setup: Na tym komputerze nie ma instalacji \"Tervo_K V17 Bricscad V24\"\n"},
      {"an empty name", {"/VERIFY="}, 1, "", "tervok-setup: Przełącznik /VERIFY= wymaga nazwy instalacji\n"},
      {"an unknown switch", {"/VERIFY", "/VERIFI"}, 1, "", "tervok-setup: Nieznany przełącznik: /VERIFI\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::vector<std::string> args = row.args;
    // Rows that do not start with a /VERIF switch get a plain /VERIFY at the end: {"0",
    // "/RELEASE=2024"} becomes 0 /RELEASE=2024 /VERIFY, and the empty row becomes /VERIFY alone.
    // The rows share one prefix, so they rely on the check leaving it as it was.
    if (args.empty() || args[0].rfind("/VERIF", 0) != 0) args.push_back("/VERIFY");
    const SetupResult r = Run(args);
    EXPECT_EQ(r.exitCode, row.exitCode);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
  }
}

// An installation without a record (made by an earlier installer): its
// uninstall entry and the files its Uninstall.dat lists are checked.
TEST_F(VerifyTest, ALegacyInstallationIsCheckedFromItsUninstallDat) {
  Install({"3", "/VERYSILENT", "/RELEASE=2024"});
  // Removes the records but leaves Uninstall.dat, which DeleteAnInstalledFile still reads below.
  fs::remove_all(prefixDir_ / "tervok-records");
  EXPECT_EQ(Verify().exitCode, 0);
  const std::string file = DeleteAnInstalledFile();
  const SetupResult r = Verify();
  EXPECT_EQ(r.exitCode, 6) << r.err;
  EXPECT_EQ(r.out, "Brak pliku: " + file + "\nInstalacja \"" + kGstarName + "\" różni się od zapisu (różnice: 1)\n");
  // Standard output has the same form as for a recorded installation; the log is where the missing
  // record is mentioned.
  EXPECT_NE(r.log.find("nie ma zapisu (wykonana przez wcześniejszą wersję instalatora)"), std::string::npos) << r.log;
}

// While an installation holds the prefix, /VERIFY only asks and ends with 3.
TEST_F(VerifyTest, ALockHeldEndsWithThreeAndAMissingLockFileIsNotMade) {
  Install({"3", "/VERYSILENT", "/RELEASE=2024"});
  // The result is not checked, because the test needs only that no lock file exists before the
  // next run.
  fs::remove(platform::InstallLockFile(prefixDir_));
  EXPECT_EQ(Verify().exitCode, 0);
  EXPECT_FALSE(fs::exists(platform::InstallLockFile(prefixDir_)));
  platform::InstallLock lock;
  std::string holder;
  // An assertion, because without the lock the check would simply find the installation whole. The
  // description passed here comes back in parentheses in the error text expected below.
  ASSERT_EQ(lock.TryTake(prefixDir_, "proces 1: GstarCAD, folder C:\\x", holder), platform::InstallLock::Outcome::Taken);
  const SetupResult r = Verify();
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err,
            "tervok-setup: Na tym prefiksie trwa inna instalacja lub odinstalowanie (proces 1: GstarCAD, folder C:\\x); "
            "sprawdzenie nie może się odbyć\n");
}

}  // namespace
}  // namespace tvk::testing
