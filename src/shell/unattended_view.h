// What an unattended run shows on screen when it has a window (/SILENT with
// a display): the wizard's progress page, and the message boxes that are
// not suppressed. The run knows the window only through this interface; the
// toolkit side implements it and the program hands it to the run.
#pragma once

#include <string_view>

#include "support/ui.h"

namespace tvk {

class TfMain;

class UnattendedView {
 public:
  virtual ~UnattendedView() = default;
  // From now until Detach() the view mirrors this wizard's form and
  // forwards the user's clicks on it to the wizard's handlers.
  virtual void Attach(TfMain& main) = 0;
  // The wizard is about to end; the view lets go of it and hides.
  virtual void Detach() = 0;
  // Lets pending window events run (repaint, "Przerwij..."). The window is
  // visible while the progress page is the wizard's active page.
  virtual void ProcessEvents() = 0;
  // A modal message box; returns the button pressed.
  virtual MsgResult MessageBox(MsgType type, std::string_view text, MsgButtons buttons) = 0;
  // Moves the window by (dx, dy) pixels (the title bar being dragged).
  virtual void MoveWindowBy(int dx, int dy) = 0;
};

}  // namespace tvk
