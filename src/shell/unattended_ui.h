// The user interface of an unattended run. Without a view nothing is shown:
// every message box goes to the log and to standard error with the answer
// given, the question about an existing installation gets the /BACKUP
// answer. With a view (/SILENT with a display) the view shows the progress
// page, and message boxes too unless they are suppressed; a shown box goes
// to the log with the user's answer. The folder dialog returns the /DIR
// folder, and letting messages run hands a received SIGINT/SIGTERM on to
// the window's stop token.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "shell/command_line.h"
#include "shell/unattended_log.h"
#include "shell/unattended_view.h"
#include "support/ui.h"

namespace tvk {

struct UnattendedAnswers {
  BackupAnswer backup = BackupAnswer::Yes;
  bool showBoxes = false;  // message boxes shown in the view (no /SUPPRESSMSGBOXES)
};

// The entry of a message box in the log: its type, its full text and the
// answer given ("[Pytanie] ...\nOdpowiedź: Tak").
std::string MessageLogEntry(MsgType type, std::string_view text, MsgResult answer);
// The log entry of a wait box that closed by itself, without an answer.
std::string ClosedByItselfLogEntry(MsgType type, std::string_view text);

class UnattendedUi : public UserInterface {
 public:
  // `view` (optional) outlives this object.
  UnattendedUi(UnattendedAnswers answers, UnattendedLog& log, std::ostream& err,
               UnattendedView* view = nullptr);

  // What a received signal does, once, where messages run: it sets the
  // stop token of the window that runs the installation.
  void OnSignal(std::function<void()> handOn) { handOn_ = std::move(handOn); }
  // The answer of the next folder dialog (a Windows path); used once.
  void SetFolderAnswer(std::string folder) { folder_ = std::move(folder); }

  bool terminated() const { return terminated_; }
  // The text of the last message box (empty when none was shown).
  const std::string& lastMessage() const { return lastMessage_; }
  // The type of the last message box (Plain when none was shown).
  MsgType lastType() const { return lastType_; }
  // True once a received signal has been handed on (and logged).
  bool signalHandedOn() const { return signalHandedOn_; }

  // True once the run gave up waiting for another installation.
  bool gaveUpWaiting() const { return gaveUpWaiting_; }

  MsgResult MessageBox(MsgType type, std::string_view text, MsgButtons buttons) override;
  // An unattended run never waits: what it would wait for goes to the log
  // with the answer Cancel, and the run gives up at once.
  MsgResult WaitBox(MsgType type, std::string_view text, const std::function<bool()>& stillWaiting) override;
  std::optional<std::string> BrowseForFolder(std::string_view title,
                                             std::string_view startFolder) override;
  void ShowPdf(std::string_view caption, std::string_view hostPath) override;
  void ProcessMessages() override;
  void Note(std::string_view line) override;
  void Terminate() override;
  void MoveWindowBy(int dx, int dy) override;

 private:
  MsgResult AnswerFor(MsgButtons buttons) const;

  UnattendedAnswers answers_;
  UnattendedLog& log_;
  std::ostream& err_;
  UnattendedView* view_;
  std::function<void()> handOn_;
  std::optional<std::string> folder_;
  std::string lastMessage_;
  MsgType lastType_ = MsgType::Plain;
  bool terminated_ = false;
  bool signalHandedOn_ = false;
  bool gaveUpWaiting_ = false;
};

}  // namespace tvk
