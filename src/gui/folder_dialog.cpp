/*
 * Lets the user pick a folder from a tree that grows as it is opened. The constructor adds one
 * item per logical drive, and expanding an item calls Fill, which reads that folder and adds its
 * subfolders. Each item stores its full path in a data role, so Fill and chosen() read the path
 * from there and not from the captions. The OK button follows the tree's selection.
 */
#include "gui/folder_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/look.h"
#include "platform/files/drives.h"
#include "platform/files/files.h"
#include "resources/strings/gui.h"

namespace tvk::gui {
namespace {

constexpr int kPathRole = Qt::UserRole;
// Marks an item whose folder was already read; a new item has no value here, which reads as false.
constexpr int kFilledRole = Qt::UserRole + 1;

QTreeWidgetItem* NewItem(const QString& caption, const std::string& path) {
  auto* item = new QTreeWidgetItem(QStringList{caption});
  item->setData(0, kPathRole, QString::fromStdString(path));
  // Whether it has subfolders is known only once it is opened.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

}  // namespace

FolderDialog::FolderDialog(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(ToQt(text::kFolderDialogCaption));
  auto* layout = new QVBoxLayout(this);
  auto* instruction = new QLabel(title, this);
  instruction->setWordWrap(true);
  layout->addWidget(instruction);

  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(tree_);
  for (const std::string& root : platform::LogicalDrives()) {
    tree_->addTopLevelItem(NewItem(QString::fromStdString(root), root));
  }
  tree_->setCurrentItem(nullptr);
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Fill(item); });

  buttons_ = new QDialogButtonBox(this);
  QPushButton* ok = buttons_->addButton(ToQt(text::kButtonOk), QDialogButtonBox::AcceptRole);
  buttons_->addButton(ToQt(text::kButtonCancel), QDialogButtonBox::RejectRole);
  // The selection signal fires only on a change, so the starting state has to be set by hand.
  ok->setEnabled(false);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(tree_, &QTreeWidget::itemSelectionChanged, this,
          [this, ok] { ok->setEnabled(!tree_->selectedItems().isEmpty()); });
  resize(420, 480);
}

void FolderDialog::Fill(QTreeWidgetItem* item) {
  if (item->data(0, kFilledRole).toBool()) return;
  // Set before the read: opening the item again adds no duplicates, and a folder that could not be
  // read is not tried again.
  item->setData(0, kFilledRole, true);
  const std::string folder = item->data(0, kPathRole).toString().toStdString();
  // Avoids a doubled backslash: "C:\" stays as it is and gives "C:\Games", whose own prefix is
  // then "C:\Games\".
  const std::string prefix = folder.ends_with('\\') ? folder : folder + "\\";
  if (auto entries = platform::ListDirectory(folder)) {
    for (const platform::FindData& e : *entries) {
      // Folders only; hidden and system ones stay out of sight, as in the
      // shell's dialog.
      if (!(e.attributes & platform::kAttrDirectory) || e.name == "." || e.name == "..") continue;
      if (e.attributes & (platform::kAttrHidden | platform::kAttrSystem)) continue;
      item->addChild(NewItem(QString::fromStdString(e.name), prefix + e.name));
    }
  }
  // An empty or unreadable folder loses its expand arrow.
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

std::optional<std::string> FolderDialog::chosen() const {
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  return selected.front()->data(0, kPathRole).toString().toStdString();
}

}  // namespace tvk::gui
