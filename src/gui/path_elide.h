// Long Windows paths in labels of a fixed width: whole folders in the
// middle give way to an ellipsis ("C:\Program Files\…\TervoK V17\"), so the
// drive and the last folders, which tell the user where things go, stay
// readable instead of running past the window's edge.
#pragma once

#include <QFontMetrics>
#include <QString>

namespace tvk::gui {

// `path` unchanged when it fits `width` pixels; else with folders after
// the first one or two replaced by "…", as few as needed; a path that still
// does not fit is elided in the middle character by character.
QString ElidePath(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace tvk::gui
