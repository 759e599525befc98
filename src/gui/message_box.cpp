/*
 * Turns a message type and a button set into a modal Qt box and the user's action back into a
 * MsgResult. Icon and caption are looked up the same way for both kinds of box, while the button
 * list and roles serve only the ordinary one. The waiting box has a single Cancel button and a
 * timer that polls the caller from within the box's own event loop, so it can end without a click.
 */
#include "gui/message_box.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <utility>
#include <vector>

#include "gui/look.h"
#include "resources/strings/gui.h"
#include "resources/strings/shell.h"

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

// The order carries meaning: ShowMessageBox makes the first entry the default and the last the
// Escape answer. The list is never empty, as front() and back() are taken from it unchecked; a
// value outside the enumeration gets a lone OK.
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

MsgResult ShowMessageBox(QWidget* parent, MsgType type, std::string_view text, MsgButtons buttons) {
  QMessageBox box(IconOf(type), CaptionOf(type), ToQt(text), QMessageBox::NoButton, parent);
  // Remembers which result each added button stands for, because the box reports the button
  // clicked and not a MsgResult.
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
  // Reached when the box ended without one of its buttons being clicked; the answer is then the
  // same as for Escape, for example No for YesNo.
  return map.back().second;
}

MsgResult ShowWaitBox(QWidget* parent, MsgType type, std::string_view text,
                      const std::function<bool()>& stillWaiting) {
  // A wait that is already over answers Ok without a box flashing up.
  if (!stillWaiting()) return MsgResult::Ok;
  QMessageBox box(IconOf(type), CaptionOf(type), ToQt(text), QMessageBox::NoButton, parent);
  QPushButton* cancel = box.addButton(ToQt(text::kButtonCancel), QMessageBox::RejectRole);
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  bool over = false;
  QTimer poll;
  // The flag is set before accept() so that the end of exec() can be told from a cancel, and it
  // stops a later tick from asking the caller again.
  QObject::connect(&poll, &QTimer::timeout, &box, [&] {
    if (over || stillWaiting()) return;
    over = true;
    box.accept();
  });
  // Ticks arrive only while exec() runs its event loop, so stillWaiting is called on this thread
  // and holds up the box for as long as it takes.
  poll.start(250);
  box.exec();
  return over ? MsgResult::Ok : MsgResult::Cancel;
}

}  // namespace tvk::gui
