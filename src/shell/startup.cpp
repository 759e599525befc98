// Creation and first show of the main window, the write-access probe, the
// title bar (dragging, Close, Help).
#include <cmath>

#include "discovery/product.h"
#include "discovery/releases.h"
#include "platform/prefix/environment.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "resources/strings/shell.h"
#include "shell/tfmain.h"
#include "support/helpers.h"
#include "support/launcher.h"
#include "support/cad_program.h"
#include "support/text_format.h"

namespace tvk {
namespace {

// The system call fills the buffer only when the folder fits in it.
constexpr std::size_t kSysDirBuffer = 250;

}  // namespace

void TfMain::FormCreate(const std::vector<std::string>& args, std::string exeFolderWindows) {
  Guarded([&] {
    args_ = args;
    InstallerState& st = s_.st;
    const std::string system = platform::SystemDirectory();
    st.SysDir = system.size() < kSysDirBuffer ? system : std::string();
    st.releaseLists.clear();
    st.Names.clear();
    st.chosenTags.clear();
    st.LtAddOn = -1;
    ShowPage(kPageSrodowisko);
    SetPrevVisible(false);
    SetNextVisible(false);
    s_.form["bInstalujMimo"].visible = false;
    SetStop(false);
    ReadDefaultOwner(st);
    s_.form["LabelAppTile"].caption = std::string(text::kWindowTitle);
    st.jestTervo = DiscoverInstalledProduct(st);
    Control& again = s_.form["cbPonownie"];
    again.visible = st.jestTervo;
    again.checked = !st.jestTervo;
    st.instalujMimoTo = false;
    st.normalnyKoniec = false;
    ReadEnvironmentRoots(st);
    // The environment buttons of AutoCAD and Bricscad start disabled.
    s_.form["rbAcFull"].enabled = false;
    s_.form["rbBrics"].enabled = false;
    st.sSourceDir = PlainFolder(exeFolderWindows);
    st.sCadDir.clear();
    s_.form["eFirma"].caption = st.sOwner;
  });
}

void TfMain::FormShow() {
  Guarded([&] {
    Control& dudodiz = s_.form["cbDudodiz"];
    dudodiz.caption = std::string(text::kDudodiz);
    dudodiz.enabled = false;
    dudodiz.checked = false;
    if (!dudodiz.enabled) dudodiz.caption += text::kDudodizInstalled;

    PreselectFromCommandLine();

    if (ProbeWriteAccess(s_.st.SysDir)) return;
    // A full disk is no lack of rights: the page says what stopped it.
    s_.form["LabelAdmistr"].caption = probeDiskFull_.empty()
                                          ? std::string(text::kNoWriteAccess)
                                          : FormatText(text::kProbeDiskFull, {probeDiskFull_});
    s_.st.normalnyKoniec = true;
    ShowPage(kPageUprawnienia);
    SetPrevVisible(false);
    SetNextVisible(false);
  });
}

void TfMain::PreselectFromCommandLine() {
  if (args_.empty()) return;
  std::int32_t number = 0;
  if (!ParseIntOrZero(args_.front(), number)) return;
  s_.st.Srodowisko = number;
  if (const CadProgram* program = ProgramOf(s_.st.programs, number)) {
    CheckRaw(program->environmentButton, program->environmentButtonClicks);
  }
}

bool TfMain::ProbeWriteAccess(std::string_view folder) {
  probeDiskFull_.clear();
  bool result = false;
  try {
    auto key = platform::Machine::Current().registry().OpenOrCreate(HKEY_LOCAL_MACHINE,
                                                                    "\\Software\\Velmark");
    result = static_cast<bool>(key);
  } catch (const platform::RegistryError& e) {
    // A hive that cannot be written is no write access, unless the disk
    // is full.
    if (e.code() == platform::kErrorDiskFull) probeDiskFull_ = e.what();
    result = false;
  }
  if (!result) return false;
  if (folder.empty()) return false;
  const std::string probe = JoinPath(folder, "xjtvk.txt");
  try {
    platform::File file = platform::File::CreateAlways(probe);
    file.Close();
  } catch (const platform::IoError& e) {
    if (e.code() == platform::kErrorDiskFull) probeDiskFull_ = e.what();
    result = false;
  }
  // The probe file never outlives the probe (it is made writable whatever
  // the umask, so nothing keeps it from being deleted).
  platform::DeleteFile(probe);
  return result;
}

void TfMain::CloseButtonClick(std::string_view) {
  if (!s_.st.normalnyKoniec &&
      s_.Message(MsgType::Confirmation, text::kAskClose, MsgButtons::YesNo) != MsgResult::Yes) {
    return;
  }
  if (!installing_) {
    s_.Terminate();
    return;
  }
  // During the run, ending is the abort request "Przerwij..." sets: the
  // copying stops before its next file, nothing after the file set is
  // written, and the installer ends when the run has stopped. Ending at
  // once would leave the run going on without a window.
  SetStop(true);
  endAfterRun_ = true;
}

void TfMain::EndRequest() {
  Guarded([&] {
    if (!installing_) {
      s_.Terminate();
      return;
    }
    SetStop(true);
    endAfterRun_ = true;
  });
}

void TfMain::RequestStop() { SetStop(true); }

void TfMain::FormCloseRequest() {
  Guarded([&] {
    if (page() == kPageFinish) {
      bFinishClick("bFinish");
    } else {
      CloseButtonClick("CloseButton");
    }
  });
}

void TfMain::bHelpClick(std::string_view) {
  ShowDocument(s_, text::kHelpCaption, text::kHelpFile);
}

void TfMain::AppBarMouseDown(float x, float y) {
  Guarded([&] {
    s_.ui.SetHandCursor(true);
    s_.st.Mouse_Cl = true;
    s_.st.Mouse_X = x;
    s_.st.Mouse_Y = y;
  });
}

void TfMain::AppBarMouseMove(float x, float y) {
  Guarded([&] {
    if (!s_.st.Mouse_Cl) return;
    // Rounds half to even, as the window framework's Round does.
    const double dx = std::nearbyint(static_cast<double>(x) - static_cast<double>(s_.st.Mouse_X));
    const double dy = std::nearbyint(static_cast<double>(y) - static_cast<double>(s_.st.Mouse_Y));
    s_.ui.MoveWindowBy(static_cast<int>(dx), static_cast<int>(dy));
  });
}

void TfMain::AppBarMouseUp() {
  Guarded([&] {
    s_.st.Mouse_Cl = false;
    s_.ui.SetHandCursor(false);
  });
}

}  // namespace tvk
