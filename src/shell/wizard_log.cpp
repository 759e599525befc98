/*
 * Turns what happens in the wizard window into log lines and, when a report is set, into report
 * fields. Attach hooks the start of the installation run: RunStarting then opens a journal
 * recording, and AfterEvent closes it through RecordRun once the run has stopped. The last message
 * and the first signal are kept, because Reason builds the outcome text from them. End writes that
 * outcome once, after any recording still open.
 */
#include "shell/wizard_log.h"

#include "platform/prefix/machine.h"
#include "resources/strings/unattended.h"
#include "resources/strings/wizard.h"
#include "shell/unattended.h"
#include "shell/unattended_play.h"
#include "shell/unattended_report.h"
#include "shell/unattended_ui.h"
#include "support/helpers.h"
#include "support/text_format.h"

namespace tvk {

void WizardLog::Start(const std::vector<std::string>& args, const std::filesystem::path& prefixDir,
                      const std::string& mediumWindows) {
  std::string joined;
  for (const std::string& arg : args) joined += " " + EscapeControls(arg);
  log_.Line(FormatText(text::kLogWizardStart, {joined}));
  log_.Line(FormatText(text::kLogPrefix, {EscapeControls(prefixDir.string())}));
  log_.Line(FormatText(text::kLogMedium, {EscapeControls(mediumWindows)}));
}

// Before Attach there is no page, so boxes shown that early are logged without one. Events on
// pages 3, 3 and 4 give two lines, one for each change.
void WizardLog::NotePage() {
  if (main_ == nullptr) return;
  const int page = main_->page();
  if (page == loggedPage_) return;
  loggedPage_ = page;
  log_.Line(FormatText(text::kLogPage, {std::to_string(page), PageCaption(main_->form(), page)}));
}

void WizardLog::NoteMessage(MsgType type, std::string_view text, MsgResult answer) {
  NotePage();
  // Kept unescaped, as Reason and Aborted escape it when they quote it as the cause.
  lastMessage_ = std::string(text);
  log_.Line(MessageLogEntry(type, text, answer));
}

void WizardLog::Note(std::string_view line) { log_.Line(EscapeControls(line)); }

void WizardLog::NoteClosedByItself(MsgType type, std::string_view text) {
  NotePage();
  lastMessage_ = std::string(text);
  log_.Line(ClosedByItselfLogEntry(type, text));
}

void WizardLog::NoteSignal(int signal) {
  // Only the first signal counts. Whether the run was under way is noted now, because it may have
  // stopped by the time End asks.
  if (signal_ != 0) return;
  signal_ = signal;
  signalDuringRun_ = main_ != nullptr && main_->installing();
  NotePage();
  log_.Line(FormatText(text::kLogSignal, {std::to_string(signal)}));
}

void WizardLog::Attach(TfMain& main) {
  main_ = &main;
  // The callback holds this object, which must therefore live as long as the wizard can start a
  // run.
  main.onRunStarting = [this] { RunStarting(); };
}

void WizardLog::RunStarting() {
  if (!kept() || recording_) return;
  // The folder is taken from the plan at the start and kept for RecordRun, which runs only after
  // the installation has stopped.
  target_ = main_->st().plan.ProductFolder();
  recording_.emplace(platform::Machine::Current().journal());
}

void WizardLog::AfterEvent() {
  NotePage();
  // A recording exists only after Attach, so the wizard pointer is set here.
  if (recording_ && !main_->installing()) RecordRun();
}

void WizardLog::RecordRun() {
  RunRecord record = CollectRunRecord(main_->outcome().shortcut, target_, *recording_);
  LogRunRecord(log_, record);
  recording_.reset();
  if (report_ == nullptr) return;
  // The target is copied before the record is moved away on the next line. The list of cut copies
  // is cleared first, so a second run does not add to the entries of an earlier one.
  report_->target = record.target;
  report_->record = std::move(record);
  report_->leftAsIs.clear();
  for (const std::string& copy : main_->outcome().cutShort) report_->leftAsIs.push_back({"folderCopy", copy, "abortRequested"});
}

// An abort that cut further copies short names them; any other stopped the
// run, as its last box said.
std::string WizardLog::Aborted() {
  if (main_ == nullptr || main_->outcome().cutShort.empty()) {
    return FormatText(text::kReasonAborted, {EscapeControls(lastMessage_, true)});
  }
  return CutShortReason(main_->outcome().cutShort);
}

std::string WizardLog::Reason(int exitCode) {
  const std::string page = main_ == nullptr ? std::string() : PageCaption(main_->form(), main_->page());
  switch (exitCode) {
    case kExitInstalled: return std::string(text::kOutcomeInstalled);
    case kExitCancelled: return FormatText(text::kWizardClosedBefore, {page});
    case kExitNotReady: return FormatText(text::kWizardClosedNotReady, {page});
    case kExitAborted:
      // A signal outside the run is itself the reason. One during the run acts as an abort and is
      // explained by the cut copies or the last box.
      if (signal_ != 0 && !signalDuringRun_) return FormatText(text::kReasonSignal, {std::to_string(signal_)});
      return Aborted();
    case kExitFailed: {
      // An error that escaped the run outranks the last box, which may be about something else.
      const bool escaped = main_ != nullptr && !main_->runError().empty();
      return FormatText(text::kReasonFailed, {EscapeControls(escaped ? main_->runError() : lastMessage_, true)});
    }
    default: return EscapeControls(lastMessage_, true);
  }
}

void WizardLog::End(int exitCode) {
  if (ended_) return;
  ended_ = true;
  if (main_ != nullptr) NotePage();
  // The window may close before AfterEvent has seen the run stop; its changes must still be logged
  // ahead of the outcome.
  if (recording_) RecordRun();
  // Installed although an abort was requested: it came when the files were
  // in place.
  if (exitCode == kExitInstalled && main_ != nullptr && main_->stop().requested()) log_.Line(text::kLogAbortAfterFiles);
  const std::string reason = Reason(exitCode);
  log_.Line(FormatText(text::kLogOutcome, {reason, std::to_string(exitCode)}));
  if (report_ == nullptr) return;
  report_->message = reason;
  if (main_ == nullptr) return;
  const Release chosen = ChosenRelease(main_->st());
  if (chosen.program == nullptr) return;
  report_->environment = chosen.Environment();
  report_->environmentName = std::string(chosen.program->name);
  // A negative tag means that no release was chosen; the environment is reported all the same.
  if (chosen.tag >= 0) report_->releaseButton = chosen.ButtonName();
}

}  // namespace tvk
