#include "gui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <utility>

#include "gui/look.h"
#include "gui/news_window.h"
#include "gui/wizard_events.h"
#include "platform/files.h"
#include "resources/strings/gui.h"
#include "resources/strings/shell.h"
#include "shell/layout.h"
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

void MainWindow::Forward(const std::function<void()>& event) {
  event();
  mirror_->SyncAll();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  Forward([this] { logic_->FormShow(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (terminating_) {
    event->accept();
    return;
  }
  // Closing through the window manager asks as the Close button does.
  event->ignore();
  Forward([this] { logic_->Click("CloseButton"); });
}

MsgResult MainWindow::MessageBox(MsgType type, std::string_view text, MsgButtons buttons) {
  if (answerer_) return answerer_(type, text, buttons);
  return ShowMessageBox(isVisible() ? this : nullptr, type, text, buttons);
}

MsgResult MainWindow::WaitBox(MsgType type, std::string_view text, const std::function<bool()>& stillWaiting) {
  if (!answerer_) return ShowWaitBox(isVisible() ? this : nullptr, type, text, stillWaiting);
  // A box answered in place of the user does not wait, as in an unattended
  // run: it is told, and the wait is given up.
  if (!stillWaiting()) return MsgResult::Ok;
  answerer_(type, text, MsgButtons::Ok);
  return MsgResult::Cancel;
}

std::optional<std::string> MainWindow::BrowseForFolder(std::string_view title, std::string_view startFolder) {
  QString start;
  try {
    start = QString::fromStdString(platform::HostPath(startFolder.empty() ? "C:\\" : startFolder).string());
  } catch (const platform::PathError&) {
  }
  const QString chosen = QFileDialog::getExistingDirectory(
      this, ToQt(title), start, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  if (chosen.isEmpty()) return std::nullopt;
  std::optional<std::string> windows = platform::WindowsPath(chosen.toStdString());
  if (!windows) {
    MessageBox(MsgType::Error, FormatText(text::kFolderOutsideDrives, {chosen.toStdString()}), MsgButtons::Ok);
    return std::nullopt;
  }
  while (windows->size() > 1 && windows->back() == '\\') windows->pop_back();
  return windows;
}

void MainWindow::ShowPdf(std::string_view caption, std::string_view hostPath) {
  NewsWindow news;
  news.Navigate(ToQt(caption), QString::fromStdString(std::string(hostPath)));
  news.exec();
}

void MainWindow::ProcessMessages() {
  mirror_->SyncAll();
  QCoreApplication::processEvents();
}

void MainWindow::Terminate() {
  terminating_ = true;
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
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
