// The folder-selection dialog of "Przeglądaj...": the machine's drives and
// their folders as Windows paths ("C:\", "Z:\", "Program Files"), read
// through the platform layer, so the user sees the folders the installer
// works with and never the host folders behind them. Folders are read when
// they are opened. No folder is preselected and there is no way to create
// one: the dialog only points at a folder that exists.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QDialogButtonBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace tvk::gui {

class FolderDialog : public QDialog {
  Q_OBJECT
 public:
  // `title` is the instruction shown above the folders.
  FolderDialog(const QString& title, QWidget* parent);

  // The chosen folder as a Windows path: a drive root keeps its backslash
  // ("C:\"), another folder has none. nullopt when nothing is chosen.
  std::optional<std::string> chosen() const;

  QTreeWidget* tree() const { return tree_; }

 private:
  void Fill(QTreeWidgetItem* item);

  QTreeWidget* tree_;
  QDialogButtonBox* buttons_;
};

}  // namespace tvk::gui
