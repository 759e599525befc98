// Where the wizard ends decides its exit code, by the unattended run's
// table; closing during the installation run is the run's abort request.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/files/files.h"
#include "platform/prefix/environment.h"
#include "platform/prefix/machine.h"
#include "shell/unattended.h"
#include "shell/wizard_exit.h"
#include "shell/wizard_fixture.h"
#include "support/uninstall_log.h"
#include "tools/sample/medium.h"
#include "testkit/faults.h"

namespace tvk {
namespace {

using testing::WizardTest;

class WizardExitTest;

struct ClosedOn {
  const char* name;
  std::function<void(WizardExitTest&)> reach;  // leads the wizard to the page
  int page;
  int code;
  friend void PrintTo(const ClosedOn& c, std::ostream* os) { *os << c.name; }
};

class WizardExitTest : public WizardTest, public ::testing::WithParamInterface<ClosedOn> {
 public:
  void ToOwner() { ToOwnerPage(); }
  testing::CadMachine& machine() { return m_; }
  TfMain& main() { return main_; }
  void StartWith(std::vector<std::string> args) { Start(args); }
};

// The window manager's close on each page: the Close button's question is
// answered Yes (the finish page has no question: it is "Koniec").
TEST_P(WizardExitTest, ClosingEndsWithTheCodeOfThePage) {
  const ClosedOn& c = GetParam();
  c.reach(*this);
  ASSERT_EQ(main_.page(), c.page);
  main_.FormCloseRequest();
  EXPECT_TRUE(ui_.terminated);
  EXPECT_EQ(WizardExitCode(main_), c.code);
}

const ClosedOn kClosedOn[] = {
    {"EnvironmentPage", [](WizardExitTest& w) { w.StartWith({}); }, kPageSrodowisko,
     kExitCancelled},
    {"OwnerPageWithTheCadFound", [](WizardExitTest& w) { w.ToOwner(); }, kPageOwner,
     kExitCancelled},
    {"OwnerPageWithoutTheCadProgram",
     [](WizardExitTest& w) {
       w.machine().InstallGstar2024();
       platform::DeleteFile("C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\gcad.exe");
       w.StartWith({"3"});
       w.main().Click("bNext");
       w.main().Click("rbGstar2024");
       w.main().Click("bNext");
     },
     kPageOwner, kExitNotReady},
    {"ReleasePageWithNoReleaseFound",
     [](WizardExitTest& w) {
       w.StartWith({"3"});
       w.main().Click("bNext");
     },
     kPageWersja, kExitNotReady},
    {"ReleasePageWithAReleaseFound",
     [](WizardExitTest& w) {
       w.machine().InstallGstar2024();
       w.StartWith({"3"});
       w.main().Click("bNext");
     },
     kPageWersja, kExitCancelled},
    {"NewerVersionWarning",
     [](WizardExitTest& w) {
       w.StartWith({"3"});
       w.main().st().jestTervo = true;
       w.main().st().sIstVer = "17.26.01.1";
       w.main().Click("bNext");
     },
     kPageWarning, kExitNotReady},
    {"MissingRights",
     [](WizardExitTest& w) {
       tvk::testing::Faults(platform::Machine::Current()).SetHiveReadOnly(platform::RegRoot::LocalMachine);
       w.StartWith({"3"});
     },
     kPageUprawnienia, kExitNotReady},
    {"FinishPage",
     [](WizardExitTest& w) {
       w.StartWith({});
       w.main().ShowPage(kPageFinish);
     },
     kPageFinish, kExitInstalled},
};

INSTANTIATE_TEST_SUITE_P(Pages, WizardExitTest, ::testing::ValuesIn(kClosedOn),
                         [](const auto& info) { return std::string(info.param.name); });

// Ready to install GstarCAD 2024 from a generated medium.
class CloseDuringRunTest : public WizardTest {
 protected:
  void ToReadyPage() {
    testing::MakeMedium(m_.MediumHost());
    // Single files of the medium are named relative to the working folder,
    // as when the installer is started from its medium.
    std::filesystem::current_path(m_.MediumHost());
    ToOwnerPage();
    main_.EditChanged("eFirma", "Biuro Testowe");
    main_.Click("bNext");
    ASSERT_EQ(main_.page(), kPageReady);
  }
  void TearDown() override { std::filesystem::current_path(start_); }
  const std::filesystem::path start_ = std::filesystem::current_path();
  // The files the run installed, by its installation log.
  int InstalledFiles() {
    const auto bytes = platform::ReadFileBytes(st().plan.ProductFolder() + "Uninstall.dat").value_or("");
    int files = 0;
    for (const UninstallRecord& r : DecodeUninstallLog(bytes)) {
      if (r.kind >= kLogFile10) ++files;
    }
    return files;
  }
};

// Close answered Yes while files are copied stops the copying before its
// next file, as "Przerwij..." answered Yes does; the installer ends only
// after the run has stopped, and nothing after the file set is written.
TEST_F(CloseDuringRunTest, CloseAnsweredYesAbortsTheCopyingAndEndsAfterTheRun) {
  ToReadyPage();
  bool closed = false;
  bool terminatedDuringRun = false;
  ui_.onProcessMessages = [&](int) {
    if (main_.page() != kPageProgress || main_.form()["Saczek"].position == 0) return;
    if (ui_.terminated) terminatedDuringRun = true;
    if (closed) return;
    closed = true;
    main_.FormCloseRequest();
  };
  ui_.answers = {MsgResult::Yes};
  main_.Click("bNext");
  ASSERT_TRUE(closed);
  EXPECT_FALSE(terminatedDuringRun);
  EXPECT_TRUE(ui_.terminated);
  EXPECT_TRUE(main_.stop().requested());
  const std::vector<std::string> expected = {"Czy na pewno zakończyć działanie instalatora ?",
                                             "Błąd podczas kopiowania plików. Instalacja zostanie przerwana!"};
  EXPECT_EQ(ui_.texts(), expected);
  EXPECT_EQ(WizardExitCode(main_), kExitAborted);
  EXPECT_GT(InstalledFiles(), 0);
  EXPECT_FALSE(platform::Machine::Current().registry().KeyExists(platform::RegRoot::LocalMachine,
                                                                 "Software\\Velmark\\tvk17"));
}

// "Przerwij..." answered Yes while the further files are copied cuts their
// folder copies short: the installation completes to the finish page, which
// names what was not copied, "Przerwij..." is disabled from the CAD
// integration on, and the wizard ends as aborted.
TEST_F(CloseDuringRunTest, PrzerwijDuringTheFurtherFilesCompletesWithTheCopiesCutShort) {
  ToReadyPage();
  // The CAD's template folder, where the first further copy goes.
  const std::string appData = platform::GetEnvVar("APPDATA").value_or("");
  const std::string templates = appData + "\\Gstarsoft\\GstarCAD\\R24\\pl-PL\\Template";
  std::filesystem::create_directories(platform::HostPath(appData) / "Gstarsoft/GstarCAD/R24/pl-PL/Template");
  bool clicked = false;
  ui_.onProcessMessages = [&](int) {
    if (clicked || main_.form()["lFoderOut"].caption.find("\\pl-PL\\Template") == std::string::npos) return;
    clicked = true;
    main_.Click("bCopyBrak");
  };
  ui_.answers = {MsgResult::Yes};
  main_.Click("bNext");
  ASSERT_TRUE(clicked);
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Przerwać instalację programu?"});
  EXPECT_EQ(main_.page(), kPageFinish);
  EXPECT_FALSE(ui_.terminated);
  ASSERT_FALSE(main_.outcome().cutShort.empty());
  EXPECT_NE(main_.outcome().cutShort.front().find("\" do \"" + templates + "\""), std::string::npos) << main_.outcome().cutShort.front();
  std::string caption =
      "Instalacja programu Tervo_K V17 została zakończona, ale na żądanie przerwania nie skopiowano wszystkich "
      "plików z:";
  for (const std::string& step : main_.outcome().cutShort) caption += "\r" + step;
  EXPECT_EQ(main_.form()["LabelFinish"].caption, caption);
  EXPECT_FALSE(main_.form()["bCopyBrak"].enabled);
  EXPECT_TRUE(platform::Machine::Current().registry().KeyExists(platform::RegRoot::LocalMachine,
                                                                "Software\\Velmark\\tvk17"));
  EXPECT_EQ(WizardExitCode(main_), kExitAborted);
  main_.FormCloseRequest();  // "Koniec"
  EXPECT_TRUE(ui_.terminated);
  EXPECT_EQ(WizardExitCode(main_), kExitAborted);
}

// Close answered Yes once the files are in place stops nothing: the run
// completes, the wizard ends after it on the finish page, installed.
TEST_F(CloseDuringRunTest, CloseAnsweredYesOnceTheFilesAreInPlaceLetsTheRunComplete) {
  ToReadyPage();
  bool closed = false;
  tvk::testing::Faults(platform::Machine::Current()).SetWriteObserver([&](std::string_view path) {
    if (closed || !path.ends_with("\\gcad.lsp")) return;
    closed = true;
    EXPECT_FALSE(main_.form()["bCopyBrak"].enabled);
    main_.FormCloseRequest();
  });
  ui_.answers = {MsgResult::Yes};
  main_.Click("bNext");
  tvk::testing::Faults(platform::Machine::Current()).Clear();
  ASSERT_TRUE(closed);
  EXPECT_EQ(ui_.texts(), std::vector<std::string>{"Czy na pewno zakończyć działanie instalatora ?"});
  EXPECT_TRUE(main_.stop().requested());
  EXPECT_TRUE(main_.outcome().cutShort.empty());
  EXPECT_EQ(main_.page(), kPageFinish);
  EXPECT_EQ(main_.form()["LabelFinish"].caption, "Instalacja programu Tervo_K V17 została zakończona pomyślnie.");
  EXPECT_TRUE(ui_.terminated);
  EXPECT_EQ(WizardExitCode(main_), kExitInstalled);
  EXPECT_TRUE(platform::FileExists(st().plan.ProductFolder() + "tvk.ini"));
}

// No to the close question lets the run go on to the finish page.
TEST_F(CloseDuringRunTest, CloseAnsweredNoLetsTheRunFinish) {
  ToReadyPage();
  bool closed = false;
  ui_.onProcessMessages = [&](int) {
    if (closed || main_.page() != kPageProgress || main_.form()["Saczek"].position == 0) return;
    closed = true;
    main_.FormCloseRequest();
  };
  ui_.answers = {MsgResult::No};
  main_.Click("bNext");
  ASSERT_TRUE(closed);
  EXPECT_EQ(main_.page(), kPageFinish);
  EXPECT_FALSE(ui_.terminated);
  EXPECT_FALSE(main_.stop().requested());
}

// "Przerwij..." answered No after a confirmed close withdraws both: the run
// finishes and the wizard stays on the finish page.
TEST_F(CloseDuringRunTest, PrzerwijAnsweredNoWithdrawsAnEarlierClose) {
  ToReadyPage();
  bool done = false;
  ui_.onProcessMessages = [&](int) {
    if (done || main_.page() != kPageProgress || main_.form()["Saczek"].position == 0) return;
    done = true;
    // Both arrive before the copy engine looks at the request again.
    main_.FormCloseRequest();
    main_.Click("bCopyBrak");
  };
  ui_.answers = {MsgResult::Yes, MsgResult::No};
  main_.Click("bNext");
  EXPECT_TRUE(done);
  EXPECT_FALSE(main_.stop().requested());
  EXPECT_EQ(main_.page(), kPageFinish);
  EXPECT_FALSE(ui_.terminated);
}

}  // namespace
}  // namespace tvk
