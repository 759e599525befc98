/*
 * Chooses fonts, sets the application's light style and converts program text for Qt. ControlFont
 * turns a control's family, size and style bits into a QFont and asks ResolveFamily for a family
 * that can show Polish text. ApplyLightLook sets style, palette, font and translations for the
 * whole application, taking its font from the same path through WindowFont.
 */
#include "gui/look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QPalette>
#include <QStyleFactory>
#include <QTranslator>

#include <iostream>
#include <map>
#include <string>

#include "shell/layout.h"

namespace tvk::gui {
namespace {

// Free families whose metrics come close to the wanted one, best first.
QStringList StandInsFor(const QString& wanted) {
  if (wanted.startsWith("Segoe UI", Qt::CaseInsensitive)) {
    return {"Selawik", "Liberation Sans", "Arimo", "DejaVu Sans"};
  }
  if (wanted.compare("Tahoma", Qt::CaseInsensitive) == 0) {
    return {"DejaVu Sans", "Liberation Sans"};
  }
  return {"Liberation Sans", "DejaVu Sans"};
}

// One missing letter rules the family out, so Polish text does not mix glyphs from two fonts.
bool HasPolishLetters(const QString& family) {
  QFont font(family);
  font.setPixelSize(19);
  QFontMetrics metrics(font);
  for (QChar ch : QString::fromUtf8("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ")) {
    if (!metrics.inFont(ch)) return false;
  }
  return true;
}

bool Installed(const QString& family) {
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

}  // namespace

// Answers are kept for the life of the process, so the font search and the message happen once per
// wanted name. The map has no lock: call this from one thread.
QString ResolveFamily(const QString& wanted) {
  static std::map<QString, QString> resolved;
  if (auto it = resolved.find(wanted); it != resolved.end()) return it->second;
  QString chosen = wanted;
  // An installed family is replaced too when it lacks a Polish letter.
  if (!Installed(wanted) || !HasPolishLetters(wanted)) {
    // The system's general font is the last resort, taken without the letter check when no
    // candidate passes.
    chosen = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (const QString& candidate : StandInsFor(wanted)) {
      if (Installed(candidate) && HasPolishLetters(candidate)) {
        chosen = candidate;
        break;
      }
    }
    std::cerr << "tervok-setup: font \"" << wanted.toStdString() << "\" is not installed; using \""
              << chosen.toStdString() << "\"\n";
  }
  resolved[wanted] = chosen;
  return chosen;
}

QFont WindowFont() { return ControlFont({}, 0, 0); }

QFont ControlFont(const std::string& family, int pixels, std::uint8_t style) {
  QString wanted = family.empty() ? QString::fromUtf8(kWindowFontFamily.data(), kWindowFontFamily.size())
                                  : QString::fromStdString(family);
  QFont font(ResolveFamily(wanted));
  // A weight named in the family ("Segoe UI Semibold") survives the stand-in.
  if (wanted.endsWith("Semibold", Qt::CaseInsensitive) && font.family() != wanted) {
    // Selawik in place of "Segoe UI Semibold" needs the weight set; the real family already
    // carries it.
    font.setWeight(QFont::DemiBold);
  }
  font.setPixelSize(pixels > 0 ? pixels : kWindowFontPixels);
  // Comes after the semibold step, so the bold bit wins over it.
  if (style & static_cast<std::uint8_t>(FontStyle::Bold)) font.setWeight(QFont::Bold);
  font.setItalic(style & static_cast<std::uint8_t>(FontStyle::Italic));
  font.setUnderline(style & static_cast<std::uint8_t>(FontStyle::Underline));
  return font;
}

void ApplyLightLook(QApplication& app) {
  if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
  QPalette p;
  const QColor face(0xF0, 0xF0, 0xF0), text(0x1E, 0x1E, 0x1E);
  p.setColor(QPalette::Window, face);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0xE9, 0xE9, 0xE9));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(0x00, 0x78, 0xD7));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, Qt::white);
  p.setColor(QPalette::Midlight, QColor(0xE3, 0xE3, 0xE3));
  p.setColor(QPalette::Mid, QColor(0xA0, 0xA0, 0xA0));
  p.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
  p.setColor(QPalette::Shadow, QColor(0x69, 0x69, 0x69));
  p.setColor(QPalette::ToolTipBase, Qt::white);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Link, QColor(0x00, 0x66, 0xCC));
  const QColor grey(0x8C, 0x8C, 0x8C);
  // setColor without a group sets the disabled colours too, so the grey has to follow the calls
  // above.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, grey);
  }
  app.setPalette(p);
  app.setFont(WindowFont());

  // Qt's own dialogs (the folder dialog) in Polish.
  auto* translator = new QTranslator(&app);
  // When no Polish file is found, the translator is not installed and Qt's own texts stay
  // untranslated.
  if (translator->load(QLocale(QLocale::Polish), "qtbase", "_",
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  }
}

QString ToQt(std::string_view text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Pairs go first: "a\r\nb" becomes "a\nb", while replacing single '\r' first would leave two
  // line breaks.
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}

}  // namespace tvk::gui
