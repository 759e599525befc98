// The controls of the main window as plain data. The wizard logic and the
// work modules change these; a window (or a test) only mirrors them.
// Controls are addressed by their names ("lPlik", "bNext", ...); a name
// that was never laid out is created on first use, invisible to a window.
// A notebook's (PageControl) active page index is its `position`; its pages
// are TabSheet controls whose `tag` is their index.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tvk {

enum class ControlKind {
  Unknown, Panel, Label, ImageButton, Button, RadioButton, CheckBox, Edit,
  ProgressBar, GroupBox, PageControl, TabSheet, Bevel,
};

enum class FontStyle : std::uint8_t { Regular = 0, Bold = 1, Italic = 2, Underline = 4 };

struct Control {
  std::string name;
  ControlKind kind = ControlKind::Unknown;
  std::string parent;    // name of the parent control ("" for the window)
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  bool enabled = true;
  bool checked = false;  // radio buttons, check boxes
  int tag = 0;
  int tabOrder = -1;
  std::string caption;   // caption or text
  int position = 0;      // progress bar, page control (active page index)
  int minimum = 0, maximum = 100;
  // Font as far as it differs from the window's: empty family = inherited.
  std::string fontFamily;
  int fontPixels = 0;
  std::uint8_t fontStyle = 0;  // FontStyle bits
  std::uint32_t fontColor = 0xFF000000;  // 0x00BBGGRR; 0xFF000000 = default
  bool wordWrap = false;
  std::uint32_t repaints = 0;  // how often the logic asked for a repaint
};

class Form {
 public:
  Control& operator[](std::string_view name);
  const Control* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // Every control, in the order they were added.
  const std::vector<std::string>& names() const { return order_; }
  // Asks the window to repaint one control now (during long work).
  void Repaint(std::string_view name);
  // Notified after every Repaint(); the window mirrors the control.
  std::function<void(const Control&)> onRepaint;

 private:
  std::map<std::string, Control, std::less<>> controls_;
  std::vector<std::string> order_;
};

}  // namespace tvk
