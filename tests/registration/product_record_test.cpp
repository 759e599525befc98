// The product record "Software\Velmark\tvk17": which value receives the
// product folder.
#include <map>
#include <string>

#include "registration/registration.h"
#include "registration_fixture.h"
#include "testkit/faults.h"

namespace tvk::testing {
namespace {

// Seeds the record with one set of values, calls WriteProductRecord and compares what the record
// holds afterwards. Dir receives the folder when it is absent, empty or equal apart from letter
// case, or when the folder is already in the isDel list; otherwise the folder goes into the first
// free isDel number. The other tests cover a hive without write access, which is tolerated in
// silence, and an unreadable key, which raises.
constexpr const char* kKey = "Software\\Velmark\\tvk17";
constexpr auto kHklm = platform::RegRoot::LocalMachine;

using Values = std::map<std::string, std::string>;

struct RecordCase {
  const char* what;
  Values before;
  const char* folder;
  Values after;  // "Dir" and every "isDel<n>" for n < 4
};

class ProductRecordTest : public RegistrationTest {};

// The isDel list is read from 0 up to the first missing number. With Dir=A and isDel1=B the search
// stops at the missing isDel0, so even folder B is written there and then stands in the record
// twice.
TEST_F(ProductRecordTest, FolderListRules) {
  const char* a = "C:\\A\\TervoK V17\\";
  const char* b = "C:\\B\\TervoK V17\\";
  const char* c = "C:\\C\\TervoK V17\\";
  const RecordCase cases[] = {
      {"first installation", {}, a, {{"Dir", a}}},
      {"same folder, other letter case", {{"Dir", "c:\\a\\tervok v17\\"}}, a, {{"Dir", a}}},
      {"second folder", {{"Dir", a}}, b, {{"Dir", a}, {"isDel0", b}}},
      {"again into isDel0's folder", {{"Dir", a}, {"isDel0", b}}, b, {{"Dir", b}, {"isDel0", b}}},
      {"a gap ends the list", {{"Dir", a}, {"isDel1", b}}, c,
       {{"Dir", a}, {"isDel0", c}, {"isDel1", b}}},
      {"a gap hides later folders", {{"Dir", a}, {"isDel1", b}}, b,
       {{"Dir", a}, {"isDel0", b}, {"isDel1", b}}},
      {"third folder", {{"Dir", a}, {"isDel0", b}}, c, {{"Dir", a}, {"isDel0", b}, {"isDel1", c}}},
      {"trailing backslash makes another folder", {{"Dir", "C:\\A\\TervoK V17"}}, a,
       {{"Dir", "C:\\A\\TervoK V17"}, {"isDel0", a}}},
      {"empty Dir", {{"Dir", ""}, {"isDel0", b}}, a, {{"Dir", a}, {"isDel0", b}}},
  };
  for (const RecordCase& rc : cases) {
    // Values left by the preceding case would otherwise count as this one's starting state.
    reg().DeleteKeyTree(kHklm, "Software\\Velmark");
    for (const auto& [name, value] : rc.before) Set(kHklm, kKey, name, value);
    WriteProductRecord(rc.folder, "Biuro Projektów Łódź");
    Values after;
    // Absent values stay out of the map, so an extra one makes the comparison fail.
    for (std::string name : {"Dir", "isDel0", "isDel1", "isDel2", "isDel3"}) {
      if (auto v = Get(kHklm, kKey, name)) after[name] = *v;
    }
    EXPECT_EQ(after, rc.after) << rc.what;
    EXPECT_EQ(Get(kHklm, kKey, "Ver"), "17.25.04.2") << rc.what;
    EXPECT_EQ(Get(kHklm, kKey, "Firma"), "Biuro Projektów Łódź") << rc.what;
  }
}

TEST_F(ProductRecordTest, WithoutWriteAccessNothingIsWrittenAndNothingRaised) {
  tvk::testing::Faults(prefix.machine()).SetHiveReadOnly(kHklm);
  EXPECT_NO_THROW(WriteProductRecord(kProductDir, ""));
  tvk::testing::Faults(prefix.machine()).SetHiveReadOnly(kHklm, false);
  EXPECT_FALSE(reg().KeyExists(kHklm, kKey));
}

TEST_F(ProductRecordTest, UnreadableRecordRaises) {
  Set(kHklm, kKey, "Dir", "C:\\A\\TervoK V17\\");
  // The fault comes after Set, which has to open the same key itself.
  tvk::testing::Faults(prefix.machine()).SetKeyFault(kHklm, kKey, tvk::testing::KeyFault::Unreadable);
  EXPECT_THROW(WriteProductRecord(kProductDir, ""), platform::RegistryError);
}

}  // namespace
}  // namespace tvk::testing
