// /REPORT=FILE: the JSON document of a run, checked against the schema in
// the repository and against what the run itself wrote (its installation
// log, the printed report, the registry).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <string>

#include <signal.h>

#include "setup_fixture.h"

namespace tvk::testing {
namespace {

using platform::RegRoot;

QJsonObject ReadReport(const fs::path& file) {
  const std::string bytes = ReadHostFile(file);
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << bytes;
  return doc.object();
}

std::string Text(const QJsonValue& value) { return value.toString().toStdString(); }

// A whole installation: the document is valid, and each of its lists is
// what the run wrote.
TEST_F(SetupTest, ReportOfAnInstallationListsWhatTheRunWrote) {
  const fs::path report = root_.path() / "report.json";
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/REPORT=" + report.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(SchemaCheck(report), 0) << ReadHostFile(report);
  const QJsonObject doc = ReadReport(report);
  EXPECT_EQ(Text(doc["mode"]), "install");
  EXPECT_EQ(doc["environment"].toObject()["number"].toInt(), 3);
  EXPECT_EQ(Text(doc["environment"].toObject()["name"]), "GstarCAD");
  EXPECT_EQ(Text(doc["release"].toObject()["given"]), "2024");
  EXPECT_EQ(Text(doc["release"].toObject()["button"]), "rbGstar2024");
  const std::string product = std::string(kSampleGstarFolder) + "\\TervoK V17\\";
  EXPECT_EQ(Text(doc["targetFolder"]), product);
  EXPECT_EQ(Text(doc["outcome"].toObject()["result"]), "installed");
  EXPECT_EQ(doc["outcome"].toObject()["exitCode"].toInt(), 0);
  EXPECT_EQ(Text(doc["outcome"].toObject()["message"]), "instalacja zakończona pomyślnie");
  EXPECT_EQ(Text(doc["program"].toObject()["version"]), "17.25.04.2");

  // The installed files: the installation log's records of kinds 10 to 13,
  // in its order.
  std::vector<UninstallRecord> logged;
  for (const UninstallRecord& record : DecodeUninstallLog(ReadWindowsFile(product + "Uninstall.dat")))
    if (record.kind >= 10) logged.push_back(record);
  std::vector<UninstallRecord> listed;
  for (const QJsonValue& file : doc["filesInstalled"].toArray())
    listed.push_back({file.toObject()["kind"].toInt(), Text(file.toObject()["path"])});
  EXPECT_EQ(listed, logged);

  // The values: as many as the printed report counts, with their data as
  // the registry holds it now.
  const QJsonArray values = doc["registryValues"].toArray();
  EXPECT_NE(r.out.find("Zapisane wartości rejestru: " + std::to_string(values.size()) + "\n"), std::string::npos)
      << r.out;
  bool sawVersion = false;
  for (const QJsonValue& v : values) {
    const QJsonObject value = v.toObject();
    const RegRoot root = Text(value["root"]) == "HKEY_LOCAL_MACHINE" ? RegRoot::LocalMachine : RegRoot::CurrentUser;
    if (Text(value["type"]) == "REG_SZ") {
      EXPECT_EQ(Reg(root, Text(value["key"]), Text(value["name"])), Text(value["data"])) << Text(value["key"]);
    }
    sawVersion = sawVersion || (Text(value["key"]) == "Software\\Velmark\\tvk17" && Text(value["name"]) == "Ver" &&
                                Text(value["data"]) == "17.25.04.2" && root == RegRoot::LocalMachine);
  }
  EXPECT_TRUE(sawVersion);
  const std::string lnk = platform::GetEnvVar("USERPROFILE").value_or("") +
                          "\\Desktop\\Tervo_K V17 GstarCAD 2024 x64.lnk";
  EXPECT_EQ(Text(doc["shortcut"]), lnk);
  EXPECT_TRUE(doc["leftAsIs"].toArray().isEmpty());
  EXPECT_EQ(Text(doc["log"]), (root_.path() / "run.log").string());
}

// Runs that end before or without installing still leave a valid report
// that says how they ended, and list nothing they did not write.
TEST_F(SetupTest, ReportOfARunThatDidNotInstall) {
  struct Row {
    std::vector<std::string> args;
    int exitCode;
    std::string result;
    std::string message;
  };
  const std::vector<Row> rows = {
      {{"3", "/VERYSILENT", "/RELEASE=2023"}, 3, "notReady",
       "Wersji \"2023\" środowiska GstarCAD nie można wybrać (nie została odnaleziona)"},
      {{"3", "/VERYSILENT"}, 1, "refused", "Instalacja bez kreatora wymaga przełącznika /RELEASE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.result);
    const fs::path report = root_.path() / (row.result + ".json");
    std::vector<std::string> args = row.args;
    args.push_back("/REPORT=" + report.string());
    const SetupResult r = Run(args);
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
    ASSERT_EQ(SchemaCheck(report), 0) << ReadHostFile(report);
    const QJsonObject doc = ReadReport(report);
    EXPECT_EQ(Text(doc["outcome"].toObject()["result"]), row.result);
    EXPECT_EQ(doc["outcome"].toObject()["exitCode"].toInt(), row.exitCode);
    EXPECT_EQ(Text(doc["outcome"].toObject()["message"]), row.message);
    EXPECT_TRUE(doc["filesInstalled"].toArray().isEmpty());
    EXPECT_TRUE(doc["registryValues"].toArray().isEmpty());
  }
}

// The wizard window writes the same report, with the environment it had
// chosen when it ended; here a signal finds it on the release page, which it
// had not passed: no release button is chosen yet.
TEST_F(SetupTest, WizardWindowWritesItsReportToo) {
  WithOffscreenDisplay();
  windowLimitSeconds_ = 120;
  const fs::path report = root_.path() / "window.json";
  bool released = false;
  const SetupResult r = Run({"3", "/RELEASE=2024", "/REPORT=" + report.string()}, [&](pid_t pid) {
    released = WaitForText(root_.path() / "run.log", "Strona 0 \"Srodowisko\"\n", pid, 60000);
    kill(pid, SIGTERM);
  });
  ASSERT_TRUE(released) << r.err << r.log;
  EXPECT_EQ(r.exitCode, 5) << r.err << r.log;
  ASSERT_EQ(SchemaCheck(report), 0) << ReadHostFile(report);
  const QJsonObject doc = ReadReport(report);
  EXPECT_EQ(doc["environment"].toObject()["number"].toInt(), 3);
  EXPECT_EQ(Text(doc["release"].toObject()["given"]), "2024");
  EXPECT_TRUE(doc["release"].toObject()["button"].isNull());
  EXPECT_EQ(Text(doc["outcome"].toObject()["result"]), "aborted");
  EXPECT_EQ(Text(doc["outcome"].toObject()["message"]), "Przerwano sygnałem 15 przed rozpoczęciem instalacji");
  EXPECT_TRUE(doc["targetFolder"].isNull());
}

// A report that may not be written stops the run before anything happens:
// exit code 1, the named file and the machine as they were.
TEST_F(SetupTest, RefusedReportEndsWithOneAndTouchesNothing) {
  const std::string hive = ReadHostFile(prefixDir_ / "system.reg");
  const fs::path notes = root_.path() / "notes.json";
  { std::ofstream(notes) << "{\"moje\": 1}"; }
  for (const std::string& given : {(prefixDir_ / "system.reg").string(), notes.string()}) {
    SCOPED_TRACE(given);
    const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/REPORT=" + given});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.starts_with("tervok-setup: ")) << r.err;
    EXPECT_NE(r.err.find(given), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadHostFile(prefixDir_ / "system.reg"), hive);
  EXPECT_EQ(ReadHostFile(notes), "{\"moje\": 1}");
  EXPECT_FALSE(Exists(std::string(kSampleGstarFolder) + "\\TervoK V17"));
}

}  // namespace
}  // namespace tvk::testing
