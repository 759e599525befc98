/*
 * Writes product records below Software\Velmark and a default company into a test registry, then
 * checks what discovery puts into an InstallerState. The table cases call ReadDefaultOwner first,
 * so that its name is already proposed when DiscoverInstalledProduct runs and an owner found in a
 * record can replace it. Both functions get only the state; the registry they read is the one
 * filled through the CadMachine.
 */
#include "discovery/product.h"

#include <gtest/gtest.h>

#include "testkit/cad_machine.h"
#include "testkit/faults.h"
#include "support/helpers.h"

namespace tvk {
namespace {

using tvk::testing::KeyFault;

using platform::RegRoot;

struct Record {
  const char* name;
  const char* firma;  // nullptr: no value
  const char* ver;
};

struct ProductCase {
  const char* title;
  std::vector<Record> records;
  const char* defCompany;  // nullptr: no value
  // Expected return value: true in just those cases that have a Tvk17 key, in either letter case.
  // Tvk16 alone gives false, although its version and owner are still taken over.
  bool jestTervo;
  const char* sIstVer;
  const char* sIstFirma;
  const char* sOwner;
  // Compared as a whole vector, so the order and the stored spelling count: "tvk17" has to stay in
  // lower case.
  std::vector<std::string> names;
};

class ProductDiscoveryTest : public ::testing::TestWithParam<ProductCase> {
 protected:
  testing::CadMachine m_;
};

TEST_P(ProductDiscoveryTest, ReadsRecordAndOwner) {
  const ProductCase& c = GetParam();
  for (const Record& r : c.records) {
    const std::string key = std::string("Software\\Velmark\\") + r.name;
    // The key is made on its own, so a record exists even when one of its values is nullptr and
    // left unwritten.
    m_.Key(RegRoot::LocalMachine, key);
    if (r.firma) m_.Set(RegRoot::LocalMachine, key, "Firma", r.firma);
    if (r.ver) m_.Set(RegRoot::LocalMachine, key, "Ver", r.ver);
  }
  if (c.defCompany) {
    m_.Set(RegRoot::CurrentUser, "Software\\Microsoft\\MS Setup (ACME)\\User info", "DefCompany",
           c.defCompany);
  }
  InstallerState st;
  ReadDefaultOwner(st);
  EXPECT_EQ(DiscoverInstalledProduct(st), c.jestTervo);
  EXPECT_EQ(st.sIstVer, c.sIstVer);
  EXPECT_EQ(st.sIstFirma, c.sIstFirma);
  EXPECT_EQ(st.sOwner, c.sOwner);
  EXPECT_EQ(st.Names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductDiscoveryTest,
    ::testing::Values(
        ProductCase{"FirstInstallation", {}, "Biuro Projektów Łódź", false, "", "",
                    "Biuro Projektów Łódź", {}},
        ProductCase{"FirstInstallationNoDefault", {}, nullptr, false, "", "", "", {}},
        // Tvk16 is read after Tvk15; Tvk17 is not read, an owner is known.
        ProductCase{"ThreeVersions",
                    {{"Tvk15", "Firma 15", "15.1"}, {"Tvk16", "Firma 16", "16.2"},
                     {"Tvk17", "Firma 17", "17.1"}},
                    "Domyślna", true, "16.2", "Firma 16", "Firma 16",
                    {"Tvk15", "Tvk16", "Tvk17"}},
        ProductCase{"OnlyVersion17", {{"Tvk17", "Firma 17", "17.26.01.1"}}, "Domyślna", true,
                    "17.26.01.1", "Firma 17", "Firma 17", {"Tvk17"}},
        // Another product enumerated first keeps its owner and version.
        ProductCase{"OtherProductFirst", {{"Abc", "Inna", "3.0"}, {"Tvk17", nullptr, "17.1"}},
                    "Domyślna", true, "3.0", "Inna", "Inna", {"Abc", "Tvk17"}},
        ProductCase{"LowerCaseName", {{"tvk17", "Mała", "17.25.04.2"}}, nullptr, true,
                    "17.25.04.2", "Mała", "Mała", {"tvk17"}},
        // No owner recorded: the default owner stays proposed.
        ProductCase{"RecordWithoutOwner", {{"Tvk17", nullptr, "17.2"}}, "Domyślna", true, "17.2",
                    "", "Domyślna", {"Tvk17"}},
        ProductCase{"OtherProductOnly", {{"Tvk16", "Firma 16", "16.0"}}, nullptr, false, "16.0",
                    "Firma 16", "Firma 16", {"Tvk16"}}),
    [](const ::testing::TestParamInfo<ProductCase>& info) { return info.param.title; });

// Only the proposed owner is shortened: from 300 characters sIstFirma keeps all 300 and sOwner the
// first 255.
TEST(ProductDiscovery, OwnerIsCutTo255Characters) {
  testing::CadMachine m;
  const std::string longName(300, 'x');
  m.Set(RegRoot::LocalMachine, "Software\\Velmark\\Tvk17", "Firma", longName);
  InstallerState st;
  ReadDefaultOwner(st);
  EXPECT_TRUE(DiscoverInstalledProduct(st));
  EXPECT_EQ(st.sIstFirma, longName);
  EXPECT_EQ(st.sOwner, std::string(255, 'x'));
}

// A machine without records just gives false; a record that is there but cannot be read has to end
// in an exception instead.
TEST(ProductDiscovery, AnUnreadableRecordRaisesTheRegistryAccessError) {
  testing::CadMachine m;
  m.Set(RegRoot::LocalMachine, "Software\\Velmark\\Tvk17", "Firma", "X");
  tvk::testing::Faults(m.machine()).SetKeyFault(RegRoot::LocalMachine, "Software\\Velmark\\Tvk17",
                                   tvk::testing::KeyFault::Unreadable);
  InstallerState st;
  EXPECT_THROW(DiscoverInstalledProduct(st), RegistryAccessError);
}

}  // namespace
}  // namespace tvk
