// TFormNews: the document window. It shows one PDF filling its client area
// (599 x 578 at first, resizable) and is created for each document and
// destroyed when it is closed.
#pragma once

#include <QDialog>

class QPdfDocument;
class QPdfView;

namespace tvk::gui {

class NewsWindow : public QDialog {
  Q_OBJECT
 public:
  explicit NewsWindow(QWidget* parent = nullptr);
  // Sets the caption and loads the document (a host path).
  void Navigate(const QString& caption, const QString& hostPath);
  QPdfDocument* document() const { return document_; }
  QPdfView* view() const { return view_; }

 private:
  QPdfDocument* document_;
  QPdfView* view_;
};

}  // namespace tvk::gui
