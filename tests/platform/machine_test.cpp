// Opening the machine prefix: where it lives, the built-in template, and
// the refusal of a prefix on which Wine runs.
#include "platform/prefix/machine.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/prefix/environment.h"
#include "platform/prefix/template.h"
#include "testkit/real_wine.h"
#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {
namespace fs = std::filesystem;

// Sets host variables for one test and puts the old values back.
class HostEnv {
 public:
  // A variable that was not set before is removed again, not left behind as an empty string.
  ~HostEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  // A null value removes the variable from the environment.
  void Set(const std::string& name, const char* value) {
    // Only the first call for a name saves the old value. A second one would save what the test
    // itself had set, and the destructor would then restore that.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      // Copied into a string, because a later setenv or unsetenv may invalidate the pointer from
      // getenv.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  // Keyed by variable name; an empty optional means the variable was not set.
  std::map<std::string, std::optional<std::string>> saved_;
};

// Gives an empty string for a file that cannot be opened, so a missing file shows up as a failed
// comparison rather than an exception.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MachineTest, DefaultPrefixLocation) {
  struct Case {
    const char* wineprefix;
    const char* xdg;
    const char* home;
    const char* want;
  };
  // The rows follow the order of preference: WINEPREFIX is taken as it is, then tervok/sandbox is
  // put under XDG_DATA_HOME, then under .local/share of HOME, and last under that of the account.
  // An empty variable counts as unset: with WINEPREFIX "" and XDG_DATA_HOME "/x/data" the result
  // is /x/data/tervok/sandbox.
  const Case cases[] = {
      {"/srv/wine/cad", "/x/data", "/home/jan", "/srv/wine/cad"},
      {nullptr, "/x/data", "/home/jan", "/x/data/tervok/sandbox"},
      {"", "/x/data", "/home/jan", "/x/data/tervok/sandbox"},
      {nullptr, nullptr, "/home/jan", "/home/jan/.local/share/tervok/sandbox"},
      {nullptr, "", "/home/jan", "/home/jan/.local/share/tervok/sandbox"},
      {nullptr, nullptr, nullptr, nullptr},  // the account's home folder
  };
  for (const Case& c : cases) {
    // Lives for one round, so every row starts from the real environment.
    HostEnv env;
    env.Set("WINEPREFIX", c.wineprefix);
    env.Set("XDG_DATA_HOME", c.xdg);
    env.Set("HOME", c.home);
    // The account's folder comes from the user database, which does not depend on the HOME removed
    // above.
    const fs::path want = c.want ? fs::path(c.want) : fs::path(getpwuid(getuid())->pw_dir) / ".local/share/tervok/sandbox";
    EXPECT_EQ(Machine::DefaultPrefixDir(), want) << want;
  }
}

TEST(MachineTest, TemplateUserName) {
  HostEnv env;
  env.Set("HOME", "/home/jan");
  env.Set("USER", "jan");
  EXPECT_EQ(TemplateUserName(), "jan");
  env.Set("HOME", nullptr);  // USER counts only together with HOME
  const std::string fromPasswd = TemplateUserName();
  EXPECT_NE(fromPasswd, "jan");
  EXPECT_FALSE(fromPasswd.empty());
  // HOME has to be back before the loop. Without it USER would be ignored, and every name below
  // would pass without being examined.
  env.Set("HOME", "/home/jan");
  for (const char* unusable : {"", "..", ".", "../etc", "a\\b", "a:b"}) {
    env.Set("USER", unusable);  // never a folder outside drive_c/users
    EXPECT_EQ(TemplateUserName(), fromPasswd) << unusable;
  }
}

