/*
 * Puts the module's dark look on the application. darkPalette maps theme tokens to palette roles,
 * and baseStyleSheet fills a style sheet template with token colours formatted by css. applyTo
 * installs the style, the palette, the font and the sheet. It also sets the Russian default locale
 * and installs a single Qt base translator. A named child marks that translator, so a repeated
 * call does not stack a second one.
 */
#include "app/core/theme/app_theme.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>
#include <QTranslator>

namespace kivo::theme {

namespace {

// Roles left unset keep QPalette's defaults. Light, Midlight, Mid and Dark reuse the page and card
// fills, so Fusion's bevels stay inside the dark range.
QPalette darkPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, pageBackground());
  palette.setColor(QPalette::WindowText, text());
  palette.setColor(QPalette::Base, cardFill());
  palette.setColor(QPalette::AlternateBase, placeholderFill());
  palette.setColor(QPalette::Text, text());
  palette.setColor(QPalette::Button, cardFill());
  palette.setColor(QPalette::ButtonText, text());
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Highlight, accent());
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::PlaceholderText, hint());
  palette.setColor(QPalette::ToolTipBase, placeholderFill());
  palette.setColor(QPalette::ToolTipText, text());
  palette.setColor(QPalette::Link, accentLight());
  palette.setColor(QPalette::LinkVisited, accentLight());
  palette.setColor(QPalette::Light, placeholderFill());
  palette.setColor(QPalette::Midlight, placeholderFill());
  palette.setColor(QPalette::Mid, cardFill());
  palette.setColor(QPalette::Dark, pageBackground());
  palette.setColor(QPalette::Shadow, Qt::black);
  // Only the Disabled group is changed, so disabled text is drawn in the hint colour while the
  // Active and Inactive groups keep text().
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, hint());
  }
  return palette;
}

// The multi-argument arg replaces every occurrence of each placeholder, so %4 (text colour) and %5
// (hairline) each appear twice and take one value each. Scroll handles are white at 0.18 alpha,
// and 0.30 on hover.
QString baseStyleSheet() {
  return QStringLiteral(
             "QScrollArea { background: transparent; border: none; }"
             "QScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; }"
             "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
             "QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }"
             "QScrollBar::handle { background: %1; border-radius: 2px; }"
             "QScrollBar::handle:vertical { min-height: 32px; }"
             "QScrollBar::handle:horizontal { min-width: 32px; }"
             "QScrollBar::handle:hover { background: %2; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
             "QLineEdit { background: %3; color: %4; border: 1px solid %5; border-radius: %6px;"
             " padding: 8px 12px; selection-background-color: %7;"
             " lineedit-password-character: 8226; }"
             "QLineEdit:focus { border-color: %8; }"
             "QToolTip { background: %9; color: %4; border: 1px solid %5; }")
      .arg(css(withAlpha(Qt::white, 0.18)), css(withAlpha(Qt::white, 0.30)), css(cardFill()),
           css(text()), css(hairline()), QString::number(kFieldRadius), css(accent()),
           css(fieldFocusBorder()), css(placeholderFill()));
}

}  // namespace

// The alpha is the 0..255 integer that QColor::alpha returns, so an opaque colour is written as
// "rgba(r, g, b, 255)".
QString css(const QColor& color) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

void applyTo(QApplication& app) {
  // Fusion draws stock widgets from the palette the same way on every platform.
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(style);
  // The palette is set before the style sheet, which draws the widgets it styles, while every
  // other widget keeps painting from this palette.
  app.setPalette(darkPalette());
  app.setFont(font(kBody));
  app.setStyleSheet(baseStyleSheet());
  (void)iconFontLoaded();  // the icon font is loaded before the first icon is drawn

  // Every QLocale built later without arguments, such as the ones used for number and date
  // formatting, takes Russian as its default.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  static const char* const kTranslatorName = "kivoQtBaseTranslator";
  // A repeated call stops here. Only direct children are searched, and only a translator that
  // loaded successfully is still a child under this name.
  if (app.findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly)) {
    return;
  }
  // The translator is parented to the application, so it is freed with it.
  auto* translator = new QTranslator(&app);
  translator->setObjectName(QLatin1String(kTranslatorName));
  // QTranslator tries the more specific file names first, such as "qtbase_ru_RU", and then
  // "qtbase_ru", in Qt's translations folder.
  if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(translator);
  } else {
    // A translator that fails to load is deleted. Its name is then gone, so a later call can try
    // again.
    delete translator;
  }
}

}  // namespace kivo::theme
