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
  // Ends the installer: no further step of the running handler may follow.
  void Terminate() {
    terminated = true;
    ui.Terminate();
  }
};

}  // namespace tvk
