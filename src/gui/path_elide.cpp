/*
 * Tries shortened forms of a backslash-separated path in a fixed order and returns the first whose
 * measured width fits.
 */
#include "gui/path_elide.h"

#include <QStringList>

namespace tvk::gui {

QString ElidePath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const QStringList parts = path.split(QLatin1Char('\\'));
  const qsizetype n = parts.size();
  // The last folder (before a trailing backslash) always stays.
  const qsizetype lastKept = parts.back().isEmpty() ? n - 2 : n - 1;
  const QString ellipsis = QString(QChar(0x2026));
  // "C:\A\B\C\" splits into five parts, the last empty, so lastKept is 3. The candidates are
  // "C:\A\…\C\", then "C:\…\B\C\", then "C:\…\C\".
  for (qsizetype head = 2; head >= 1; --head) {
    for (qsizetype tail = head + 1; tail <= lastKept; ++tail) {
      const QString candidate = parts.mid(0, head).join(QLatin1Char('\\')) + QLatin1Char('\\') + ellipsis +
                                QLatin1Char('\\') + parts.mid(tail).join(QLatin1Char('\\'));
      if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
  }
  return metrics.elidedText(path, Qt::ElideMiddle, width);
}

}  // namespace tvk::gui
