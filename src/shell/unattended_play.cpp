#include "shell/unattended_play.h"

#include "resources/strings/unattended.h"
#include "support/text_format.h"
#include "shell/unattended.h"
#include "shell/unattended_signals.h"
#include "support/cad_program.h"
#include "support/helpers.h"

namespace tvk {

std::string PageCaption(Form& form, int page) {
  for (const std::string& name : form.names()) {
    const Control* c = form.find(name);
    if (c->kind == ControlKind::TabSheet && c->parent == "tcMain" && c->tag == page) {
      return c->caption;
    }
  }
  return std::to_string(page);
}

bool WizardPlayer::NextVisible() { return main_.form()["bNext"].visible; }

void WizardPlayer::NotePage() {
  const int page = main_.page();
  if (page == loggedPage_) return;
  loggedPage_ = page;
  log_.Line(FormatText(text::kLogPage, {std::to_string(page), PageCaption(main_.form(), page)}));
}

void WizardPlayer::Click(std::string_view control) {
  main_.Click(control);
  NotePage();
}

// The run completed. An abort request that cut further copies short makes
// it an aborted run that names them; one that came when the files were in
// place stopped nothing, and the log says so.
std::string CutShortReason(const std::vector<std::string>& cutShort) {
  std::string steps;
  for (const std::string& step : cutShort) steps += (steps.empty() ? "" : "; ") + step;
  return FormatText(text::kReasonCutShort, {EscapeControls(steps)});
}

int WizardPlayer::Installed() {
  if (!main_.outcome().cutShort.empty()) {
    reason_ = CutShortReason(main_.outcome().cutShort);
    return kExitAborted;
  }
  if (const int signal = AbortSignalReceived(); signal != 0 && !ui_.signalHandedOn()) {
    log_.Line(FormatText(text::kLogSignalAfterFiles, {std::to_string(signal)}));
  } else if (main_.stop().requested()) {
    log_.Line(text::kLogAbortAfterFiles);
  }
  reason_.clear();
  return kExitInstalled;
}

std::optional<int> WizardPlayer::Stop(int code, std::string reason) {
  reason_ = std::move(reason);
  return code;
}

std::optional<int> WizardPlayer::StayedOn() {
  return Stop(kExitNotReady, FormatText(text::kReasonStayed, {PageCaption(main_.form(), main_.page()),
                                                              EscapeControls(ui_.lastMessage(), true)}));
}

std::optional<int> WizardPlayer::Interrupted() {
  if (const int signal = AbortSignalReceived(); signal != 0) {
    return Stop(kExitAborted, FormatText(text::kReasonSignal, {std::to_string(signal)}));
  }
  if (main_.session().terminated || ui_.terminated()) {
    return Stop(kExitNotReady, FormatText(text::kReasonEnded, {EscapeControls(ui_.lastMessage(), true)}));
  }
  return std::nullopt;
}

std::optional<int> WizardPlayer::PlayToReady(const PlayInput& input) {
  main_.FormCreate(input.wizardArgs, input.mediumWindows);
  if (auto stop = Interrupted()) return stop;
  main_.FormShow();
  NotePage();
  if (auto stop = Interrupted()) return stop;
  if (main_.page() == kPageUprawnienia) {
    // A full disk at the probe is a failure, not a want of rights.
    if (!main_.probeDiskFull().empty()) {
      return Stop(kExitFailed, FormatText(text::kReasonFailed, {main_.form()["LabelAdmistr"].caption}));
    }
    return Stop(kExitNotReady,
                FormatText(text::kReasonNoAccess, {main_.form()["LabelAdmistr"].caption}));
  }
  if (auto stop = PassEnvironmentPage(input.force)) return stop;
  if (auto stop = PassReleasePage(input.release)) return stop;
  if (auto stop = PassOwnerPage(input)) return stop;
  if (input.reinstallAll) {
    const Control& again = main_.form()["cbPonownie"];
    if (again.visible && !again.checked) Click("cbPonownie");
    log_.Line(text::kLogReinstallAll);
  }
  log_.Line(FormatText(text::kLogTarget, {EscapeControls(main_.st().plan.targetFolder)}));
  return Interrupted();
}

std::optional<int> WizardPlayer::PassEnvironmentPage(bool force) {
  const int environment = main_.st().Srodowisko;
  const CadProgram* program = ProgramOf(main_.st().programs, environment);
  const std::string name = program ? std::string(program->name) : std::to_string(environment);
  if (!NextVisible()) return Stop(kExitNotReady, FormatText(text::kReasonNoEnvironment, {name}));
  Click("bNext");
  if (main_.page() == kPageWarning) {
    const std::string warning = main_.form()["LabelWersja"].caption;
    if (!force) return Stop(kExitNotReady, FormatText(text::kReasonNewerVersion, {warning}));
    log_.Line(text::kLogForce);
    Click("bInstalujMimo");
    Click("bNext");
  }
  if (auto stop = Interrupted()) return stop;
  if (main_.page() != kPageWersja) {
    return StayedOn();
  }
  return std::nullopt;
}

std::optional<int> WizardPlayer::PassReleasePage(const std::string& release) {
  const int environment = main_.st().Srodowisko;
  const CadProgram* program = ProgramOf(main_.st().programs, environment);
  const std::string name = program ? std::string(program->name) : std::to_string(environment);
  const std::string button = ReleaseButtonName(program, release);
  if (button.empty()) {
    return Stop(kExitNotReady, FormatText(text::kReasonNoSuchRelease, {name, EscapeControls(release)}));
  }
  Click(button);
  if (!main_.form()[button].checked || !NextVisible()) {
    return Stop(kExitNotReady, FormatText(text::kReasonReleaseDisabled, {EscapeControls(release), name}));
  }
  log_.Line(FormatText(text::kLogRelease, {main_.form()[button].caption}));
  Click("bNext");
  if (auto stop = Interrupted()) return stop;
  if (main_.page() != kPageOwner) {
    return StayedOn();
  }
  return std::nullopt;
}

std::optional<int> WizardPlayer::PassOwnerPage(const PlayInput& input) {
  Form& form = main_.form();
  if (input.dirWindows) {
    ui_.SetFolderAnswer(*input.dirWindows);
    Click("BtnPrzegl");
  }
  if (input.owner) main_.EditChanged("eFirma", *input.owner);
  // Browsing applies only the folder half of the page's rule for Next; the
  // owner field's own handler applies all of it, as typing in it would.
  main_.eFirmaChange("eFirma");
  log_.Line(FormatText(text::kLogOwner, {EscapeControls(form["eFirma"].caption)}));
  log_.Line(FormatText(text::kLogCadFolder, {EscapeControls(StoredFolder(main_.st().sCadDir))}));
  if (auto stop = Interrupted()) return stop;
  if (!NextVisible()) {
    if (form["eFirma"].caption.empty()) return Stop(kExitNotReady, std::string(text::kReasonEmptyOwner));
    return Stop(kExitNotReady,
                FormatText(text::kReasonCadNotFound, {EscapeControls(StoredFolder(main_.st().sCadDir)), form["Label12"].caption}));
  }
  Click("bNext");
  if (main_.page() != kPageReady) {
    return StayedOn();
  }
  return std::nullopt;
}

int WizardPlayer::Install() {
  Click("bNext");
  const int page = main_.page();
  if (page == kPageFinish && !main_.session().terminated) return Installed();
  if (ui_.gaveUpWaiting() || main_.installLockRefused()) {
    // Only the box's first line: the rest tells a wizard user how to wait,
    // or why a lock file that cannot be taken stops the run.
    const std::string& box = ui_.lastMessage();
    const std::string_view first = std::string_view(box).substr(0, box.find('\r'));
    reason_ = FormatText(text::kReasonInstallationBusy, {EscapeControls(first)});
    return kExitNotReady;
  }
  if (page == kPageReady && !main_.session().terminated && !ui_.terminated()) {
    // Back on the ready page after an error box: the backup copy could not
    // be made. That is a failure, not the /BACKUP=CANCEL answer.
    if (ui_.lastType() == MsgType::Error) {
      reason_ = FormatText(text::kReasonFailed, {EscapeControls(ui_.lastMessage(), true)});
      return kExitFailed;
    }
    reason_ = std::string(text::kReasonCancelled);
    return kExitCancelled;
  }
  // The stop token is set by a signal or by "Przerwij..." answered Yes (a
  // signal handed on counts even when "Nie" withdrew the request later).
  if (ui_.signalHandedOn() || main_.stop().requested()) {
    reason_ = FormatText(text::kReasonAborted, {EscapeControls(ui_.lastMessage(), true)});
    return kExitAborted;
  }
  reason_ = FormatText(text::kReasonFailed, {EscapeControls(ui_.lastMessage(), true)});
  return kExitFailed;
}

}  // namespace tvk
