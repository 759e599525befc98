// What an installation run works with besides its plan: the boundary to the
// user, the receiver of its progress and the stop token of the front end
// that started it. Nothing else of a front end reaches the run.
#pragma once

#include <string>
#include <string_view>

#include "support/run_progress.h"
#include "support/ui.h"

namespace tvk {

// The one abort request of an installation run, owned by the front end that
// starts the run: "Przerwij..." answered Yes, the window closed with "Tak"
// and SIGINT/SIGTERM set it there. The run only reads it, before each
// folder and file: during the required file steps it ends the run, during
// the further ones it cuts their folder copies short, and once the files
// are in place nothing reads it. The exit code reads it too.
class StopToken {
 public:
  bool requested() const { return requested_; }
  void Request() { requested_ = true; }
  // "Nie" to "Przerwij..." withdraws an earlier request; a new wizard
  // starts without one.
  void Withdraw() { requested_ = false; }

 private:
  bool requested_ = false;
};

class RunContext {
 public:
  // All three outlive the context.
  RunContext(UserInterface& ui, RunProgress& progress, const StopToken& stop)
      : ui_(ui), progress_(progress), stop_(stop) {}

  UserInterface& ui() { return ui_; }
  RunProgress& progress() { return progress_; }

  // A box of the run; its text is kept as the run's last message.
  MsgResult Message(MsgType type, std::string_view text, MsgButtons buttons = MsgButtons::Ok) {
    lastMessage_ = std::string(text);
    return ui_.MessageBox(type, text, buttons);
  }
  // The text of the last box the run showed ("" when none).
  const std::string& lastMessage() const { return lastMessage_; }
  // A line for the run's log, where the front end keeps one.
  void Note(std::string_view line) { ui_.Note(line); }
  // The run's question before each folder, file and step: pending events
  // run (the one place where a window repaints, "Przerwij..." is clicked
  // and a signal turns into the request), then the stop token answers.
  bool ShouldStop() {
    ui_.ProcessMessages();
    progress_.EventsHandled();
    return stop_.requested();
  }
  // The token as it stands, without letting events run.
  bool stopRequested() const { return stop_.requested(); }
  // Whether the run leaves the record of the installation in the prefix
  // (lifecycle/record.h) when it ends; a run that only rehearses the
  // installation leaves none.
  bool leavesRecord() const { return leavesRecord_; }
  void LeaveNoRecord() { leavesRecord_ = false; }

 private:
  UserInterface& ui_;
  RunProgress& progress_;
  const StopToken& stop_;
  std::string lastMessage_;
  bool leavesRecord_ = true;
};

}  // namespace tvk
