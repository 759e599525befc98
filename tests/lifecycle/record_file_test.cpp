// The record's file: written whole and read back as written, named by an
// encoded file name, refused with a Polish message when it does not parse;
// the names of the installations on a machine and the choice of one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "lifecycle/record.h"
#include "lifecycle/record_json.h"
#include "lifecycle/sample_record.h"
#include "platform/files/files.h"
#include "platform/files/sha256.h"
#include "platform/prefix/machine.h"
#include "testkit/temp_prefix.h"

namespace tvk::lifecycle {
namespace {

namespace fs = std::filesystem;
using platform::Before;
using platform::RegRoot;
using platform::RegType;
using What = RecordedChange::What;

constexpr std::string_view kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class RecordFileTest : public ::testing::Test {
 protected:
  platform::Machine& machine() { return prefix_.machine(); }
  fs::path Folder() { return machine().dir() / "tervok-records"; }
  void Entry(std::string_view name, std::string_view uninstallString = "") {
    auto key = machine().registry().OpenOrCreate(RegRoot::LocalMachine, std::string(kUninstall) + std::string(name));
    ASSERT_TRUE(key);
    if (!uninstallString.empty()) key.key->WriteString("UninstallString", uninstallString);
  }
  void Put(std::string_view fileName, std::string_view bytes) {
    fs::create_directories(Folder());
    std::ofstream(Folder() / std::string(fileName), std::ios::binary) << bytes;
  }
  static InstallationRecord Sample(std::string name) { return SampleRecord(std::move(name)); }

  tvk::testing::TempPrefix prefix_;
};

TEST_F(RecordFileTest, ARecordIsReadBackAsWrittenWhateverItsNameHolds) {
  for (const std::string name : {"Tervo_K V17 GstarCAD 2024 x64", "a/b\\..%c", ".ukryty", "Łęg"}) {
    SCOPED_TRACE(name);
    const InstallationRecord written = Sample(name);
    WriteRecord(machine(), written);
    const fs::path file = RecordPath(machine(), name);
    EXPECT_EQ(file.parent_path(), Folder());
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(ReadRecord(machine(), name), written);
  }
  EXPECT_EQ(RecordPath(machine(), "a/b\\..%c"), (Folder() / "a%2Fb%5C..%25c.json").string());
  EXPECT_EQ(RecordPath(machine(), ".ukryty"), (Folder() / "%2Eukryty.json").string());
  // Names compared without regard to case, each listed as the record holds it.
  EXPECT_EQ(ReadRecord(machine(), "TERVO_K v17 gstarcad 2024 X64")->name, "Tervo_K V17 GstarCAD 2024 x64");
  EXPECT_EQ(RecordedInstallations(machine()),
            (std::vector<std::string>{".ukryty", "a/b\\..%c", "Tervo_K V17 GstarCAD 2024 x64", "Łęg"}));
  EXPECT_EQ(ReadRecord(machine(), "Tervo_K V17 AutoCAD 2024"), std::nullopt);
  // Only the records are left in the folder: no temporary file stays.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(Folder())) files += e.path().extension() == ".json" ? 1 : 100;
  EXPECT_EQ(files, 4u);
}

struct DamagedRow {
  const char* label;
  const char* bytes;
  const char* reason;
};

TEST_F(RecordFileTest, ARecordThatDoesNotParseIsRefusedWithAPolishMessage) {
  const std::string path = (Folder() / "Zepsuty.json").string();
  const std::vector<DamagedRow> rows = {
      {"not JSON", "{\"format\": 1,", "to nie jest poprawny dokument JSON"},
      {"empty", "", "to nie jest poprawny dokument JSON"},
      {"an array", "[1]", "to nie jest poprawny dokument JSON"},
      {"a later format", "{\"format\": 2}", "nieznana wersja zapisu 2"},
      {"a member missing", "{\"format\": 1}", "błędny element \"program\""},
  };
  for (const DamagedRow& row : rows) {
    SCOPED_TRACE(row.label);
    Put("Zepsuty.json", row.bytes);
    try {
      ReadRecord(machine(), "zepsuty");
      ADD_FAILURE() << "read";
    } catch (const RecordError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Zapis instalacji \"" + path + "\" jest uszkodzony i nie zostanie użyty: " + row.reason);
    }
  }
  // A record whose change names a folder it does not list.
  WriteRecord(machine(), Sample("Zepsuty"));
  std::ifstream in(path, std::ios::binary);
  std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t at = document.find("\"folder\":0");
  ASSERT_NE(at, std::string::npos) << document;
  document.replace(at, 10, "\"folder\":9");
  Put("Zepsuty.json", document);
  try {
    ReadRecord(machine(), "Zepsuty");
    ADD_FAILURE() << "read";
  } catch (const RecordError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Zapis instalacji \"" + path + "\" jest uszkodzony i nie zostanie użyty: błędny element \"folder\"");
  }
}

