// Unattended installations into each environment of the sample machine,
// reinstallation over an earlier one and a newer installed version.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "setup_fixture.h"
#include "testkit/outside_readers.h"

namespace tvk::testing {
namespace {

using platform::RegRoot;

// Ends with a backslash, so the name of an uninstall entry is appended to it directly.
constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr std::string_view kData = "C:\\ProgramData\\Velmark\\TervoK";
constexpr std::string_view kCommon = "C:\\Program Files\\Common Files\\Velmark\\TervoK";

// One row for each CAD environment: "args" goes to the setup program as it stands, and the other
// fields hold what the run must leave behind. A new environment needs only a new row in
// InstallCases(), as the test body branches on nothing but an empty "loader".
struct InstallCase {
  std::string name;
  std::vector<std::string> args;
  std::string cadFolder;    // with trailing backslash
  std::string loader;       // file in the product folder; empty: none
  std::string loaderData;   // expected bytes: fixture of tests/cad/data
  std::string iniEnvironmentLine;
  std::string locale;
  std::string userPathKey;
  std::string shortcutName;
};

// The rows differ where the environments do. Bricscad uses the double-dash spelling of the
// switches and installs "on_doc_load.lsp" with the bytes of the fixture "on_doc_load_v19.lsp",
// which is why "loader" and "loaderData" are separate fields. AutoCAD LT is the only row with
// /DIR; it has no loader and an empty locale, so its settings files must still hold the line
// "AcadLocale=" with nothing after the sign.
std::vector<InstallCase> InstallCases() {
  return {
      {"GstarCAD2024", {"3", "/VERYSILENT", "/RELEASE=2024"}, std::string(kSampleGstarFolder) + "\\",
       "gcad.lsp", "gcad.lsp", "Gstar=2024", "enu", "Path_3_14", "Tervo_K V17 GstarCAD 2024 x64"},
      {"AutoCAD2024", {"0", "/VERYSILENT", "/RELEASE=2024"}, std::string(kSampleAcadFolder) + "\\",
       "acaddoc.lsp", "acaddoc.lsp", "AcadVer=2024", "plk", "Path_0_21", "Tervo_K V17 AutoCAD 2024"},
      {"BricscadV24", {"2", "--verysilent", "--release=v24"}, std::string(kSampleBricsFolder) + "\\",
       "on_doc_load.lsp", "on_doc_load_v19.lsp", "Brics=V24", "enu", "Path_2_15",
       "Tervo_K V17 Bricscad V24"},
      {"AutoCADLT2015",
       {"1", "/VERYSILENT", "/RELEASE=2015", "/DIR=" + std::string(kSampleLtFolder) + "\\"},
       std::string(kSampleLtFolder) + "\\", "", "", "LT=CADSTA", "", "Path_1_10",
       "Tervo_K V17 AutoCAD LT 2015"},
  };
}

// GoogleTest finds this overload through the argument's namespace and prints the row's name in its
// messages instead of a dump of the structure.
void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class InstallTest : public SetupTest, public ::testing::WithParamInterface<InstallCase> {};

// One run is checked from several sides: the files on the drive, the registry, the shortcut, the
// binary installation log, and the texts the program wrote. The last part ties them together, as
// the paths decoded from "Uninstall.dat" must exist and must match the run's log and the count in
// its report.
TEST_P(InstallTest, InstallsAndRecordsTheInstallation) {
  const InstallCase& c = GetParam();
  const SetupResult r = Run(c.args);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  // "cadFolder" already ends with a backslash and so does this path; file names are appended
  // without a separator. The constant kGstarProduct used by the later tests has no backslash at
  // its end.
  const std::string product = c.cadFolder + "TervoK V17\\";

  // The loader file, byte for byte.
  if (!c.loader.empty()) {
    EXPECT_EQ(ReadWindowsFile(product + c.loader),
              ReadHostFile(fs::path(TVK_SOURCE_DIR) / "tests/cad/data" / c.loaderData));
  }
  // Both settings files.
  std::string ini = "[Tervo_K]\r\nAcadPath=" + c.cadFolder + "\r\nAcadLocale=" + c.locale +
                    "\r\nPlatform=x64\r\nCurrVer=17.25.04.2\r\n" + c.iniEnvironmentLine +
                    "\r\nData=" + std::string(kData) + "\r\nCommon=" + std::string(kCommon) +
                    "\r\n";
  // The whole file is compared, so the order of the keys, the CRLF line ends and the absence of
  // further keys all count. For BricscadV24 the line "Brics=V24" must stand between "CurrVer" and
  // "Data".
  EXPECT_EQ(ReadWindowsFile(product + "tvk.ini"), ini);
  // The user's file names its path key after the environment, for example "Path_2_15" for
  // BricscadV24, and calls the version "Version" where the product's file says "CurrVer".
  EXPECT_EQ(ReadWindowsFile(AppData() + "\\Velmark\\TervoK\\tvk.ini"),
            "[Tervo_K]\r\n" + c.userPathKey + "=" + c.cadFolder + "\r\nAcadLocale=" + c.locale +
                "\r\nVersion=17.25.04.2\r\n");
  // The registry record and the uninstall entry.
  EXPECT_EQ(Reg(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Dir"), product);
  EXPECT_EQ(Reg(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver"), "17.25.04.2");
  // No row passes /OWNER, so the owner recorded here has to be the sample machine's own.
  EXPECT_EQ(Reg(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Firma"), kSampleOwner);
  const std::string entry = std::string(kUninstallKey) + c.shortcutName;
  // The list must match exactly: a further value in the entry fails the test just as a missing one
  // does.
  EXPECT_EQ(ValueNames(RegRoot::LocalMachine, entry),
            (std::vector<std::string>{"DisplayName", "DisplayVersion", "Publisher", "UninstallString"}));
  EXPECT_EQ(Reg(RegRoot::LocalMachine, entry, "DisplayName"), c.shortcutName);
  EXPECT_EQ(Reg(RegRoot::LocalMachine, entry, "UninstallString"), product + "Uninstall.exe");
  // The shortcut, read back by an outside reader.
  const std::string lnk = platform::GetEnvVar("USERPROFILE").value_or("") + "\\Desktop\\" +
                          c.shortcutName + ".lnk";
  // Stops the test here if the shortcut is missing, since the next check hands the file to the
  // outside reader.
  ASSERT_TRUE(Exists(lnk)) << lnk;
  EXPECT_EQ(ListingField(LnkinfoListing(Host(lnk)), "Local path"), product + "TvkV17.exe");

  // The installation log: the product folder first, every installed file
  // present, the shortcut recorded; the run's log lists the same files.
  const auto records = DecodeUninstallLog(ReadWindowsFile(product + "Uninstall.dat"));
  // Has to be an assertion that ends the test: front() on an empty list would be undefined
  // behaviour.
  ASSERT_GE(records.size(), 3u);
  // Kind 0 is the folder record, and its path keeps the backslash at the end.
  EXPECT_EQ(records.front(), (UninstallRecord{0, product}));
  int installed = 0;
  for (const auto& [kind, path] : records) {
    if (kind == 1) {
      EXPECT_EQ(path, lnk);
    }
    // Kinds below 10, such as the folder (0) and the shortcut (1), are not installed files and
    // stay out of the count. The kind of a file is also the number shown in brackets in the run's
    // log.
    if (kind < 10) continue;
    ++installed;
    EXPECT_TRUE(Exists(path)) << path;
    EXPECT_NE(r.log.find("Zainstalowany plik [" + std::to_string(kind) + "]: " + path + "\n"),
              std::string::npos) << path;
  }
  // Keeps the loop from passing on a log with hardly any file records; the exact number is
  // compared with the report just below.
  EXPECT_GT(installed, 30);
  EXPECT_NE(r.out.find("Zainstalowane pliki: " + std::to_string(installed) + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Skrót na pulpicie: " + lnk + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Kod wyjścia: 0 (instalacja zakończona pomyślnie)\n"), std::string::npos);
  EXPECT_NE(r.log.find("Strona 7 \"Finish\"\n"), std::string::npos);
  EXPECT_NE(r.log.find("Zapisana wartość rejestru: HKEY_LOCAL_MACHINE\\Software\\Velmark\\tvk17: "
                       "Dir = \"" + product + "\"\n"),
            std::string::npos) << r.log;
  EXPECT_TRUE(r.log.ends_with("Wynik: instalacja zakończona pomyślnie (kod wyjścia 0)\n"));
  // A successful /VERYSILENT run leaves standard error empty, unlike /SILENT, which reports its
  // progress there.
  EXPECT_EQ(r.err, "");
}

// The row's name becomes the end of the test's name, as in
// "Environments/InstallTest.InstallsAndRecordsTheInstallation/GstarCAD2024". GoogleTest requires
// such names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Environments, InstallTest, ::testing::ValuesIn(InstallCases()),
                         [](const auto& info) { return info.param.name; });

constexpr std::string_view kGstarProduct = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17";

// Without a display, /SILENT says so and shows the progress as lines on
// standard error.
// An owner given with line breaks and a control character is text: the log
// and the report show it escaped on one line, so the log has as many lines
// as for a plain owner, while the registry and "tvk.ini" keep it as given.
TEST_F(SetupTest, AnOwnerWithLineBreaksIsLoggedOnOneLineAndStoredAsGiven) {
  const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  // The baseline for the line counts below: the same switches with an owner that needs no
  // escaping.
  const SetupResult plain = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/OWNER=Biuro"});
  ASSERT_EQ(plain.exitCode, 0) << plain.log;
  // The same installation on a fresh sample machine.
  machine_.reset();
  // The order matters: the earlier machine object is released before its folder is deleted, and
  // the folder exists again before a machine is opened on it. Assigning to "machine_" without the
  // reset would construct the new object while the old one was still alive.
  fs::remove_all(prefixDir_);
  fs::create_directories(prefixDir_);
  machine_ = std::make_unique<platform::ScopedMachine>(platform::Machine::Open(prefixDir_));
  MakeSampleMachine();

  // The text after the first break imitates a section and a key of an INI file. "\x1b" must stay
  // last in the literal, because a hexadecimal escape takes in every hexadecimal digit that
  // follows it.
  const std::string owner = "Biuro\r\n[Injected]\nDir=C:\\evil\x1b";
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/OWNER=" + owner});
  ASSERT_EQ(r.exitCode, 0) << r.log;
  // The owner holds two line feeds, so each place that showed it unescaped would add two lines to
  // the count.
  EXPECT_EQ(lines(r.log), lines(plain.log)) << r.log;
  EXPECT_EQ(lines(r.out), lines(plain.out)) << r.out;
  const std::string shown = "Biuro\\u{d}\\u{a}[Injected]\\u{a}Dir=C:\\evil\\u{1b}";
  EXPECT_NE(r.log.find("\nWłaściciel programu: " + shown + "\n"), std::string::npos) << r.log;
  // The log also repeats the command line, so the escaping has to hold there as well as in the
  // owner and registry lines.
  EXPECT_NE(r.log.find(" /OWNER=" + shown + " "), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("\\Software\\Velmark\\tvk17: Firma = \"" + shown + "\"\n"), std::string::npos) << r.log;
  for (const std::string& text : {r.log, r.out}) {
    EXPECT_EQ(text.find("\n[Injected]"), std::string::npos);
    EXPECT_EQ(text.find("\nDir="), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
  }
  EXPECT_EQ(Reg(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Firma"), owner);
}

TEST_F(SetupTest, SilentShowsTheProgressOnly) {
  // Has to come before the run, which then finds no display and falls back to standard error.
  WithoutDisplay();
  const SetupResult r = Run({"3", "/SILENT", "/RELEASE=2024"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  EXPECT_TRUE(r.err.starts_with("tervok-setup: Brak ekranu: okno postępu nie zostanie otwarte; postęp "
                                "instalacji jest wypisywany na standardowe wyjście błędów, a komunikaty "
                                "nie są wyświetlane\nPostęp instalacji: 0%\n")) << r.err;
  EXPECT_TRUE(r.err.ends_with("Postęp instalacji: 100%\n")) << r.err;
  EXPECT_EQ(r.err.find("Odpowiedź"), std::string::npos) << r.err;
  // A line only when the percentage changed: every line after the note
  // tells a larger one than the line before.
  std::istringstream lines(r.err.substr(r.err.find('\n') + 1));
  const std::string head = "Postęp instalacji: ";
  // Starts below zero so that the first line, 0%, already counts as an increase.
  int previous = -1;
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_TRUE(line.starts_with(head) && line.ends_with("%")) << line;
    // std::stoi stops at the percent sign, so "37%" gives 37.
    const int percent = std::stoi(line.substr(head.size()));
    EXPECT_GT(percent, previous) << r.err;
    previous = percent;
  }
  EXPECT_GT(count, 10) << r.err;
}

TEST_F(SetupTest, HostFolderAsDirIsReachedThroughADrive) {
  // The same folder that the other tests reach as a path on drive C:, here given as a host path
  // with a slash at its end. The log and the registry must nevertheless show the drive path.
  const fs::path cad = Host(kSampleGstarFolder);
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/DIR=" + cad.string() + "/"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  EXPECT_NE(r.log.find("Okno wyboru folderu \"Wskaż lokalizację GstarCAD\": " +
                       std::string(kSampleGstarFolder) + "\n"),
            std::string::npos) << r.log;
  EXPECT_EQ(Reg(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Dir"),
            std::string(kGstarProduct) + "\\");
}

TEST_F(SetupTest, ReinstallationKeepsACopyOfTheEarlierOne) {
  ASSERT_EQ(Run({"3", "/VERYSILENT", "/RELEASE=2024", "/OWNER=Pierwsza"}).exitCode, 0);
  // Read before the second run, which writes a new "tvk.ini" in the same place; the copy must hold
  // these earlier bytes.
  const std::string firstIni = ReadWindowsFile(std::string(kGstarProduct) + "\\tvk.ini");
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/BACKUP=YES", "/REINSTALLALL"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  // The copy lies beside the product folder, under the same name with an underscore added.
  const std::string copy = std::string(kGstarProduct) + "_";
  EXPECT_EQ(ReadWindowsFile(copy + "\\tvk.ini"), firstIni);
  EXPECT_TRUE(Exists(copy + "\\Uninstall.dat"));
  EXPECT_TRUE(Exists(std::string(kGstarProduct) + "\\Uninstall.dat"));
  EXPECT_NE(r.log.find("[Ostrzeżenie] Instalator wykrył zainstalową wersję programu Tervo_K V17, o "
                       "numerze: 17.25.04.2\nznajdującą się w folderze: " +
                       std::string(kGstarProduct) + "\n"),
            std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Odpowiedź: Tak\n[Informacja] Kopia poprzedniej wersji znajduje się w "
                       "folderze \"" + copy + "\"\n"),
            std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Kopia poprzedniej wersji: " + copy + "\n"), std::string::npos);
  EXPECT_NE(r.log.find("Kopiuj ponownie wszystkie pliki: zaznaczone\n"), std::string::npos);
  // The owner of the earlier installation is proposed again.
  EXPECT_EQ(Reg(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Firma"), "Pierwsza");
}

TEST_F(SetupTest, BackupNoInstallsOverTheEarlierOne) {
  ASSERT_EQ(Run({"3", "/VERYSILENT", "/RELEASE=2024"}).exitCode, 0);
  // The lower-case "no" is deliberate input: the value of /BACKUP is accepted in either case, as
  // the answer "Nie" in the log shows.
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/BACKUP=no"});
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_NE(r.log.find("\nOdpowiedź: Nie\n"), std::string::npos) << r.log;
  EXPECT_FALSE(Exists(std::string(kGstarProduct) + "_"));
  // This text begins both the notice and the report line that the /BACKUP=YES test looks for, so
  // one search rules out both.
  EXPECT_EQ(r.log.find("Kopia poprzedniej wersji"), std::string::npos) << r.log;
  EXPECT_TRUE(Exists(std::string(kGstarProduct) + "\\tvk.ini"));
}

TEST_F(SetupTest, BackupCancelWritesNothingAndEndsWithTwo) {
  ASSERT_EQ(Run({"3", "/VERYSILENT", "/RELEASE=2024"}).exitCode, 0);
  // The snapshots are taken after the first installation and before the cancelled run. Comparing
  // the hives byte for byte also catches a change to a value that no test reads by name.
  const std::string uninstallLog = ReadWindowsFile(std::string(kGstarProduct) + "\\Uninstall.dat");
  const std::string systemHive = ReadHostFile(prefixDir_ / "system.reg");
  const std::string userHive = ReadHostFile(prefixDir_ / "user.reg");
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/BACKUP=CANCEL"});
  EXPECT_EQ(r.exitCode, 2) << r.log;
  EXPECT_EQ(ReadWindowsFile(std::string(kGstarProduct) + "\\Uninstall.dat"), uninstallLog);
  EXPECT_FALSE(Exists(std::string(kGstarProduct) + "_"));
  EXPECT_EQ(ReadHostFile(prefixDir_ / "system.reg"), systemHive);
  EXPECT_EQ(ReadHostFile(prefixDir_ / "user.reg"), userHive);
  EXPECT_NE(r.log.find("\nOdpowiedź: Anuluj\n"), std::string::npos) << r.log;
  EXPECT_TRUE(r.log.ends_with("Wynik: Instalację anulowano (/BACKUP=CANCEL): powrót do strony "
                              "\"3\" (kod wyjścia 2)\n")) << r.log;
  EXPECT_NE(r.out.find("Zainstalowane pliki: 0\n"), std::string::npos) << r.out;
}

TEST_F(SetupTest, NewerInstalledVersionNeedsForce) {
  auto key = machine().registry().OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\tvk17");
  ASSERT_TRUE(key);
  // Newer by its second part: 26 exceeds 25, although the third part, 01, is lower than the 04 of
  // the version being installed.
  key.key->WriteString("Ver", "17.26.01.1");
  // Taken after the version above is written, so a difference found later can only come from the
  // refused run.
  const std::string systemHive = ReadHostFile(prefixDir_ / "system.reg");

  const SetupResult refused = Run({"3", "/VERYSILENT", "/RELEASE=2024"});
  EXPECT_EQ(refused.exitCode, 3);
  EXPECT_NE(refused.log.find("Strona 5 \"5\"\n"), std::string::npos) << refused.log;
  EXPECT_NE(refused.log.find("Zainstalowana jest nowsza wersja programu, a nie podano /FORCE: "
                             "Ostrzeżenie!\nAktualnie, zainstalowana wersja programu [17.26.01.1] "
                             "jest nowsza od tej, która ma być instalowana [17.25.04.2].\n"),
            std::string::npos) << refused.log;
  EXPECT_EQ(ReadHostFile(prefixDir_ / "system.reg"), systemHive);
  EXPECT_FALSE(Exists(std::string(kGstarProduct)));

  // The refused run left the registry as it was, so this run meets the same newer version and
  // differs only in /FORCE.
  const SetupResult forced = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/FORCE"});
  EXPECT_EQ(forced.exitCode, 0) << forced.log;
  // The three pages are searched as one text, which fixes their order: the warning page comes
  // first, and the installation then goes on with pages 0 and 1.
  EXPECT_NE(forced.log.find("Strona 5 \"5\"\nInstalacja mimo nowszej wersji (/FORCE): przycisk "
                            "\"Instaluj\"\nStrona 0 \"Srodowisko\"\nStrona 1 \"Wersja\"\n"),
            std::string::npos) << forced.log;
  // The forced run replaces the newer number in the record with its own, lower one.
  EXPECT_EQ(Reg(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver"), "17.25.04.2");
}

}  // namespace
}  // namespace tvk::testing
