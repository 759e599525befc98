// The main window of the installer without a toolkit: its controls live as
// plain data in the session's Form, and every event of the window is one
// method here. A window (Qt, the unattended driver, a test) forwards its
// events to these methods and mirrors the controls afterwards.
//
// Every event runs inside one wrapper: an exception that escapes a handler
// ends that handler, its text is shown in an error box and the wizard stays
// on the page it had reached.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "install/install.h"
#include "resources/strings/shell.h"
#include "shell/form_progress.h"
#include "shell/settings.h"
#include "support/session.h"

namespace tvk {

// Pages of the notebook tcMain by index.
enum Page : int {
  kPageSrodowisko = 0,
  kPageWersja = 1,
  kPageOwner = 2,
  kPageReady = 3,
  kPageProgress = 4,
  kPageWarning = 5,
  kPageUprawnienia = 6,
  kPageFinish = 7,
};

class TfMain {
 public:
  // Builds the form from the layout tables. Nothing is discovered yet.
  explicit TfMain(UserInterface& ui, ShellSettings settings = ShellSettings::FromEnvironment());
  TfMain(const TfMain&) = delete;
  TfMain& operator=(const TfMain&) = delete;

  Session& session() { return s_; }
  InstallerState& st() { return s_.st; }
  // The stop token of the installation runs this window starts. Only the
  // window writes it ("Przerwij...", Close, EndRequest, RequestStop).
  const StopToken& stop() const { return stop_; }
  // Where the runs report their progress: the form, unless a front end
  // sets a receiver of its own (which `progress` must outlive; nullptr
  // restores the form).
  FormProgress& formProgress() { return formProgress_; }
  // The question "Przerwij..." asks before it stops the run: the
  // installation's, unless a front end that runs something else (the
  // uninstall) names its own.
  void SetAbortQuestion(std::string_view question) { abortQuestion_ = question; }
  void SetProgress(RunProgress* progress) { progress_ = progress != nullptr ? progress : &formProgress_; }
  // How the last installation run ended (Failed before any run).
  const RunOutcome& outcome() const { return outcome_; }
  // The installation lock's file could not be taken: the run did not start.
  bool installLockRefused() const { return installLockRefused_; }
  Form& form() { return s_.form; }
  const ShellSettings& settings() const { return settings_; }

  // ---- Events forwarded by the window -------------------------------------
  // Creation: `args` are the command-line arguments after the program name;
  // `exeFolderWindows` is the installer's own folder as a Windows path.
  void FormCreate(const std::vector<std::string>& args, std::string exeFolderWindows);
  // First show: DUDODIZ box, command-line preselection, write-access probe.
  void FormShow();
  // A user click on a control. Radio buttons become checked (their siblings
  // in the same parent unchecked) and check boxes toggle before the
  // control's click handler runs. An image button and its footer twin run
  // the same handler. Clicks on disabled controls and on controls that are
  // not on screen (hidden, or on a page not shown) are ignored.
  void Click(std::string_view controlName);
  // The text of an edit field changed (the user typed). A text equal to the
  // field's current one is no change and raises nothing.
  void EditChanged(std::string_view controlName, std::string_view text);
  // Title-bar dragging; x, y in the coordinates of the pressed control.
  void AppBarMouseDown(float x, float y);
  void AppBarMouseMove(float x, float y);
  void AppBarMouseUp();
  // Programmatic checking: raises the click handler as a user click does
  // when a radio button becomes checked or a check box changes state.
  void Check(std::string_view controlName, bool checked);

  // The active page of tcMain.
  int page() const;
  // The button that Return activates on the page shown, and that has the
  // focus when the page appears ("" for a page without one): Next on the
  // selection pages and the ready page, "Instaluj" on the warning page,
  // "Koniec" on the finish page. The progress page has none, so that a
  // Return meant for the wizard never asks to abort the installation.
  std::string_view DefaultButton() const;
  // Whether a control is on screen: it and every control it lies in are
  // visible, and every page it lies on is its notebook's active page.
  bool Reachable(std::string_view controlName) const;
  // True while the installation run started by Next on the ready page is
  // under way (also while a message box of the run is open).
  bool installing() const { return installing_; }
  // The text of the error that escaped the installation run ("" when none
  // did): the wizard stays on the progress page, and the installer's end is
  // the run's failure.
  const std::string& runError() const { return runError_; }
  // A request from outside the window to end the installer (a signal).
  // During the run it is the abort request "Przerwij..." answered Yes
  // makes, and the installer ends once the run has stopped; otherwise the
  // installer ends at once.
  void EndRequest();
  // A stop request that ends nothing by itself (a signal during an
  // unattended run): the run stops where it reads the token.
  void RequestStop();
  // Called when Next on the ready page starts the installation run, before
  // the run writes anything (the window's log takes its "before" picture).
  std::function<void()> onRunStarting;

