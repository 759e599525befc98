/*
 * Runs the wizard on plain control data: the constructor builds the form and a table from control
 * names to handlers, and the window's events then work on both. Click, Check and EditChanged
 * update the control first and call its handler afterwards, so handlers read the new state from
 * the form. Handlers share the session's form and installer state, and an exception from them ends
 * the event in an error box. The page shown is the position of tcMain, which Reachable also uses
 * to ignore clicks on controls that are off screen.
 */
#include "shell/tfmain.h"

#include <exception>
#include <utility>

#include "shell/layout.h"

namespace tvk {

TfMain::TfMain(UserInterface& ui, ShellSettings settings)
    : s_(ui), settings_(std::move(settings)) {
  // BuildHandlerTable loops over these programs, so they must be in the state before it runs; with
  // an empty list no environment or release button would get a handler.
  s_.st.programs = settings_.programs;
  BuildLayout(s_.form, settings_);
  BuildHandlerTable();
}

void TfMain::BuildHandlerTable() {
  auto add = [this](std::string_view name, Handler h) { handlers_.emplace_back(name, h); };
  add("bNext", &TfMain::bNextClick);
  add("BtnNext", &TfMain::bNextClick);
  add("bPrev", &TfMain::bPrevClick);
  add("BtnPrev", &TfMain::bPrevClick);
  add("bHelp", &TfMain::bHelpClick);
  add("CloseButton", &TfMain::CloseButtonClick);
  add("bInstalujMimo", &TfMain::bInstalujMimoClick);
  add("bCopyBrak", &TfMain::bCopyBrakClick);
  add("bFinish", &TfMain::bFinishClick);
  add("lWeb", &TfMain::bWebClick);
  add("BtnPrzegl", &TfMain::BtnPrzeglClick);
  for (const CadProgram& program : s_.st.programs) add(program.environmentButton, &TfMain::rbSrodowiskoClick);
  for (const CadProgram& program : s_.st.programs) {
    for (const ReleaseRow& row : program.releases) add(row.button, &TfMain::rbReleaseClick);
    // Several programs may add tcWersja; the lookup stops at the first entry, and all of them name
    // the same handler.
    if (program.notebookClick) add("tcWersja", &TfMain::rbReleaseClick);
  }
  add("rbExtender", &TfMain::rbExtendClick);
}

TfMain::Handler TfMain::ClickHandlerOf(std::string_view controlName) const {
  for (const auto& [name, handler] : handlers_) {
    if (name == controlName) return handler;
  }
  return nullptr;
}

void TfMain::Guarded(const std::function<void()>& body) {
  // Once the session has ended, late events from the window do nothing.
  if (s_.terminated) return;
  try {
    body();
  } catch (const std::exception& e) {
    s_.Message(MsgType::Error, e.what(), MsgButtons::Ok);
  }
}

void TfMain::RaiseClick(std::string_view controlName) {
  if (Handler h = ClickHandlerOf(controlName)) (this->*h)(controlName);
}

void TfMain::SetRadioChecked(std::string_view controlName) {
  Control& c = s_.form[controlName];
  // Clears the whole group, this button included, so the button itself must be set after the loop.
  for (const std::string& name : s_.form.names()) {
    Control& other = s_.form[name];
    if (other.kind == ControlKind::RadioButton && other.parent == c.parent) other.checked = false;
  }
  c.checked = true;
}

void TfMain::Click(std::string_view controlName) {
  Guarded([&] {
    const Control* c = s_.form.find(controlName);
    if (c == nullptr || !c->enabled || !Reachable(controlName)) return;
    // Clicking a radio button that is already checked still runs its handler, unlike CheckRaw,
    // which returns when nothing changes.
    if (c->kind == ControlKind::RadioButton) {
      SetRadioChecked(controlName);
    } else if (c->kind == ControlKind::CheckBox) {
      s_.form[controlName].checked = !c->checked;
    }
    RaiseClick(controlName);
  });
}

void TfMain::Check(std::string_view controlName, bool checked) {
  Guarded([&] { CheckRaw(controlName, checked); });
}

void TfMain::CheckRaw(std::string_view controlName, bool checked) {
  Control& c = s_.form[controlName];
  if (c.checked == checked) return;
  if (c.kind == ControlKind::RadioButton && checked) {
    SetRadioChecked(controlName);
  } else {
    c.checked = checked;
    // Unchecking a radio button stores the state but raises no click; only a check box reports
    // both directions.
    if (c.kind != ControlKind::CheckBox) return;
  }
  RaiseClick(controlName);
}

void TfMain::EditChanged(std::string_view controlName, std::string_view text) {
  Guarded([&] {
    Control& edit = s_.form[controlName];
    if (edit.caption == text) return;  // no change, no change event
    edit.caption = std::string(text);
    if (controlName == "eFirma") eFirmaChange(controlName);
  });
}

int TfMain::page() const {
  const Control* tc = s_.form.find("tcMain");
  return tc == nullptr ? 0 : tc->position;
}

std::string_view TfMain::DefaultButton() const {
  switch (page()) {
    case kPageSrodowisko:
    case kPageWersja:
    case kPageOwner:
    case kPageReady: return "BtnNext";
    case kPageWarning: return "bInstalujMimo";
    case kPageFinish: return "bFinish";
    default: return "";
  }
}

bool TfMain::Reachable(std::string_view controlName) const {
  const Control* c = s_.form.find(controlName);
  if (c == nullptr) return false;
  for (;;) {
    if (!c->visible) return false;
    const Control* parent = c->parent.empty() ? nullptr : s_.form.find(c->parent);
    if (parent == nullptr) return true;  // lies in the window itself
    // A sheet's tag is its page index: a control on the sheet with tag 2 is out of reach while the
    // notebook's position is 0, even if everything around it is visible.
    if (c->kind == ControlKind::TabSheet && parent->position != c->tag) return false;
    c = parent;
  }
}

// Moves the notebook only; Next and Prev keep their visibility, so callers set them separately.
void TfMain::ShowPage(int index) { s_.form["tcMain"].position = index; }

void TfMain::SetNextVisible(bool visible) {
  s_.form["bNext"].visible = visible;
  s_.form["BtnNext"].visible = visible;
}

void TfMain::SetPrevVisible(bool visible) {
  s_.form["bPrev"].visible = visible;
  s_.form["BtnPrev"].visible = visible;
}

}  // namespace tvk
