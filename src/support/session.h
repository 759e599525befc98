// What every handler of the wizard operates on: the installer state, the
// main window's controls and the boundary to the user. The installation run
// never sees it: it takes its plan and a RunContext.
#pragma once

#include "support/form.h"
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
  // A line for the run's log, where the front end keeps one.
  void Note(std::string_view line) { ui.Note(line); }
  // Ends the installer: no further step of the running handler may follow.
  void Terminate() {
    terminated = true;
    ui.Terminate();
  }
};

}  // namespace tvk
