// Next and Back through the wizard's pages, the version warning, the abort
// button of the progress page and the finish page.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>

#include "cad/cad.h"
#include "discovery/folders.h"
#include "discovery/releases.h"
#include "install/install.h"
#include "platform/prefix/machine.h"
#include "resources/strings/shell.h"
#include "support/text_format.h"
#include "shell/tfmain.h"
#include "support/helpers.h"
#include "support/launcher.h"
#include "support/cad_program.h"

namespace tvk {
namespace {

std::string WithoutDots(std::string_view text) {
  std::string out(text);
  out.erase(std::remove(out.begin(), out.end(), '.'), out.end());
  return out;
}

// A run of decimal digits as a 32-bit signed number; 0 when there are no
// digits or the number does not fit.
std::int32_t DigitsToInt32(std::string_view digits) {
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

// The release page of the chosen environment: its tab, its group caption
// and the release buttons enabled exactly for the releases found. Chosen
// Tags and checked states are kept.
void ShowReleaseButtons(Session& s) {
  const int environment = s.st.Srodowisko;
  s.form["tcWersja"].position = environment;
  const CadProgram* program = ProgramOf(s.st.programs, environment);
  s.form["gbWersja"].caption = " " + std::string(program ? program->name : "") + " ";
  if (!program) return;
  for (const ReleaseButtonState& button : ScanReleaseButtons(s.st, *program)) {
    s.form[button.name].enabled = button.enabled;
  }
}

}  // namespace

void TfMain::bNextClick(std::string_view sender) {
  SetNextVisible(false);
  SetPrevVisible(true);
  switch (page()) {
    case kPageSrodowisko: NextFromEnvironment(sender); break;
    case kPageWersja: NextFromRelease(); break;
    case kPageOwner: NextFromOwner(); break;
    case kPageReady: NextFromReady(); break;
    default: break;
  }
}

void TfMain::NextFromEnvironment(std::string_view sender) {
  if (!s_.st.instalujMimoTo && !CheckInstalledVersion()) {
    s_.form["bInstalujMimo"].visible = true;
    ShowWarningPage();
    return;
  }
  ShowReleaseButtons(s_);
  ShowPage(kPageWersja);
  ShowNextForChosenRelease(sender);
}

void TfMain::NextFromRelease() {
  InstallerState& st = s_.st;
  const CadProgram* program = ProgramOf(st.programs, st.Srodowisko);
  s_.form["gbFolder"].caption =
      std::string(text::kFolderGroupPrefix) + std::string(program ? program->groupWord : "");
  ShowPage(kPageOwner);
  std::string productKey;
  st.sCadDir = FindCadFolder(st, productKey);
  DiscoverProfilePaths(st, productKey);
  ShowCadFolder();
  eFirmaChange("eFirma");
}

void TfMain::NextFromOwner() {
  ShowPage(kPageReady);
  s_.st.SetOwner(s_.form["eFirma"].caption);
  s_.form["LabelFirma"].caption = s_.st.sOwner;
  SetNextVisible(true);
}

void TfMain::NextFromReady() {
  SetNextVisible(false);
  SetPrevVisible(false);
  TakeChoicesIntoPlan();
  InstallPlan& plan = s_.st.plan;
  RunContext ctx(s_.ui, *progress_, stop_);
  // A rehearsal leaves nothing behind, no record of the installation either.
  if (platform::Machine::Current().rehearsed()) ctx.LeaveNoRecord();
  // The whole run, from the first file it writes to its last page, holds
  // the machine's installation lock; it is released when the run returns.
  platform::InstallLock lock;
  const LockOutcome locked = TakeInstallationLock(plan, ctx, lock);
  installLockRefused_ = locked.result == LockResult::Refused;
  if (locked.result != LockResult::Held) {
    formProgress_.ShowReadyPage();
    return;
  }
  plan.previousRunInterrupted = locked.previousRunInterrupted;
  if (onRunStarting) onRunStarting();
  AdaptPreviousLoader(s_.ui, plan);
  // Ends the installer after the run when Close was confirmed during it,
  // also when an error escapes the run.
  struct RunScope {
    TfMain& main;
    explicit RunScope(TfMain& m) : main(m) { main.installing_ = true; }
    ~RunScope() {
      main.installing_ = false;
      if (main.endAfterRun_ && !main.s_.terminated) main.s_.Terminate();
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
  } scope(*this);
  outcome_ = RunOutcome{};
  try {
    outcome_ = RunInstallation(plan, ctx);
  } catch (const std::exception& e) {
    // Shown by the handler's wrapper; kept as the reason the installer ends.
    runError_ = e.what();
    // The run has stopped where the error left it, also after the files
    // were in place: "Przerwij..." is again a way to end the installer.
    s_.form["bCopyBrak"].enabled = true;
    throw;
  }
  ShowOutcome();
}

void TfMain::ShowOutcome() {
  switch (outcome_.result) {
    case RunResult::Installed:
      s_.st.normalnyKoniec = true;
      formProgress_.ShowFinishPage(outcome_.cutShort);
      break;
    case RunResult::Cancelled: formProgress_.ShowReadyPage(); break;
    case RunResult::Failed:
    case RunResult::Aborted: s_.Terminate(); break;
  }
}

bool TfMain::CheckInstalledVersion() {
  InstallerState& st = s_.st;
  if (!st.jestTervo) return true;
  const std::int32_t own = DigitsToInt32(WithoutDots(ProductRelease));
  std::int32_t installed = 0;
  if (!st.sIstVer.empty()) installed = DigitsToInt32(LeadingDigits(WithoutDots(st.sIstVer)));
  if (own < installed) {
    st.OpisWersji = FormatText(text::kNewerVersionInstalled, {st.sIstVer, ProductRelease});
    return false;
  }
  return true;
}

void TfMain::ShowWarningPage() {
  s_.form["LabelWersja"].caption = s_.st.OpisWersji;
  ShowPage(kPageWarning);
  s_.st.normalnyKoniec = true;
  SetPrevVisible(false);
  SetNextVisible(false);
}

void TfMain::bInstalujMimoClick(std::string_view) {
  ShowPage(kPageSrodowisko);
  SetPrevVisible(false);
  SetNextVisible(true);
  s_.st.instalujMimoTo = true;
  s_.form["bInstalujMimo"].visible = false;
}

void TfMain::bPrevClick(std::string_view) {
  if (page() > 0) ShowPage(page() - 1);
  SetPrevVisible(page() > 0);
  SetNextVisible(page() < kPageProgress);
}

void TfMain::bCopyBrakClick(std::string_view) {
  const bool yes = s_.Message(MsgType::Confirmation, abortQuestion_, MsgButtons::YesNo) == MsgResult::Yes;
  // No withdraws an earlier request, also one made by closing the window.
  SetStop(yes);
  if (!yes) endAfterRun_ = false;
  // After an error escaped the run nothing is left to stop: Yes ends the
  // installer, whose outcome stays that error.
  if (yes && !installing_ && !runError_.empty()) s_.Terminate();
}

void TfMain::SetStop(bool requested) {
  if (requested) {
    stop_.Request();
  } else {
    stop_.Withdraw();
  }
}

void TfMain::bFinishClick(std::string_view) {
  if (s_.form["cbShowNews"].checked) ShowDocument(s_, text::kNewsCaption, text::kNewsFile);
  s_.Terminate();
}

}  // namespace tvk