TEST(MachineTest, EmptyFolderGetsTheTemplate) {
  tvk::testing::TempDir temp;
  const fs::path dir = temp.path() / "prefix";
  // The folder exists but is empty, which still counts as a new prefix. One that holds any file is
  // left as it is, as a later test checks.
  fs::create_directory(dir);
  const auto machine = Machine::Open(dir);
  EXPECT_EQ(machine->dir(), dir);
  // The target is relative to dosdevices, so it still leads to drive_c when the prefix is moved.
  EXPECT_EQ(fs::read_symlink(dir / "dosdevices" / "c:"), fs::path("../drive_c"));
  EXPECT_EQ(fs::read_symlink(dir / "dosdevices" / "z:"), fs::path("/"));
  // Wine reads this word as a request not to update the prefix by itself.
  EXPECT_EQ(Slurp(dir / ".update-timestamp"), "disable\n");
  const std::string system = Slurp(dir / "system.reg");
  const std::string user = Slurp(dir / "user.reg");
  EXPECT_TRUE(system.starts_with("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n"));
  EXPECT_TRUE(user.starts_with(
      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n"));
  const std::string name = TemplateUserName();
  for (const std::string& rel : std::vector<std::string>{"windows/system32", "windows/temp", "windows/Fonts", "ProgramData", "Program Files/Common Files",
        "Program Files (x86)/Common Files", "users/Public/Desktop", "users/" + name + "/Desktop",
        "users/" + name + "/Documents", "users/" + name + "/AppData/Roaming", "users/" + name + "/AppData/Local",
        "users/" + name + "/Temp", "users/" + name + "/AppData/Local/Temp"}) {
    const fs::path p = dir / "drive_c" / rel;
    // symlink_status does not follow links, so a link to a folder fails here although plain
    // is_directory would accept it.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(p))) << rel;  // real folders, not links
  }
  // No work folder of the template is left beside the prefix.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST(MachineTest, TemplateRegistryHoldsWhatTheInstallerReads) {
  tvk::testing::TempPrefix prefix;
  Registry& reg = prefix.machine().registry();
  const std::string name = TemplateUserName();
  struct Case {
    RegRoot root;
    const char* key;
    const char* value;
    std::string want;
  };
  // Shell Folders holds finished paths, while the AppData value of User Shell Folders is expected
  // with %USERPROFILE% still unexpanded. The user's name is part of several values, so they are
  // built from TemplateUserName instead of being fixed.
  const Case cases[] = {
      {RegRoot::LocalMachine, "System\\CurrentControlSet\\Control\\Nls\\CodePage", "ACP", "1250"},
      {RegRoot::LocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner", ""},
      {RegRoot::LocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOrganization", ""},
      {RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir",
       "C:\\Program Files\\Common Files"},
      {RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
       "Common AppData", "C:\\ProgramData"},
      {RegRoot::LocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-0-0-0-1000",
       "ProfileImagePath", "C:\\users\\" + name},
      {RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Desktop",
       "C:\\users\\" + name + "\\Desktop"},
      {RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
       "AppData", "%USERPROFILE%\\AppData\\Roaming"},
      {RegRoot::CurrentUser, "Environment", "TEMP", "C:\\users\\" + name + "\\Temp"},
      {RegRoot::CurrentUser, "Volatile Environment", "USERPROFILE", "C:\\users\\" + name},
  };
  for (const Case& c : cases) {
    const RegOpenResult key = reg.OpenReadOnly(c.root, c.key);
    // Stops the test when the key is missing, since the next line uses the opened key.
    ASSERT_TRUE(key) << c.key;
    EXPECT_EQ(key.key->ReadString(c.value), c.want) << c.key << " " << c.value;
  }
  EXPECT_TRUE(reg.KeyExists(RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  EXPECT_TRUE(reg.KeyExists(RegRoot::LocalMachine, "Software\\Wine"));
  EXPECT_TRUE(reg.KeyExists(RegRoot::CurrentUser, "Software\\Wine"));
}

TEST(MachineTest, UserNameOutsideAsciiIsEscapedInTheHives) {
  HostEnv env;
  // Both variables have to be set before the TempPrefix is made, because the template takes the
  // user's name while it is being created.
  env.Set("HOME", "/home/lukasz");
  env.Set("USER", "Łukasz");
  tvk::testing::TempPrefix prefix;
  // Ł is U+0141, and the hive stores it as a backslash followed by x141. The folder on disk and
  // the values returned below carry the letter itself.
  EXPECT_NE(Slurp(prefix.dir() / "user.reg").find("\"USERNAME\"=\"\\x141ukasz\""), std::string::npos);
  EXPECT_TRUE(fs::is_directory(prefix.dir() / "drive_c" / "users" / "Łukasz" / "Desktop"));
  EXPECT_EQ(GetEnvVar("APPDATA"), "C:\\users\\Łukasz\\AppData\\Roaming");
  EXPECT_EQ(SpecialFolder(kCsidlDesktop), "C:\\users\\Łukasz\\Desktop");
}

TEST(MachineTest, MissingFolderIsCreatedAndAFilledOneIsKept) {
  tvk::testing::TempDir temp;
  const fs::path deep = temp.path() / "a" / "b" / "prefix";
  // Also creates the parents a and b. The returned machine is dropped at once; what counts is the
  // files it leaves.
  Machine::Open(deep);
  EXPECT_TRUE(fs::exists(deep / "system.reg"));
  const fs::path filled = temp.path() / "filled";
  fs::create_directory(filled);
  std::ofstream(filled / "notes.txt") << "mine";
  Machine::Open(filled);
  // A folder with content but no hives opens without an error and gets no template, so nothing is
  // added to a folder that already holds files.
  EXPECT_FALSE(fs::exists(filled / "system.reg"));
  EXPECT_EQ(Slurp(filled / "notes.txt"), "mine");
  // A path that names a regular file cannot be a prefix.
  EXPECT_THROW(Machine::Open(filled / "notes.txt"), MachineError);
}

TEST(MachineTest, CurrentOpensTheDefaultPrefixOnFirstUse) {
  tvk::testing::TempDir temp;
  HostEnv env;
  // Points the default location into the temporary folder, so the test never opens the prefix of
  // the person running it.
  env.Set("WINEPREFIX", (temp.path() / "sandbox").c_str());
  // Takes away the current machine, so that Current has to open one itself. When the test ends,
  // this goes before env does, while WINEPREFIX still has the test's value.
  ScopedMachine none(nullptr);
  Machine& opened = Machine::Current();
  EXPECT_EQ(opened.dir(), temp.path() / "sandbox");
  EXPECT_TRUE(fs::exists(temp.path() / "sandbox" / "system.reg"));
  EXPECT_EQ(&Machine::Current(), &opened);  // opened once, then current
}

TEST(MachineTest, DamagedHiveIsRefusedAtOpen) {
  tvk::testing::TempDir temp;
  const fs::path dir = temp.path() / "prefix";
  Machine::Open(dir);
  // Replaces a good hive with one that has a UTF-8 mark before its header. The unnamed stream
  // closes at the end of the statement, so the bytes are in the file before Open reads it.
  std::ofstream(dir / "user.reg", std::ios::trunc) << "\xEF\xBB\xBFWINE REGISTRY Version 2\n";
  EXPECT_THROW(Machine::Open(dir), MachineError);
  // The refusal must not repair or rewrite the hive.
  EXPECT_EQ(Slurp(dir / "user.reg"), "\xEF\xBB\xBFWINE REGISTRY Version 2\n");
}

TEST(MachineTest, ScopedMachineRestoresThePrevious) {
  // TempPrefix makes its machine the current one, which is what the last check expects to find
  // again.
  tvk::testing::TempPrefix outer;
  tvk::testing::TempDir temp;
  {
    ScopedMachine scoped(Machine::Open(temp.path() / "inner"));
    EXPECT_EQ(Machine::Current().dir(), temp.path() / "inner");
  }
  EXPECT_EQ(&Machine::Current(), &outer.machine());
}

TEST(MachineTest, PrefixWithARunningWineserverIsRefused) {
  TVK_REQUIRE_REAL_WINE();
  tvk::testing::TempDir temp;
  const fs::path dir = temp.path() / "prefix";
  Machine::Open(dir);
  const std::string env = "WINEPREFIX='" + dir.string() + "' WINEDEBUG=-all ";
  // With -p the server stays running although no Wine program uses it, so it is still there when
  // Open looks.
  ASSERT_EQ(std::system((env + "wineserver -p").c_str()), 0);
  try {
    Machine::Open(dir);
    // Records the failure without leaving the test, so the server is still shut down below.
    ADD_FAILURE() << "no MachineError";
  } catch (const MachineError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Na tym prefiksie działa wineserver, który nadpisałby zmiany w rejestrze. "
              "Zamknij programy Wine (wineserver -k) i spróbuj ponownie: " + dir.string());
  }
  // -k stops the server and -w waits until it is gone; without the wait, the next Open could still
  // meet it. The variables are repeated because the shell applies them to one command only.
  ASSERT_EQ(std::system((env + "wineserver -k; " + env + "wineserver -w").c_str()), 0);
  EXPECT_NO_THROW(Machine::Open(dir));
}

}  // namespace
}  // namespace tvk::platform
