#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <utility>

#include "gui/folder_dialog.h"
#include "gui/look.h"
#include "gui/news_window.h"
#include "gui/wizard_events.h"
#include "platform/files/files.h"
#include "resources/strings/gui.h"
#include "resources/strings/shell.h"
#include "shell/layout.h"
#include "shell/wizard_exit.h"
#include "support/text_format.h"

namespace tvk::gui {

MainWindow::MainWindow(const std::vector<std::string>& args, const std::string& exeFolderWindows,
                       ShellSettings settings, MessageBoxAnswerer answerer)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), answerer_(std::move(answerer)) {
  setWindowTitle(ToQt(text::kApplicationTitle));
  setFixedSize(kWindowWidth, kWindowHeight);
  setAutoFillBackground(true);
  logic_ = std::make_unique<TfMain>(*this, std::move(settings));
  logic_->FormCreate(args, exeFolderWindows);

  mirror_ = std::make_unique<FormMirror>(
      logic_->form(), this,
      WizardEvents([this] { return logic_.get(); }, [this](const auto& event) { Forward(event); }));
  // During long work the logic asks for single controls to be repainted.
  RepaintThroughMirror(logic_->form(), *mirror_);
  CentreOnScreen(*this);
}

MainWindow::~MainWindow() {
  if (handCursor_) QGuiApplication::restoreOverrideCursor();
  if (logic_) logic_->form().onRepaint = nullptr;
}

void MainWindow::AttachLog(WizardLog* log) {
  log_ = log;
  if (log_ == nullptr) return;
  log_->Attach(*logic_);
  if (shown_) log_->NotePage();
}

void MainWindow::Forward(const std::function<void()>& event) {
  event();
  mirror_->SyncAll();
  FocusOnPage();
  if (log_ != nullptr) log_->AfterEvent();
}

QWidget* MainWindow::FocusTarget(int page) const {
  const std::string_view name = logic_->DefaultButton();
  if (!name.empty() && logic_->Reachable(name) && logic_->form()[name].enabled) return control(name);
  if (page < kPageSrodowisko || page > kPageReady) return nullptr;
  QWidget* sheet = control(kMainPages[page]);
  if (sheet == nullptr) return nullptr;
  for (QWidget* w = sheet->nextInFocusChain(); w != sheet && w != nullptr; w = w->nextInFocusChain()) {
    if (sheet->isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      return w;
    }
  }
  return nullptr;
}

void MainWindow::FocusOnPage() {
  const int page = logic_->page();
  QWidget* focus = focusWidget();
  const bool kept = focus == this || (focus != nullptr && focus->isVisibleTo(this) && focus->isEnabled());
  if (page == focusedPage_ && kept) return;
  focusedPage_ = page;
  QWidget* target = FocusTarget(page);
  // As a keyboard move: the style then draws the focus frame, so the user
  // sees which button Return presses and which choice Space sets.
  (target != nullptr ? target : this)->setFocus(Qt::TabFocusReason);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  Forward([this] { logic_->FormShow(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (terminating_) {
    if (log_ != nullptr) log_->End(exitCode_);
    event->accept();
    return;
  }
  // Closing through the window manager (or Alt+F4) is the Close button, and
  // "Koniec" on the finish page where the Close button is hidden.
  event->ignore();
  Forward([this] { logic_->FormCloseRequest(); });
}

// Alt+F4 closes the window as the system's window menu does, also where no
// window manager takes the key first (the window has no frame of its own).
// Return (or Enter) that no control took, from a field, a choice or the
// window itself, activates the page's default button, as in a Windows
// dialog.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
    event->accept();
    close();
    return;
  }
  const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && others == Qt::NoModifier) {
    event->accept();
    const std::string name(logic_->DefaultButton());
    if (!event->isAutoRepeat() && !name.empty()) Forward([&] { logic_->Click(name); });
    return;
  }
  QWidget::keyPressEvent(event);
}

void MainWindow::RepaintBeforeModal() {
  if (!isVisible()) return;
  mirror_->SyncAll();
  repaint();
}

MsgResult MainWindow::MessageBox(MsgType type, std::string_view text, MsgButtons buttons) {
  MsgResult answer;
  if (answerer_) {
    answer = answerer_(type, text, buttons);
  } else {
    RepaintBeforeModal();
    answer = ShowMessageBox(isVisible() ? this : nullptr, type, text, buttons);
  }
  if (log_ != nullptr) log_->NoteMessage(type, text, answer);
  return answer;
}

MsgResult MainWindow::WaitBox(MsgType type, std::string_view text, const std::function<bool()>& stillWaiting) {
  // Nothing to wait for: no box is shown.
  if (!stillWaiting()) return MsgResult::Ok;
  MsgResult answer;
  if (!answerer_) {
    RepaintBeforeModal();
    answer = ShowWaitBox(isVisible() ? this : nullptr, type, text, stillWaiting);
    if (answer == MsgResult::Ok) {
      if (log_ != nullptr) log_->NoteClosedByItself(type, text);
      return answer;
    }
  } else {
    // A box answered in place of the user does not wait, as in an unattended
    // run: it is told, and the wait is given up.
    answerer_(type, text, MsgButtons::Ok);
    answer = MsgResult::Cancel;
  }
  if (log_ != nullptr) log_->NoteMessage(type, text, answer);
  return answer;
}

std::optional<std::string> MainWindow::BrowseForFolder(std::string_view title, std::string_view) {
  // The shell's dialog opens with no folder preselected, whatever folder
  // the wizard has found.
  RepaintBeforeModal();
  FolderDialog dialog(ToQt(title), isVisible() ? this : nullptr);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.chosen();
}

void MainWindow::ShowPdf(std::string_view caption, std::string_view hostPath) {
  NewsWindow news;
  news.Navigate(ToQt(caption), QString::fromStdString(std::string(hostPath)));
  news.exec();
}

void MainWindow::Note(std::string_view line) {
  if (log_ != nullptr) log_->Note(line);
}

void MainWindow::ProcessMessages() {
  mirror_->SyncAll();
  FocusOnPage();
  if (log_ != nullptr) log_->NotePage();
  QCoreApplication::processEvents();
}

void MainWindow::Terminate() {
  if (!terminating_) {
    exitCode_ = WizardExitCode(*logic_);
    // Ended by a signal where no run could go on: the abort of an
    // unattended run ended the same way.
    if (signal_ != 0 && (exitCode_ == kExitCancelled || exitCode_ == kExitNotReady)) exitCode_ = kExitAborted;
  }
  terminating_ = true;
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::EndOnSignal(int signal) {
  if (signal_ != 0 || terminating_) return;
  signal_ = signal;
  if (log_ != nullptr) log_->NoteSignal(signal);
  // Outside the run nothing waits for an answer any more: open boxes and
  // dialogs give their Escape answer.
  if (!logic_->installing()) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window != this && window->isVisible() && window->isModal()) window->close();
    }
  }
  Forward([this] { logic_->EndRequest(); });
}

// A bare host name ("www.example.pl") opens as a web address.
void MainWindow::OpenUrl(std::string_view url) {
  QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))));
}

void MainWindow::MoveWindowBy(int dx, int dy) { move(x() + dx, y() + dy); }

void MainWindow::SetHandCursor(bool hand) {
  if (hand == handCursor_) return;
  handCursor_ = hand;
  if (hand) {
    QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

}  // namespace tvk::gui
