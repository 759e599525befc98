// The look of the installer's windows: the light style, the fonts (with a
// free stand-in when a wanted family is missing) and colour conversion.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>

class QApplication;

namespace tvk::gui {

// The installed family that stands in for `wanted`: the family itself when
// installed, else the first metric-compatible free family that is, checked
// for the Polish letters. Tells on standard error once per family when it
// substitutes.
QString ResolveFamily(const QString& wanted);

// The window font: Segoe UI (or its stand-in), 19 pixels.
QFont WindowFont();
// A font of `family` (empty: the window's) at `pixels` (0: 19) with the
// FontStyle bits of a control.
QFont ControlFont(const std::string& family, int pixels, std::uint8_t style);

// Fusion with a light palette, the window font as the application font and
// the Polish translations of Qt's own dialogs when installed.
void ApplyLightLook(QApplication& app);

// 0x00BBGGRR -> QColor.
inline QColor FromColorRef(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// Program text (UTF-8, '\r' line breaks) -> Qt text.
QString ToQt(std::string_view text);

}  // namespace tvk::gui