// A record names its installation by the head of its document as this
// program writes it; a document laid out otherwise is read whole for its
// name, and one that is no record is listed by its file's name. (The file
// is named otherwise than the record holds, as by hand: the name listed
// shows which was taken.)
TEST_F(RecordFileTest, ARecordIsListedByTheNameItHolds) {
  WriteRecord(machine(), Sample("TERVO_K v17 z nagłówka"));
  std::ifstream in(RecordPath(machine(), "TERVO_K v17 z nagłówka"), std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string spaced = written;
  const std::size_t plan = spaced.find(",\"plan\":");
  ASSERT_NE(plan, std::string::npos);
  spaced.insert(plan + 1, " ");
  struct Row {
    const char* label;
    std::string bytes;
    const char* listed;
  };
  const std::vector<Row> rows = {
      {"as written", written, "TERVO_K v17 z nagłówka"},
      {"laid out otherwise", spaced, "TERVO_K v17 z nagłówka"},
      {"no record", "{\"format\": 1,", "zapis"},
      {"a head of a later format", "{\"format\":2,\"name\":\"Nowszy\",\"plan\":{}}", "zapis"},
      {"a head without its name", "{\"format\":1,\"name\":7,\"plan\":{}}", "zapis"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    fs::remove_all(Folder());
    Put("zapis.json", row.bytes);
    EXPECT_EQ(RecordedInstallations(machine()), std::vector<std::string>{row.listed});
  }
}

TEST_F(RecordFileTest, SelectionFindsTheOneNamedTheOneThereOrNamesTheCandidates) {
  using Status = Selection::Status;
  Selection none = SelectInstallation(machine(), std::nullopt);
  EXPECT_EQ(none.status, Status::NotFound);
  EXPECT_EQ(SelectInstallation(machine(), "Tervo_K V17 GstarCAD 2024 x64").status, Status::NotFound);

  WriteRecord(machine(), Sample("Tervo_K V17 GstarCAD 2024 x64"));
  Selection one = SelectInstallation(machine(), std::nullopt);
  EXPECT_EQ(one.status, Status::Found);
  EXPECT_EQ(one.name, "Tervo_K V17 GstarCAD 2024 x64");
  EXPECT_FALSE(one.legacy);

  // An uninstall entry of the product without a record: a legacy
  // installation; another program's entry is none of ours.
  Entry("Tervo_K V17 AutoCAD 2024", "C:\\Program Files\\Autodesk\\AutoCAD 2024\\TervoK V17\\Uninstall.exe");
  Entry("Tervo_K V17 GstarCAD 2024 x64");
  Entry("Inny program");
  Selection several = SelectInstallation(machine(), std::nullopt);
  EXPECT_EQ(several.status, Status::Several);
  EXPECT_EQ(several.candidates,
            (std::vector<std::string>{"Tervo_K V17 AutoCAD 2024", "Tervo_K V17 GstarCAD 2024 x64"}));

  Selection named = SelectInstallation(machine(), "tervo_k v17 autocad 2024");
  EXPECT_EQ(named.status, Status::Found);
  EXPECT_EQ(named.name, "Tervo_K V17 AutoCAD 2024");
  EXPECT_TRUE(named.legacy);
  EXPECT_EQ(LegacyProductFolder(machine(), named.name), "C:\\Program Files\\Autodesk\\AutoCAD 2024\\TervoK V17\\");
  EXPECT_EQ(LegacyProductFolder(machine(), "Tervo_K V17 GstarCAD 2024 x64"), std::nullopt);

  Selection planned = SelectInstallation(machine(), std::nullopt, "Tervo_K V17 GstarCAD 2024 x64");
  EXPECT_EQ(planned.status, Status::Found);
  EXPECT_FALSE(planned.legacy);
  Selection missing = SelectInstallation(machine(), "Tervo_K V17 Bricscad V24");
  EXPECT_EQ(missing.status, Status::NotFound);
  EXPECT_EQ(missing.name, "Tervo_K V17 Bricscad V24");
}

TEST_F(RecordFileTest, ALaterInstallationKeepsTheFirstBeforeImageOfEachItem) {
  InstallationRecord first = Sample("x");
  InstallationRecord second = Sample("x");
  // The second run found the first one's value and file, and did not touch
  // the key or the removed file.
  second.changes = {first.changes[0], first.changes[5]};
  second.changes[0].name = "OWNER";
  second.changes[0].before = Before::Present;
  second.changes[0].beforeType = RegType::Sz;
  second.changes[0].beforeData = "first's value";
  second.changes[1].beforeData = "first's file";
  second.changes[1].sha256 = std::string(64, 'b');
  MergeEarlier(second, first);
  // The earlier items the second run did not touch come first, in order
  // (the value deleted is the item the second run wrote again).
  ASSERT_EQ(second.changes.size(), 9u);
  const std::vector<std::size_t> kept = {1, 2, 3, 4, 6, 7, 8};
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(second.changes[i], first.changes[kept[i]]) << i;
  const RecordedChange& value = second.changes[7];
  EXPECT_EQ(value.name, "OWNER");
  EXPECT_EQ(value.beforeType, RegType::Binary);
  EXPECT_EQ(value.beforeData, std::string("\0\xff\x01", 3));
  const RecordedChange& file = second.changes[8];
  EXPECT_EQ(file.beforeData, "[a]\r\nb=1\r\n");
  EXPECT_EQ(file.sha256, std::string(64, 'b'));
}

// The record of a run is written as its journal is read, with the same
// bytes as the whole record built from the same changes and merged with the
// earlier record; only the changes that are left are in it: a file or value
// written twice is one entry (a value with its last data), a folder made and
// removed again leaves none of its entries, and an item the earlier record
// holds takes its first before-image from there.
TEST_F(RecordFileTest, ARunsRecordIsWrittenAsTheWholeRecordWouldBe) {
  const std::string name = "Tervo_K V17 GstarCAD 2024 x64";
  prefix_.WriteFile("C:\\Dane\\stary.txt", "stary");
  const InstallationRecord earlier = Sample(name);
  InstallationRecord head = Sample(name);
  head.changes.clear();
  const platform::ChangeRecording recording(machine().journal(), platform::KeepBefore::Yes);
  {
    auto key = machine().registry().OpenOrCreate(RegRoot::CurrentUser, "Software\\Velmark\\TervoK");
    ASSERT_TRUE(key);
    key.key->WriteString("Owner", "pierwszy");
    key.key->WriteString("OWNER", "drugi");
  }
  ASSERT_TRUE(platform::CreateDirectory("C:\\Dane\\Tymczasowy"));
  ASSERT_TRUE(platform::WriteFileAtomic("C:\\Dane\\Tymczasowy\\a.txt", "a"));
  ASSERT_TRUE(platform::WriteFileAtomic("C:\\Dane\\stary.txt", "drugi"));
  ASSERT_TRUE(platform::WriteFileAtomic("C:\\Dane\\stary.txt", "abc"));
  ASSERT_TRUE(platform::WriteFileAtomic("C:\\Dane\\nowy.txt", "abcd"));
  ASSERT_TRUE(platform::DeleteTree("C:\\Dane\\Tymczasowy"));

  WriteRunRecord(machine(), head, recording, &earlier);
  std::ifstream in(RecordPath(machine(), name), std::ios::binary);
  const std::string streamed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  InstallationRecord whole = head;
  whole.changes = ChangesOf(recording);
  MergeEarlier(whole, earlier);
  EXPECT_EQ(streamed, RecordDocument(whole));

  // The earlier changes of items not changed again (all but the value
  // and its deletion), then the run's own.
  const std::optional<InstallationRecord> read = ReadRecord(machine(), name);
  ASSERT_TRUE(read);
  const std::vector<RecordedChange>& c = read->changes;
  ASSERT_EQ(c.size(), 13u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(c[i], earlier.changes[i + 1]) << i;
  EXPECT_EQ(c[8].what, What::KeyCreated);
  EXPECT_EQ(c[8].key, "Software\\Velmark");
  EXPECT_EQ(c[9].what, What::KeyCreated);
  EXPECT_EQ(c[9].key, "Software\\Velmark\\TervoK");
  EXPECT_EQ(c[10].what, What::ValueWritten);
  EXPECT_EQ(c[10].name, "Owner");
  EXPECT_EQ(c[10].text, "drugi");
  EXPECT_EQ(c[10].beforeType, RegType::Binary);
  EXPECT_EQ(c[10].beforeData, std::string("\0\xff\x01", 3));
  EXPECT_EQ(c[11].what, What::FileWritten);
  EXPECT_EQ(c[11].windowsPath, "C:\\Dane\\stary.txt");
  EXPECT_EQ(c[11].before, Before::Present);
  EXPECT_EQ(c[11].beforeData, "stary");
  EXPECT_EQ(c[11].sha256, platform::Sha256Hex("abc"));
  EXPECT_EQ(c[11].size, 3u);
  EXPECT_EQ(c[12].windowsPath, "C:\\Dane\\nowy.txt");
  EXPECT_EQ(c[12].before, Before::Absent);
  EXPECT_EQ(c[12].sha256, platform::Sha256Hex("abcd"));
}

}  // namespace
}  // namespace tvk::lifecycle
