// What every handler and work step operates on: the installer state, the
// main window's controls and the boundary to the user.
#pragma once

#include "support/form.h"
#include "support/state.h"
#include "support/ui.h"

namespace tvk {

struct Session {
  explicit Session(UserInterface& userInterface) : ui(userInterface) {}
  InstallerState st;
  Form form;
  UserInterface& ui;
  bool terminated = false;  // the installer was told to end

  MsgResult Message(MsgType type, std::string_view text, MsgButtons buttons = MsgButtons::Ok) {
    return ui.MessageBox(type, text, buttons);
  }
  // The one abort request of an installation run: "Przerwij..." answered
  // Yes, SIGINT/SIGTERM, the window closed with "Tak". Setting it is all a
  // front end does; the run stops before its next step or file.
  void RequestAbort() { st.CopyBreak = true; }
  // Lets pending messages run (where the abort button and signals arrive)
  // and tells whether the run must stop.
  bool AbortRequested() {
    ui.ProcessMessages();
    return st.CopyBreak;
  }
  // A line for the run's log, where the front end keeps one.
  void Note(std::string_view line) { ui.Note(line); }
  // Ends the installer: no further step of the running handler may follow.
  void Terminate() {
    terminated = true;
    ui.Terminate();
  }
};

}  // namespace tvk
