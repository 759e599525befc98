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

// Shows a modal box with a lone "Anuluj" button while `stillWaiting()`
// holds (asked four times a second); it closes by itself with Ok once that
// is false, and gives Cancel when the user gives up first.
MsgResult ShowWaitBox(QWidget* parent, MsgType type, std::string_view text,
                      const std::function<bool()>& stillWaiting);

// Answers a message box in place of the user: the box is not shown.
using MessageBoxAnswerer = std::function<MsgResult(MsgType, std::string_view, MsgButtons)>;

}  // namespace tvk::gui
