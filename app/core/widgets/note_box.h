#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace kivo::account {

// A box tinted with `color` holding an info icon and the text.
QWidget* noteBox(const QString& text, const QColor& color, QWidget* parent = nullptr);

}  // namespace kivo::account
