// The wizard window on a throwaway machine with GstarCAD 2024, shown on
// Qt's offscreen platform.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/cad_machine.h"
#include "testkit/log_lines.h"
#include "gui/folder_dialog.h"
#include "gui/look.h"
#include "gui/main_window.h"
#include "tools/sample/medium.h"

namespace tvk::testing {

// One application object for the whole test program.
inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "test_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    gui::ApplyLightLook(*a);
    return a;
  }();
  return *app;
}

// Runs `body` on the next modal dialog as soon as it is open; the dialog's
// own event loop delivers the call, so nothing waits on a clock. Each try
// hands `body` on to the next one, so nothing refers to itself and the
// call's state goes with its last try.
inline void WhenModalOpens(std::function<void(QWidget*)> body) {
  QTimer::singleShot(0, [body = std::move(body)]() mutable {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      body(modal);
    } else {
      WhenModalOpens(std::move(body));
    }
  });
}

// What a message box showed: its icon, title, text and button captions.
struct SeenBox {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title, text;
  QStringList buttons;
};

// Records the next modal dialog, which must be a message box, into `seen`,
// then runs `then` with it.
inline void WhenBoxOpens(SeenBox& seen, std::function<void(QMessageBox*)> then) {
  WhenModalOpens([&seen, then = std::move(then)](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    seen.icon = box->icon();
    seen.title = box->windowTitle();
    seen.text = box->text();
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
    then(box);
  });
}

// The push button of a dialog that shows `caption`; nullptr when none does.
inline QPushButton* ButtonCalled(QWidget* dialog, const QString& caption) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == caption) return b;
  }
  return nullptr;
}

// Opens the folders of `path` ("C:\\", "Program Files", ...) in the dialog's
// tree one by one and clicks the last one.
inline void ChooseFolder(gui::FolderDialog& dialog, const QStringList& path) {
  QTreeWidget* tree = dialog.tree();
  QTreeWidgetItem* item = nullptr;
  for (const QString& name : path) {
    QTreeWidgetItem* found = nullptr;
    const int count = item ? item->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count && found == nullptr; ++i) {
      QTreeWidgetItem* child = item ? item->child(i) : tree->topLevelItem(i);
      if (child->text(0) == name) found = child;
    }
    ASSERT_NE(found, nullptr) << name.toStdString();
    item = found;
    if (name != path.back()) {
      item->setExpanded(true);  // as its arrow does: its folders are read now
      continue;
    }
    dialog.layout()->activate();
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  }
}

// While it lives, answers every modal dialog that opens with its default
// (Escape) and keeps the text of message boxes, so an unexpected question
// fails a test instead of blocking it.
class UnexpectedModals {
 public:
  UnexpectedModals() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      if (auto* label = modal->findChild<QLabel*>("qt_msgbox_label")) texts.push_back(label->text());
      else texts.push_back(modal->windowTitle());
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(modal, &escape);
    });
    timer_.start();
  }
  std::vector<QString> texts;

 private:
  QTimer timer_;
};

class WizardWindowTest : public ::testing::Test {
 protected:
  WizardWindowTest() { TestApplication(); }

  // GstarCAD 2024 on the machine and its folders on the medium.
  void SetUpGstar2024() { cad_.InstallGstar2024(); }

  // A full generated medium and the user's folders: ready to install.
  void SetUpInstallableMedium() {
    MakeMedium(cad_.prefix().Host(cad_.MediumDir()));
    std::filesystem::create_directories(cad_.prefix().Host(kTestAppData));
    std::filesystem::create_directories(cad_.prefix().Host(std::string(kTestProfile) + "\\Desktop"));
  }
  // GstarCAD 2024 chosen and the owner typed through the pages' handlers:
  // the ready page, with an installable medium.
  void OpenOnReadyPage() {
    SetUpGstar2024();
    SetUpInstallableMedium();
    Open({"3"});
    ClickOn("bNext");
    ClickOn("rbGstar2024");
    ClickOn("bNext");
    Type("eFirma", "Biuro");
    ClickOn("bNext");
  }
  // Next on the ready page, with the medium as the current folder as when
  // the installer is started from it.
  void StartInstallation() {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(cad_.prefix().Host(cad_.MediumDir()));
    ClickOn("bNext");
    std::filesystem::current_path(previous);
  }

  gui::MainWindow& Open(std::vector<std::string> args = {}) {
    window_ = std::make_unique<gui::MainWindow>(args, cad_.MediumDir(), ShellSettings::Defaults());
    window_->show();
    QCoreApplication::processEvents();
    return *window_;
  }

  gui::MainWindow& w() { return *window_; }
  QWidget* W(std::string_view name) {
    QWidget* widget = window_->control(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QAbstractButton* Button(std::string_view name) { return qobject_cast<QAbstractButton*>(W(name)); }
  QString Text(std::string_view name) {
    if (auto* l = qobject_cast<QLabel*>(W(name))) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(W(name))) return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(W(name))) return b->text();
    return {};
  }
  // Visible on screen: the widget and every parent up to the window.
  bool Shown(std::string_view name) { return W(name)->isVisible(); }
  void ClickOn(std::string_view name) { Button(name)->click(); }
  // Types into an edit field key by key, as a user does.
  void Type(std::string_view name, const QString& text) {
    QWidget* edit = W(name);
    for (QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QCoreApplication::sendEvent(edit, &press);
    }
  }
  void Backspace(std::string_view name, int times) {
    QWidget* edit = W(name);
    for (int i = 0; i < times; ++i) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
      QCoreApplication::sendEvent(edit, &press);
    }
  }
  int Page() { return w().logic().page(); }

  CadMachine cad_;
  std::unique_ptr<gui::MainWindow> window_;
};

}  // namespace tvk::testing
