// The quick reading of a record: the documents this program writes are read
// by it as the JSON parser reads them; every other form is left to the
// parser, and whatever the quick reading takes, the parser takes alike.
#include "lifecycle/record_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lifecycle/record_json.h"
#include "lifecycle/sample_record.h"

namespace tvk::lifecycle {
namespace {

TEST(RecordScan, ReadsWhatThisProgramWritesAsTheParserDoes) {
  InstallationRecord written = SampleRecord("Tervo_K V17 GstarCAD 2024 x64");
  // A file whose Windows name differs from its host name in more than its
  // folder.
  RecordedChange otherLeaf = written.changes[4];
  otherLeaf.hostPath = "/p/drive_c/inny/x.dat";
  otherLeaf.windowsPath = "C:\\inny\\X.DAT";
  written.changes.push_back(otherLeaf);
  const std::string document = RecordDocument(written);
  EXPECT_EQ(ScanRecord(document), written);
  EXPECT_EQ(ParseRecordTree(document), written);
  // No environment chosen (-1), no change.
  InstallationRecord bare;
  bare.programVersion = "17.25.04.2";
  bare.name = "x";
  ASSERT_EQ(bare.plan.environment, -1);
  EXPECT_EQ(ScanRecord(RecordDocument(bare)), bare);
}

struct OtherForm {
  const char* label;
  std::string from;
  std::string to;
};

// Valid forms of the same record that this program does not write: the
// parser reads each (as the same record), the quick reading none.
TEST(RecordScan, OtherFormsAreLeftToTheParser) {
  const InstallationRecord written = SampleRecord("Łęg");
  const std::string document = RecordDocument(written);
  const std::vector<OtherForm> forms = {
      {"a non-ASCII character escaped", "\"name\":\"\xc5\x81\xc4\x99g\"", "\"name\":\"\\u0141\\u0119g\""},
      {"a number with a fraction", "\"size\":19944", "\"size\":19944.0"},
      {"a number with an exponent", "\"format\":1", "\"format\":1e0"},
      {"a member of its own", "\"writtenAt\":", "\"comment\":\"x\",\"writtenAt\":"},
      {"the changes before their folders", "", ""},
  };
  for (const OtherForm& form : forms) {
    SCOPED_TRACE(form.label);
    std::string other = document;
    if (form.from.empty()) {
      const std::size_t folders = other.find(",\"folders\":");
      const std::size_t changes = other.find(",\"changes\":");
      ASSERT_LT(folders, changes);
      const std::string folderPart = other.substr(folders, changes - folders);
      other.erase(folders, changes - folders);
      other.insert(other.rfind('}'), folderPart);
    } else {
      const std::size_t at = other.find(form.from);
      ASSERT_NE(at, std::string::npos) << form.from;
      other.replace(at, form.from.size(), form.to);
    }
    EXPECT_EQ(ScanRecord(other), std::nullopt);
    EXPECT_EQ(ParseRecordTree(other), written);
    EXPECT_EQ(ParseRecord(other), written);
  }
}

// Every document one byte away from a written one (each byte left out, or
// put in its place, of characters that matter to JSON): where the quick
// reading takes it, the parser takes it as the same record. Most are
// refused by both.
TEST(RecordScan, WhatTheQuickReadingTakesTheParserTakesAlike) {
  InstallationRecord small = SampleRecord("a");
  small.changes.resize(5);
  const std::string document = RecordDocument(small);
  std::string bytes = "\"\\{}[],: 0159-.eatu/\x80\xc5\x81\n";
  bytes.push_back('\0');
  std::size_t taken = 0;
  for (std::size_t at = 0; at < document.size(); ++at) {
    std::vector<std::string> variants;
    variants.push_back(std::string(document).erase(at, 1));
    for (const char b : bytes) {
      std::string v = document;
      v[at] = b;
      variants.push_back(v);
      variants.push_back(std::string(document).insert(at, 1, b));
    }
    for (const std::string& v : variants) {
      const std::optional<InstallationRecord> quick = ScanRecord(v);
      if (!quick) continue;
      ++taken;
      const std::optional<InstallationRecord> parsed = ParseRecordTree(v);
      ASSERT_TRUE(parsed.has_value()) << "at " << at << ": " << v;
      ASSERT_EQ(*quick, *parsed) << "at " << at << ": " << v;
    }
  }
  // Changed texts and numbers, and spaces put in, are still records.
  EXPECT_GT(taken, document.size());
}

}  // namespace
}  // namespace tvk::lifecycle
