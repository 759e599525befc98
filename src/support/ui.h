// The one narrow boundary between the installer's logic and the user. The
// Qt window, the unattended driver and the test fakes implement it. The
// logic never shows anything except through this interface.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tvk {

enum class MsgType { Plain, Error, Warning, Information, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  // A modal message box; returns the button pressed. `text` uses '\r' for
  // line breaks as the program's texts do.
  virtual MsgResult MessageBox(MsgType type, std::string_view text, MsgButtons buttons) = 0;
  // A box shown while the program waits for something outside it: it stays
  // open while `stillWaiting()` holds (the window asks again a few times a
  // second) and then closes by itself with Ok; Cancel when the user gives
  // up first. Without a window of its own to wait in, it is a box that asks
  // again each time it is answered Ok.
  virtual MsgResult WaitBox(MsgType type, std::string_view text, const std::function<bool()>& stillWaiting) {
    while (stillWaiting()) {
      if (MessageBox(type, text, MsgButtons::OkCancel) == MsgResult::Cancel) return MsgResult::Cancel;
    }
    return MsgResult::Ok;
  }
  // The folder-selection dialog; the chosen folder comes back as a Windows
  // path without trailing backslash, nullopt when cancelled.
  virtual std::optional<std::string> BrowseForFolder(std::string_view title,
                                                     std::string_view startFolder) = 0;
  // Shows a PDF (host path) modally in a window with this caption.
  virtual void ShowPdf(std::string_view caption, std::string_view hostPath) = 0;
  // Lets pending window messages run (repaint, the abort button).
  virtual void ProcessMessages() = 0;
  // A line for the run's log (the unattended log, /LOG); shows nothing.
  virtual void Note(std::string_view line) { (void)line; }
  // Ends the application as soon as control returns to the message loop.
  virtual void Terminate() = 0;
  // Moves the main window by (dx, dy) pixels.
  virtual void MoveWindowBy(int dx, int dy) { (void)dx; (void)dy; }
  // Screen cursor: true for the hand pointer, false for the default one.
  virtual void SetHandCursor(bool hand) { (void)hand; }
  // Asks the system to open a web address in the default browser; whether
  // that worked is not reported.
  virtual void OpenUrl(std::string_view url) { (void)url; }
};

}  // namespace tvk
