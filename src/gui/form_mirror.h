// Mirrors the controls of a Form as Qt widgets: one widget per control, by
// kind, at the control's position and size, with its caption, font,
// visibility, enabled and checked state. Sync() applies only what changed
// since the last sync, so calling it after every event is cheap.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "gui/control_widgets.h"
#include "support/form.h"

namespace tvk::gui {

struct MirrorEvents {
  std::function<void(const std::string& name)> click;
  std::function<void(const std::string& name, const std::string& text)> editChanged;
  // Pointer on the title bar (AppBar, AppTitle), in the panel's coordinates.
  std::function<void(PointerEvent, float x, float y)> titleBarPointer;
};

class FormMirror {
 public:
  // Which controls get a widget; a control left out leaves out the
  // controls inside it too.
  using Selection = std::function<bool(const Control&)>;

  // Creates the widgets of every control of `form` below `window` (of the
  // selected ones only, with a `selection`).
  FormMirror(Form& form, QWidget* window, MirrorEvents events, Selection selection = {});

  // Brings every widget up to date with the form (and creates the widgets
  // of controls added since).
  void SyncAll();
  // Brings one control's widget up to date.
  void Sync(std::string_view name);

  // The widget of a control, nullptr when the control has none.
  QWidget* widget(std::string_view name) const;

 private:
  struct Entry {
    QWidget* widget = nullptr;
    Control shown;  // the state last applied
    bool applied = false;
  };

  QWidget* Create(const Control& c);
  QWidget* ParentWidget(const Control& c);
  void Apply(Entry& e, const Control& c);
  void ApplyContent(QWidget* w, const Control& c);
  bool PageShown(const Control& c) const;
  bool Selected(const Control& c) const;
  void Restack();

  Form& form_;
  QWidget* window_;
  MirrorEvents events_;
  Selection selection_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tvk::gui
