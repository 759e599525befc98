#include "gui/progress_window.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include <algorithm>
#include <array>

#include "gui/look.h"
#include "gui/message_box.h"
#include "gui/wizard_events.h"
#include "resources/strings/gui.h"
#include "resources/strings/shell.h"
#include "shell/layout.h"

namespace tvk::gui {
namespace {

// The title bar's buttons lead away from the progress (back, next, the
// guide, closing the installer); the window offers only "Przerwij...".
constexpr std::array<std::string_view, 4> kLeftOut = {"bPrev", "bNext", "bHelp", "CloseButton"};
// Space below "Przerwij...", as the page leaves above its first label.
constexpr int kBottomMargin = 24;

// The title bar and the progress page; not the other pages of the notebook,
// nor the footer below it.
bool OnProgressWindow(const Control& c) {
  if (std::find(kLeftOut.begin(), kLeftOut.end(), c.name) != kLeftOut.end()) return false;
  if (c.parent.empty()) return c.name == "AppBar" || c.name == "Panel1";
  if (c.kind == ControlKind::TabSheet && c.parent == "tcMain") {
    return c.name == kMainPages[kPageProgress];
  }
  return true;
}

}  // namespace

ProgressWindow::ProgressWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(ToQt(text::kApplicationTitle));
  setAutoFillBackground(true);
}

ProgressWindow::~ProgressWindow() { Detach(); }

QWidget* ProgressWindow::control(std::string_view name) const {
  return mirror_ ? mirror_->widget(name) : nullptr;
}

void ProgressWindow::Attach(TfMain& main) {
  Detach();
  main_ = &main;
  Form& form = main.form();
  const Control& panel = form["Panel1"];
  const Control& abort = form["bCopyBrak"];
  setFixedSize(kWindowWidth, panel.top + abort.top + abort.height + kBottomMargin);

  mirror_ = std::make_unique<FormMirror>(
      form, this,
      WizardEvents([this] { return main_; }, [this](const auto& event) { Forward(event); }),
      OnProgressWindow);
  // During long work the wizard asks for single controls to be repainted.
  RepaintThroughMirror(form, *mirror_);
}

void ProgressWindow::Detach() {
  if (main_ == nullptr) return;
  hide();
  main_->form().onRepaint = nullptr;
  main_ = nullptr;
  mirror_.reset();
  // The mirrored widgets belong to this window; they go with the wizard.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
}

void ProgressWindow::Forward(const std::function<void()>& event) {
  if (main_ == nullptr) return;
  event();
  if (main_ != nullptr) mirror_->SyncAll();
}

void ProgressWindow::FollowPage() {
  const bool onProgress = main_->page() == kPageProgress;
  if (onProgress == isVisible()) return;
  if (onProgress && !placed_) {
    placed_ = true;
    CentreOnScreen(*this);
  }
  setVisible(onProgress);
}

void ProgressWindow::ProcessEvents() {
  if (main_ == nullptr) return;
  mirror_->SyncAll();
  FollowPage();
  QCoreApplication::processEvents();
}

MsgResult ProgressWindow::MessageBox(MsgType type, std::string_view text, MsgButtons buttons) {
  if (main_ != nullptr) {
    mirror_->SyncAll();
    FollowPage();
  }
  return ShowMessageBox(isVisible() ? this : nullptr, type, text, buttons);
}

void ProgressWindow::MoveWindowBy(int dx, int dy) { move(x() + dx, y() + dy); }

// Closing the window during the run asks as "Przerwij..." does.
void ProgressWindow::closeEvent(QCloseEvent* event) {
  if (main_ == nullptr) {
    event->accept();
    return;
  }
  event->ignore();
  Forward([this] { main_->Click("bCopyBrak"); });
}

}  // namespace tvk::gui
