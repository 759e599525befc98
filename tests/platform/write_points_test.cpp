// The write points of the file layer and the registry: what production
// binds, and what a wrapper put around them is asked, in which order.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file_writes.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "platform/registry/registry_writes.h"
#include "testkit/faults.h"
#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {

// Tells each question it is asked, then passes it on.
class TellingFileWrites final : public FileWrites {
 public:
  // Both arguments are kept by reference: the test reads the same list that the wrapper fills, and
  // the answers come from the inner object.
  TellingFileWrites(std::vector<std::string>& told, FileWrites& inner) : told_(told), inner_(inner) {}
  bool MayChange(std::string_view path) override {
    told_.push_back("change " + std::string(path));
    return inner_.MayChange(path);
  }
  void Opening(std::string_view path) override {
    told_.push_back("open " + std::string(path));
    inner_.Opening(path);
  }
  std::uint64_t Writing(std::string_view path, std::uint64_t bytes) override {
    told_.push_back("write " + std::string(path) + " " + std::to_string(bytes));
    return inner_.Writing(path, bytes);
  }
  // The host path is left out of the entry because it depends on where the temporary prefix lies.
  std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& host) override {
    told_.push_back("free");
    return inner_.FreeSpace(host);
  }

 private:
  std::vector<std::string>& told_;
  FileWrites& inner_;
};

// Notes the questions about hives and keys in order, but only adds up the bytes of saves. The
// expected list therefore does not depend on how large a hive file is.
class TellingRegistryWrites final : public RegistryWrites {
 public:
  TellingRegistryWrites(std::vector<std::string>& told, RegistryWrites& inner) : told_(told), inner_(inner) {}
  bool HiveWritable(RegRoot root, const std::string& hivePath) override {
    // Keeps the file name only, so ".../user.reg" becomes "user.reg". Without a slash, npos + 1
    // wraps to 0 and the whole path is kept.
    told_.push_back("hive " + hivePath.substr(hivePath.rfind('/') + 1));
    return inner_.HiveWritable(root, hivePath);
  }
  KeyRights Rights(RegRoot root, std::string_view key) override {
    told_.push_back("rights " + std::string(key));
    return inner_.Rights(root, key);
  }
  bool MayDeleteTree(RegRoot root, std::string_view key) override {
    told_.push_back("delete " + std::string(key));
    return inner_.MayDeleteTree(root, key);
  }
  std::uint64_t Writing(const std::string& hivePath, std::uint64_t bytes) override {
    written_ += bytes;
    return inner_.Writing(hivePath, bytes);
  }
  std::uint64_t written() const { return written_; }
  // Forgets the bytes of earlier saves, so that written() covers only what follows.
  void Restart() { written_ = 0; }

 private:
  std::vector<std::string>& told_;
  RegistryWrites& inner_;
  std::uint64_t written_ = 0;
};

// The order matters: the real bindings are compared first, because the first call of Faults
// replaces them. Further calls, by machine or by registry, must return the same model instead of
// wrapping again.
TEST(WritePoints, ProductionBindsTheHostAndFaultsWrapItOnce) {
  tvk::testing::TempPrefix prefix;
  Machine& machine = prefix.machine();
  EXPECT_EQ(&machine.writes(), &RealFileWrites());
  EXPECT_EQ(&machine.registry().writes(), &RealRegistryWrites());
  tvk::testing::FaultModel& faults = tvk::testing::Faults(machine);
  EXPECT_EQ(&tvk::testing::Faults(machine), &faults);
  EXPECT_EQ(&tvk::testing::Faults(machine.registry()), &faults);  // one model for files and hives
  EXPECT_NE(&machine.writes(), &RealFileWrites());
  EXPECT_NE(&machine.registry().writes(), &RealRegistryWrites());
}

TEST(WritePoints, FileLayerAsksBeforeEachChange) {
  tvk::testing::TempPrefix prefix;
  std::vector<std::string> told;
  // The argument takes the current binding before WrapFileWrites replaces it, so the wrapper
  // passes its questions to the former one and not to itself.
  prefix.machine().WrapFileWrites(std::make_shared<TellingFileWrites>(told, prefix.machine().writes()));
  ASSERT_TRUE(CreateDirectory("C:\\Dane"));
  ASSERT_TRUE(WriteFileAtomic("C:\\Dane\\a.txt", "abc"));
  {
    // The inner scope destroys the file before the copy starts, so anything asked on closing would
    // come ahead of the copy's questions.
    File f = File::CreateAlways("C:\\Dane\\b.txt");
    f.Write("12345");
  }
  ASSERT_TRUE(CopyFile("C:\\Dane\\b.txt", "C:\\Dane\\c.txt", true));
  ASSERT_TRUE(DeleteFile("C:\\Dane\\a.txt"));
  ASSERT_TRUE(FreeSpace("C:\\Dane").has_value());
  // The whole list is compared, so an extra question fails the test as much as a missing one.
  // Creating a folder and deleting a file ask only for the change, while writes go through change,
  // open and write with the byte count. The copy asks about its destination c.txt and never about
  // its source b.txt.
  const std::vector<std::string> expected = {
      "change C:\\Dane",
      "change C:\\Dane\\a.txt", "open C:\\Dane\\a.txt", "write C:\\Dane\\a.txt 3",
      "change C:\\Dane\\b.txt", "open C:\\Dane\\b.txt", "write C:\\Dane\\b.txt 5",
      "change C:\\Dane\\c.txt", "open C:\\Dane\\c.txt", "write C:\\Dane\\c.txt 5",
      "change C:\\Dane\\a.txt",
      "free",
  };
  EXPECT_EQ(told, expected);
}

TEST(WritePoints, RegistryAsksForRightsAndEveryByteOfASave) {
  tvk::testing::TempPrefix prefix;
  Registry& registry = prefix.machine().registry();
  std::vector<std::string> told;
  // Kept under its own type after it is handed to the registry, since Restart and written are not
  // part of RegistryWrites.
  auto telling = std::make_shared<TellingRegistryWrites>(told, registry.writes());
  registry.Wrap(telling);
  RegKey key = *registry.OpenOrCreate(RegRoot::CurrentUser, "Software\\Velmark\\Tvk17").key;
  key.WriteDword("Count", 7);
  // The lower-case spelling still finds the key, and the question repeats the path as the caller
  // spelled it. Opening for reading asks for rights alone, without the hive question.
  EXPECT_TRUE(registry.OpenReadOnly(RegRoot::CurrentUser, "software\\velmark").key.has_value());
  // Deleting a tree asks MayDeleteTree after the hive question, in place of Rights.
  EXPECT_TRUE(registry.DeleteKeyTree(RegRoot::CurrentUser, "Software\\Velmark"));
  const std::vector<std::string> expected = {
      "hive user.reg", "rights Software\\Velmark\\Tvk17",  // opened to be written
      "hive user.reg", "rights Software\\Velmark\\Tvk17",  // the value written
      "rights software\\velmark",                           // opened to be read
      "hive user.reg", "delete Software\\Velmark",
  };
  EXPECT_EQ(told, expected);
  // Every byte of a save is asked for.
  telling->Restart();
  registry.OpenOrCreate(RegRoot::CurrentUser, "Software\\Inne");
  // Equality with the file size means the save asked for the whole of user.reg, not just for the
  // key that was added.
  EXPECT_EQ(telling->written(), std::filesystem::file_size(prefix.dir() / "user.reg"));
}

}  // namespace
}  // namespace tvk::platform
