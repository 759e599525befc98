// The installation log "Uninstall.dat" read back: the decoder is the
// encoder's inverse for every kind and text the installer writes, and reads
// whole records only.
#include "support/uninstall_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/case_names.h"
#include "testkit/temp_prefix.h"
#include "testkit/uninstall_records.h"

namespace tvk {
namespace {

struct RecordCase {
  const char* name;
  std::int32_t kind;
  std::string path;     // as written (UTF-8)
  std::string stored;   // the record's text bytes (code page 1250)
  std::string decoded;  // the path read back
};

class UninstallRecordTest : public ::testing::TestWithParam<RecordCase> {
 protected:
  testing::TempPrefix prefix_;  // code page 1250
};

TEST_P(UninstallRecordTest, ReadsBackWhatWasWritten) {
  const RecordCase& c = GetParam();
  const std::string bytes = EncodeUninstallRecord(c.kind, c.path);
  ASSERT_EQ(bytes.size(), kUninstallRecordSize);
  EXPECT_EQ(DecodeUninstallLog(bytes), (std::vector<UninstallRecord>{{c.kind, c.decoded}}));
  EXPECT_EQ(DecodeUninstallLog(bytes, UninstallText::Stored), (std::vector<UninstallRecord>{{c.kind, c.stored}}));
}

INSTANTIATE_TEST_SUITE_P(
    Records, UninstallRecordTest,
    ::testing::Values(
        RecordCase{"ProductFolder", kLogProductDir, "C:\\CAD\\TervoK V17\\", "C:\\CAD\\TervoK V17\\",
                   "C:\\CAD\\TervoK V17\\"},
        RecordCase{"PolishLetters", kLogFile12, "C:\\Wspólne\\bloki\\ą.dwg", "C:\\Wsp\xf3lne\\bloki\\\xb9.dwg",
                   "C:\\Wspólne\\bloki\\ą.dwg"},
        RecordCase{"LetterTheCodePageLacks", kLogFile10, "C:\\dst\\Caf\xc3\xa8\xe6\x97\xa5.txt",
                   "C:\\dst\\Caf??.txt", "C:\\dst\\Caf??.txt"},
        RecordCase{"CutTo255Bytes", kLogShortcut, std::string(300, 'x'), std::string(255, 'x'),
                   std::string(255, 'x')},
        RecordCase{"Empty", kLogFile13, "", "", ""},
        RecordCase{"NegativeKind", -2, "C:\\a", "C:\\a", "C:\\a"},
        RecordCase{"HighKindBytes", 0x7f00010a, "C:\\b", "C:\\b", "C:\\b"}),
    testing::ByCaseName());

// Records come back in their order; bytes after the last whole record (a
// record torn by a full disk) are no record.
TEST(UninstallLogTest, RecordsInOrderAndAnIncompleteTailIgnored) {
  testing::TempPrefix prefix;  // code page 1250
  const std::string whole = EncodeUninstallRecord(kLogProductDir, "C:\\CAD\\TervoK V17\\") +
                            EncodeUninstallRecord(kLogFile12, "C:\\Wspólne\\bloki\\ą.dwg") +
                            EncodeUninstallRecord(kLogShortcut, std::string(300, 'x'));
  const std::vector<UninstallRecord> expected = {
      {0, "C:\\CAD\\TervoK V17\\"}, {12, "C:\\Wspólne\\bloki\\ą.dwg"}, {1, std::string(255, 'x')}};
  for (const std::size_t tail : {0, 1, 5, 100, 259}) {
    EXPECT_EQ(DecodeUninstallLog(whole + std::string(tail, '\x0c')), expected) << tail << " bytes after";
  }
  EXPECT_EQ(DecodeUninstallLog(""), std::vector<UninstallRecord>{});
  EXPECT_EQ(DecodeUninstallLog(whole.substr(0, 259)), std::vector<UninstallRecord>{});
}

// Whatever bytes a damaged log holds, a record's text is its length byte's
// count of bytes from its own record, never more than 255.
TEST(UninstallLogTest, ALengthByteNeverReadsPastItsRecord) {
  testing::TempPrefix prefix;
  std::string bytes = EncodeUninstallRecord(kLogFile10, "C:\\a") + EncodeUninstallRecord(kLogFile11, "C:\\b");
  bytes[4] = '\xff';
  const std::vector<UninstallRecord> records = DecodeUninstallLog(bytes, UninstallText::Stored);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, 10);
  EXPECT_EQ(records[0].path, "C:\\a" + std::string(251, '\0'));
  EXPECT_EQ(records[1], (UninstallRecord{11, "C:\\b"}));
}

// The log object of a run: creating it empties an earlier file, each
// record lands on the disk as it is appended, and a log that is not open
// (never created, or closed) refuses a record with the error the run
// reports instead of losing it.
TEST(UninstallLogTest, TheRunsLogOwnsItsFileFromCreationToClose) {
  testing::TempPrefix prefix;
  const std::string path = "C:\\Uninstall.dat";
  prefix.WriteFile(path, std::string(520, 'x'));
  UninstallLog log;
  EXPECT_FALSE(log.is_open());
  EXPECT_THROW(log.Append(kLogFile10, "C:\\a"), platform::IoError);
  log.Create(path);
  EXPECT_TRUE(log.is_open());
  EXPECT_EQ(prefix.ReadFile(path), "");
  log.Append(kLogProductDir, "C:\\CAD\\TervoK V17\\");
  EXPECT_EQ(prefix.ReadFile(path), EncodeUninstallRecord(kLogProductDir, "C:\\CAD\\TervoK V17\\"));
  log.Append(kLogFile11, "C:\\b");
  log.Close();
  EXPECT_FALSE(log.is_open());
  try {
    log.Append(kLogFile12, "C:\\c");
    ADD_FAILURE() << "a record after the log was closed";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.code(), platform::kErrorAccessDenied);
    EXPECT_STREQ(e.what(), "Plik \"Uninstall.dat\" nie jest otwarty.");
  }
  EXPECT_EQ(DecodeUninstallLog(prefix.ReadFile(path)),
            (std::vector<UninstallRecord>{{0, "C:\\CAD\\TervoK V17\\"}, {11, "C:\\b"}}));
}

}  // namespace
}  // namespace tvk
