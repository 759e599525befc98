#include "gui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <utility>

#include "gui/look.h"
#include "gui/news_window.h"
#include "platform/files.h"
#include "resources/strings/gui.h"
#include "resources/strings/shell.h"
#include "shell/layout.h"
#include "support/text_format.h"

namespace tvk::gui {
namespace {

QMessageBox::Icon IconOf(MsgType type) {
  switch (type) {
    case MsgType::Error: return QMessageBox::Critical;
    case MsgType::Warning: return QMessageBox::Warning;
    case MsgType::Information: return QMessageBox::Information;
    case MsgType::Confirmation: return QMessageBox::Question;
    case MsgType::Plain: break;
  }
  return QMessageBox::NoIcon;
}

QString CaptionOf(MsgType type) {
  switch (type) {
    case MsgType::Error: return ToQt(text::kCaptionError);
    case MsgType::Warning: return ToQt(text::kCaptionWarning);
    case MsgType::Information: return ToQt(text::kCaptionInformation);
    case MsgType::Confirmation: return ToQt(text::kCaptionConfirmation);
    case MsgType::Plain: break;
  }
  return ToQt(text::kApplicationTitle);
}

std::vector<std::pair<MsgResult, std::string_view>> ButtonsOf(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok: return {{MsgResult::Ok, text::kButtonOk}};
    case MsgButtons::OkCancel: return {{MsgResult::Ok, text::kButtonOk}, {MsgResult::Cancel, text::kButtonCancel}};
    case MsgButtons::YesNo: return {{MsgResult::Yes, text::kButtonYes}, {MsgResult::No, text::kButtonNo}};
    case MsgButtons::YesNoCancel:
      return {{MsgResult::Yes, text::kButtonYes}, {MsgResult::No, text::kButtonNo},
              {MsgResult::Cancel, text::kButtonCancel}};
  }
  return {{MsgResult::Ok, text::kButtonOk}};
}

QMessageBox::ButtonRole RoleOf(MsgResult r) {
  switch (r) {
    case MsgResult::Ok: return QMessageBox::AcceptRole;
    case MsgResult::Yes: return QMessageBox::YesRole;
    case MsgResult::No: return QMessageBox::NoRole;
    case MsgResult::Cancel: return QMessageBox::RejectRole;
  }
  return QMessageBox::AcceptRole;
}

}  // namespace

MainWindow::MainWindow(const std::vector<std::string>& args, const std::string& exeFolderWindows,
                       ShellSettings settings)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(ToQt(text::kApplicationTitle));
  setFixedSize(kWindowWidth, kWindowHeight);
  setAutoFillBackground(true);
  logic_ = std::make_unique<TfMain>(*this, std::move(settings));
  logic_->FormCreate(args, exeFolderWindows);

  MirrorEvents events;
  events.click = [this](const std::string& name) { Forward([&] { logic_->Click(name); }); };
  events.editChanged = [this](const std::string& name, const std::string& text) {
    Forward([&] { logic_->EditChanged(name, text); });
  };
  events.titleBarPointer = [this](PointerEvent e, float x, float y) {
    Forward([&] {
      switch (e) {
        case PointerEvent::Down: logic_->AppBarMouseDown(x, y); break;
        case PointerEvent::Move: logic_->AppBarMouseMove(x, y); break;
        case PointerEvent::Up: logic_->AppBarMouseUp(); break;
      }
    });
  };
  mirror_ = std::make_unique<FormMirror>(logic_->form(), this, std::move(events));
  // During long work the logic asks for single controls to be repainted.
  logic_->form().onRepaint = [this](const Control& c) {
    mirror_->Sync(c.name);
    if (QWidget* w = mirror_->widget(c.name)) w->repaint();
  };
  CentreOnScreen();
}

MainWindow::~MainWindow() {
  if (handCursor_) QGuiApplication::restoreOverrideCursor();
  if (logic_) logic_->form().onRepaint = nullptr;
}

void MainWindow::Forward(const std::function<void()>& event) {
  event();
  mirror_->SyncAll();
}

void MainWindow::CentreOnScreen() {
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
    QRect r(QPoint(0, 0), size());
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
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
  QMessageBox box(IconOf(type), CaptionOf(type), ToQt(text), QMessageBox::NoButton, isVisible() ? this : nullptr);
  std::vector<std::pair<QAbstractButton*, MsgResult>> map;
  for (const auto& [result, caption] : ButtonsOf(buttons)) {
    QPushButton* b = box.addButton(ToQt(caption), RoleOf(result));
    map.emplace_back(b, result);
  }
  box.setDefaultButton(static_cast<QPushButton*>(map.front().first));
  // Escape answers No or Cancel; a lone OK is its own escape.
  box.setEscapeButton(map.size() == 1 ? map.front().first : map.back().first);
  box.exec();
  for (const auto& [b, result] : map) {
    if (box.clickedButton() == b) return result;
  }
  return map.back().second;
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
