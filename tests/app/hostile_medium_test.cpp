// Unattended runs from a hostile medium: names that are paths, special
// files, links out of the medium, archive bombs and deep entries, a medium
// that is its own target. Each run ends (the test's time limit bounds it),
// names the file at fault, ends with an exit code of the README's table and
// writes nothing outside the machine's drive C: (where the target and the
// temporary folder lie) and nothing into C:\windows.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "setup_fixture.h"
#include "tools/sample/medium.h"

namespace tvk::testing {
namespace {

constexpr std::string_view kGstarProduct = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17";
constexpr std::string_view kSecret = "tajna zawartość spoza nośnika";

void WriteHost(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Every regular file below `root` with its size and time, for comparison.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Files(const fs::path& root) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code e;
    if (it->is_symlink(e) || !it->is_regular_file(e)) continue;
    out[it->path().string()] = {it->file_size(e), it->last_write_time(e)};
  }
  return out;
}

struct HostileCase {
  std::string name;
  // Damages the medium; `outside` is a folder beside it, outside every
  // place the run may write.
  std::function<void(const fs::path& medium, const fs::path& outside)> prepare;
  int exitCode;
  std::string named;  // text of the message naming the file at fault
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

void ReplaceArchive(const fs::path& medium, const std::vector<ZipEntrySpec>& entries) {
  fs::remove(medium / "_ark" / "_ark.zxt");
  WriteZip(medium / "_ark" / "_ark.zxt", entries);
}

std::string DeepName() {
  std::string name;
  for (int i = 0; i < 2000; ++i) name += "a/";
  return name + "gleboki.dat";
}

std::vector<HostileCase> HostileCases() {
  return {
      {"BackslashName",
       [](const fs::path& m, const fs::path&) { WriteHost(m / "_exe" / "..\\..\\..\\..\\windows\\EVIL.dll", "zło"); },
       4, "\\_exe\\..\\..\\..\\..\\windows\\EVIL.dll]!\nNazwa pliku nie jest pojedynczą nazwą"},
      {"DotsName", [](const fs::path& m, const fs::path&) { WriteHost(m / "_ini" / "...", "kropki"); }, 4,
       "\\_ini\\...]!\nNazwa pliku nie jest pojedynczą nazwą"},
      {"DotDotArchiveEntry",
       [](const fs::path& m, const fs::path&) { ReplaceArchive(m, {{"ok.dat", "ok"}, {"..\\..\\EVIL.dll", "zło"}}); },
       4, "pozycja prowadzi poza folder docelowy: ..\\..\\EVIL.dll"},
      {"Fifo", [](const fs::path& m, const fs::path&) { ASSERT_EQ(mkfifo((m / "_exe" / "potok.dat").c_str(), 0644), 0); },
       4, "\\_exe\\potok.dat\". System nie może uzyskać dostępu do pliku."},
      {"DevZeroLink", [](const fs::path& m, const fs::path&) { fs::create_symlink("/dev/zero", m / "_exe" / "zero.dat"); },
       4, "\\_exe\\zero.dat]!\nPlik jest dowiązaniem prowadzącym poza nośnik instalacyjny."},
      {"LinkOutOfMedium",
       [](const fs::path& m, const fs::path& outside) {
         WriteHost(outside / "tajne.txt", kSecret);
         fs::permissions(outside / "tajne.txt", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink(outside / "tajne.txt", m / "_exe" / "tajne.txt");
       },
       4, "\\_exe\\tajne.txt]!\nPlik jest dowiązaniem prowadzącym poza nośnik instalacyjny."},
      {"ZipBomb", [](const fs::path& m, const fs::path&) { ReplaceArchive(m, {{"bomba.dat", std::string(20u << 20, '\0')}}); },
       4, "pozycja rozpakowuje się do rozmiaru niewspółmiernego z archiwum: bomba.dat"},
      {"DeepArchiveEntry", [](const fs::path& m, const fs::path&) { ReplaceArchive(m, {{DeepName(), "głęboko"}}); }, 4,
       "ścieżka pozycji jest za długa: a/a/a/a/"},
  };
}

class HostileMediumTest : public SetupTest, public ::testing::WithParamInterface<HostileCase> {
 protected:
  // Runs and checks what every hostile run must show; returns the result.
  SetupResult RunHostile(const std::vector<std::string>& extra = {}) {
    const auto before = Files(root_.path());
    std::vector<std::string> args = {"3", "/VERYSILENT", "/RELEASE=2024"};
    args.insert(args.end(), extra.begin(), extra.end());
    const SetupResult r = Run(args);
    const std::string driveC = (prefixDir_ / "drive_c").string() + "/";
    const std::string windows = (prefixDir_ / "drive_c" / "windows").string() + "/";
    for (const auto& [path, stamp] : Files(root_.path())) {
      const auto old = before.find(path);
      if (old != before.end() && old->second == stamp) continue;
      const fs::path p(path);
      const bool bookkeeping = p.parent_path() == root_.path() || p.parent_path() == prefixDir_;
      if (bookkeeping) continue;  // the run's log and output, the hives
      // The installation's record lives in the prefix folder, outside drive C.
      const bool record = p.parent_path() == prefixDir_ / "tervok-records";
      EXPECT_TRUE(record || path.starts_with(driveC)) << "written outside drive C: " << path;
      EXPECT_FALSE(path.starts_with(windows)) << "written into C:\\windows: " << path;
      EXPECT_EQ(ReadHostFile(p).find(kSecret), std::string::npos) << path;
    }
    return r;
  }
};

TEST_P(HostileMediumTest, RefusedNamingTheFile) {
  const HostileCase& c = GetParam();
  const fs::path medium = CopyMedium();
  const fs::path outside = root_.path() / "poza";
  fs::create_directories(outside);
  c.prepare(medium, outside);
  const SetupResult r = RunHostile();
  EXPECT_EQ(r.exitCode, c.exitCode) << r.log;
  EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  EXPECT_NE(r.log.find(c.named), std::string::npos) << r.log;
  EXPECT_TRUE(r.log.ends_with("(kod wyjścia " + std::to_string(c.exitCode) + ")\n")) << r.log;
  EXPECT_FALSE(Exists("C:\\windows\\EVIL.dll"));
  EXPECT_FALSE(Exists("C:\\EVIL.dll"));
  EXPECT_EQ(Reg(platform::RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Media, HostileMediumTest, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return info.param.name; });

// The medium lies where the product goes: its folder "_mnu" is the target
// of its own copy, which is refused instead of emptying its files.
TEST_F(HostileMediumTest, MediumThatIsItsOwnTargetIsRefused) {
  const fs::path product = Host(std::string(kGstarProduct));
  fs::create_directories(product.parent_path());
  fs::copy(SharedMedium(), product, fs::copy_options::recursive);
  medium_ = product;
  const auto before = Files(product);
  const SetupResult r = RunHostile({"/BACKUP=NO"});
  EXPECT_EQ(r.exitCode, 4) << r.log;
  const std::string named = "\\_mnu\\]!\nFolder źródłowy i docelowy są tym samym folderem.";
  EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
  EXPECT_NE(r.log.find(named), std::string::npos) << r.log;
  // No file of the medium lost a byte.
  for (const auto& [path, stamp] : before) EXPECT_EQ(fs::file_size(path), stamp.first) << path;
}

// A file only its owner may read: without the right to read it the run
// ends naming it; as root (who reads it) the installed copy has the
// folder's default mode less the group's and others' permissions, which
// the source lacks: it stays private to its owner.
TEST_F(HostileMediumTest, OwnerOnlyFile) {
  const fs::path medium = CopyMedium();
  const fs::path file = medium / "_exe" / "tylko_wlasciciel.dat";
  WriteHost(file, "prywatne");
  const bool root = geteuid() == 0;
  fs::permissions(file, root ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
  const mode_t mask = umask(022);
  umask(mask);
  const SetupResult r = RunHostile();
  if (root) {
    EXPECT_EQ(r.exitCode, 0) << r.log;
    struct stat st {};
    ASSERT_EQ(stat(Host(std::string(kGstarProduct) + "\\tylko_wlasciciel.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask & 0700);
  } else {
    EXPECT_EQ(r.exitCode, 4) << r.log;
    EXPECT_NE(r.err.find("\\_exe\\tylko_wlasciciel.dat\". Odmowa dostępu."), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace tvk::testing
