#include "gui/news_window.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

#include "gui/look.h"
#include "resources/strings/gui.h"

namespace tvk::gui {

NewsWindow::NewsWindow(QWidget* parent)
    : QDialog(parent), document_(new QPdfDocument(this)), view_(new QPdfView(this)) {
  setWindowTitle(ToQt(text::kNewsWindowCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  view_->setDocument(document_);
  view_->setPageMode(QPdfView::PageMode::MultiPage);
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  resize(599, 578);
}

void NewsWindow::Navigate(const QString& caption, const QString& hostPath) {
  setWindowTitle(caption);
  // A document that cannot be read leaves the window empty, as a browser
  // that cannot show it would.
  document_->load(hostPath);
}

}  // namespace tvk::gui
