// What every handler and work step operates on: the installer state, the
// main window's controls, the boundary to the user and the receiver of the
// run's progress.
#pragma once

#include "support/form.h"
#include "support/run_progress.h"
#include "support/state.h"
#include "support/ui.h"

namespace tvk {

struct Session {
  explicit Session(UserInterface& userInterface) : ui(userInterface) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  InstallerState st;
  Form form;
  UserInterface& ui;
  bool terminated = false;  // the installer was told to end

  MsgResult Message(MsgType type, std::string_view text, MsgButtons buttons = MsgButtons::Ok) {
    return ui.MessageBox(type, text, buttons);
  }
  // The one abort request of an installation run: "Przerwij..." answered
  // Yes, SIGINT/SIGTERM, the window closed with "Tak". Setting it is all a
  // front end does; the copy engine reads it before each folder and file:
  // during the required file steps it ends the run, during the further ones
  // it cuts their folder copies short, and once the files are in place
  // nothing reads it.
  void RequestAbort() { st.CopyBreak = true; }
  // Lets pending messages run (where the abort button and signals arrive)
  // and tells whether the abort request is set.
  bool LetMessagesRun() {
    ui.ProcessMessages();
    return st.CopyBreak;
  }
  // The run's question before each file and step, asked of its progress
  // receiver: true when the run must stop.
  bool AbortRequested() { return progress().AbortRequested(); }

  // Where the run reports its progress. Until a front end sets its own,
  // nothing is shown and the abort question only lets messages run.
  RunProgress& progress() { return progress_ != nullptr ? *progress_ : quiet_; }
  // `progress` must outlive its use by the session; nullptr restores the
  // quiet receiver.
  void SetProgress(RunProgress* progress) { progress_ = progress; }

  // A line for the run's log, where the front end keeps one.
  void Note(std::string_view line) { ui.Note(line); }
  // Ends the installer: no further step of the running handler may follow.
  void Terminate() {
    terminated = true;
    ui.Terminate();
  }

 private:
  class QuietProgress final : public RunProgress {
   public:
    explicit QuietProgress(Session& s) : s_(s) {}
    void PhaseChanged(RunPhase) override {}
    void ActionChanged(std::string_view) override {}
    void CopyingInto(std::string_view) override {}
    void CopyingFile(std::string_view) override {}
    void FileFailed(std::string_view) override {}
    void FilesToCopy(int) override {}
    void FilesCopied(int) override {}
    bool AbortRequested() override { return s_.LetMessagesRun(); }

   private:
    Session& s_;
  };

  QuietProgress quiet_{*this};
  RunProgress* progress_ = nullptr;
};

}  // namespace tvk
