/*
 * Answers the wizard's dialogs without a user, or passes them to a view, and records what happened
 * for WizardPlayer to turn into an exit code and reason. Message boxes and waits leave their text
 * in lastMessage_, and separate flags remember termination, a handed-on signal and an abandoned
 * wait. These flags are never reset, so one object serves one run. Signals take effect only when
 * ProcessMessages is called.
 */
#include "shell/unattended_ui.h"

#include "resources/strings/unattended.h"
#include "support/text_format.h"
#include "shell/unattended_signals.h"

namespace tvk {
namespace {

std::string_view TypeName(MsgType type) {
  switch (type) {
    case MsgType::Error: return text::kMsgError;
    case MsgType::Warning: return text::kMsgWarning;
    case MsgType::Information: return text::kMsgInformation;
    case MsgType::Confirmation: return text::kMsgConfirmation;
    case MsgType::Plain: break;
  }
  return text::kMsgPlain;
}

std::string_view ResultName(MsgResult result) {
  switch (result) {
    case MsgResult::Ok: return text::kAnswerOk;
    case MsgResult::Cancel: return text::kAnswerCancel;
    case MsgResult::Yes: return text::kAnswerYes;
    case MsgResult::No: return text::kAnswerNo;
  }
  return text::kAnswerOk;
}

}  // namespace

std::string MessageLogEntry(MsgType type, std::string_view text, MsgResult answer) {
  return FormatText(text::kLogMessage, {TypeName(type), EscapeControls(text, true)}) + "\n" +
         FormatText(text::kLogAnswer, {ResultName(answer)});
}

std::string ClosedByItselfLogEntry(MsgType type, std::string_view text) {
  return FormatText(text::kLogMessage, {TypeName(type), EscapeControls(text, true)}) + "\n" +
         std::string(text::kLogClosedByItself);
}

UnattendedUi::UnattendedUi(UnattendedAnswers answers, UnattendedLog& log, std::ostream& err,
                           UnattendedView* view)
    : answers_(answers), log_(log), err_(err), view_(view) {}

MsgResult UnattendedUi::AnswerFor(MsgButtons buttons) const {
  switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel: return MsgResult::Ok;
    case MsgButtons::YesNo: return MsgResult::Yes;
    case MsgButtons::YesNoCancel: break;
  }
  // The one three-way question: keep a copy, overwrite, or go back.
  switch (answers_.backup) {
    case BackupAnswer::Yes: return MsgResult::Yes;
    case BackupAnswer::No: return MsgResult::No;
    case BackupAnswer::Cancel: break;
  }
  // Reached for BackupAnswer::Cancel. WizardPlayer::Install reports kExitCancelled if the wizard
  // is then back on the ready page and the last box was not an error.
  return MsgResult::Cancel;
}

MsgResult UnattendedUi::MessageBox(MsgType type, std::string_view text, MsgButtons buttons) {
  const bool shown = view_ != nullptr && answers_.showBoxes;
  const MsgResult answer = shown ? view_->MessageBox(type, text, buttons) : AnswerFor(buttons);
  // Stored only after the answer is known, so while a shown box is open lastMessage() still
  // returns the previous text. WizardPlayer::Install relies on the type to tell a failure from a
  // cancelled run.
  lastMessage_ = std::string(text);
  lastType_ = type;
  const std::string entry = MessageLogEntry(type, text, answer);
  log_.Line(entry);
  // The user saw a shown box; one that was not shown is told here.
  if (!shown) {
    err_ << WithLineBreaks(entry) << "\n";
    err_.flush();
  }
  return answer;
}

MsgResult UnattendedUi::WaitBox(MsgType type, std::string_view text, const std::function<bool()>& stillWaiting) {
  // The condition is tested once; if there is nothing to wait for, neither the log nor the state
  // changes.
  if (!stillWaiting()) return MsgResult::Ok;
  // lastType_ keeps its old value here, so callers must check gaveUpWaiting() before judging by
  // the type, as WizardPlayer::Install does.
  lastMessage_ = std::string(text);
  gaveUpWaiting_ = true;
  // Standard error gets the reason of the exit, which names the same.
  log_.Line(FormatText(text::kLogMessage, {TypeName(type), EscapeControls(text, true)}) + "\n" +
            FormatText(text::kLogAnswer, {ResultName(MsgResult::Cancel)}));
  return MsgResult::Cancel;
}

std::optional<std::string> UnattendedUi::BrowseForFolder(std::string_view title,
                                                         std::string_view) {
  std::optional<std::string> answer = std::move(folder_);
  // A moved-from optional still holds a value, so without this reset a second dialog would return
  // a leftover string instead of nullopt, which stands for no folder.
  folder_.reset();
  log_.Line(FormatText(text::kLogFolderDialog, {title, EscapeControls(answer ? *answer : "")}));
  return answer;
}

void UnattendedUi::ShowPdf(std::string_view caption, std::string_view hostPath) {
  log_.Line(FormatText(text::kLogDocumentNotShown, {caption, EscapeControls(hostPath)}));
}

void UnattendedUi::ProcessMessages() {
  // A click on "Przerwij..." arrives here, as in the wizard window.
  if (view_ != nullptr) view_->ProcessEvents();
  if (!handOn_) return;
  if (AbortSignalReceived() != 0 && !signalHandedOn_) {
    // Set before the callback, so that a nested ProcessMessages call cannot hand the same signal
    // on twice.
    signalHandedOn_ = true;
    handOn_();
    log_.Line(FormatText(text::kLogSignal, {std::to_string(AbortSignalReceived())}));
  }
}

// A note is one line: what it names from outside cannot break it.
void UnattendedUi::Note(std::string_view line) { log_.Line(EscapeControls(line)); }

// Only records the request; WizardPlayer reads it through terminated() between its steps.
void UnattendedUi::Terminate() { terminated_ = true; }

void UnattendedUi::MoveWindowBy(int dx, int dy) {
  if (view_ != nullptr) view_->MoveWindowBy(dx, dy);
}

}  // namespace tvk