  // ---- Handlers (public so that tests and the unattended driver can run
  // them directly; `sender` is the name of the control that raised them) --
  void bNextClick(std::string_view sender);
  void bPrevClick(std::string_view sender);
  void bInstalujMimoClick(std::string_view sender);
  void bCopyBrakClick(std::string_view sender);
  void bFinishClick(std::string_view sender);
  void CloseButtonClick(std::string_view sender);
  // The window manager (or Alt+F4) asks the window to close: on the finish
  // page this is "Koniec", on every other page the Close button, hidden or
  // not.
  void FormCloseRequest();
  void bHelpClick(std::string_view sender);
  void bWebClick(std::string_view sender);
  void rbSrodowiskoClick(std::string_view sender);
  // A release button of any program, or the release notebook for the
  // program that takes its click: chooses the release as the program's
  // descriptor says (and the add-on CADSTA Max where the page has add-ons).
  void rbReleaseClick(std::string_view sender);
  void rbExtendClick(std::string_view sender);
  void eFirmaChange(std::string_view sender);
  void BtnPrzeglClick(std::string_view sender);

  // ---- Steps used by the handlers ------------------------------------------
  void UpdateFolderNote();
  // True when the installation may go on without the version warning; when
  // false, OpisWersji holds the warning text.
  bool CheckInstalledVersion();
  void ShowWarningPage();
  // True when the program may write where the installation needs it: the
  // machine-wide key "\Software\Velmark" and a file in `folder`.
  bool ProbeWriteAccess(std::string_view folder);
  // When the last probe failed for want of room on the disk, not of
  // rights: the failure's text (what could not be written); else empty.
  const std::string& probeDiskFull() const { return probeDiskFull_; }

  // Visibility of the navigation; the footer twin follows the image button.
  void SetNextVisible(bool visible);
  void SetPrevVisible(bool visible);
  void ShowPage(int index);

 private:
  using Handler = void (TfMain::*)(std::string_view);
  // Runs `body` inside the wrapper that turns an escaping exception into an
  // error box.
  void Guarded(const std::function<void()>& body);
  Handler ClickHandlerOf(std::string_view controlName) const;
  void RaiseClick(std::string_view controlName);
  void SetRadioChecked(std::string_view controlName);
  // Check() without the wrapper, for handlers that check buttons themselves.
  void CheckRaw(std::string_view controlName, bool checked);
  void BuildHandlerTable();
  // Page steps of bNextClick.
  void NextFromEnvironment(std::string_view sender);
  void NextFromRelease();
  void NextFromOwner();
  void NextFromReady();
  void PreselectFromCommandLine();
  // Entering the release page: a release chosen there earlier shows Next
  // again (a release button as `sender` is chosen first).
  void ShowNextForChosenRelease(std::string_view sender);
  // Shows sCadDir and the product folder in it, and puts both, with the
  // chosen release, into the plan.
  void ShowCadFolder();
  // Everything the run needs goes into the plan as the installation
  // starts: the ready page's and the add-on page's choices, the CAD's
  // folders and profile, the medium and the owner.
  void TakeChoicesIntoPlan();
  // The one writer of the stop token.
  void SetStop(bool requested);
  // The page, the window's state and the installer's end that follow the
  // run's outcome.
  void ShowOutcome();

  Session s_;
  StopToken stop_;
  std::string_view abortQuestion_ = text::kAskAbort;
  // The run's progress shown on the form.
  FormProgress formProgress_{s_};
  RunProgress* progress_ = &formProgress_;
  RunOutcome outcome_;
  bool installLockRefused_ = false;
  ShellSettings settings_;
  std::vector<std::string> args_;
  std::vector<std::pair<std::string, Handler>> handlers_;
  bool installing_ = false;
  // Close was confirmed during the run: the run is aborted and the
  // installer ends once the run has stopped.
  bool endAfterRun_ = false;
  std::string runError_;
  std::string probeDiskFull_;
};

}  // namespace tvk
