// The installer's message boxes as Qt shows them: the type's icon and
// caption, the program's Polish button texts, the first button as default
// and the last (No, Cancel, or a lone OK) answering Escape.
#pragma once

#include <functional>
#include <string_view>

#include "support/ui.h"

class QWidget;

namespace tvk::gui {

// Shows a modal message box over `parent` (nullptr: on its own) and returns
// the button pressed.
MsgResult ShowMessageBox(QWidget* parent, MsgType type, std::string_view text, MsgButtons buttons);

// Answers a message box in place of the user: the box is not shown.
using MessageBoxAnswerer = std::function<MsgResult(MsgType, std::string_view, MsgButtons)>;

}  // namespace tvk::gui
