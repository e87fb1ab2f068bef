#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace kivo::account {

// The number in a small tinted square and the text beside it.
QWidget* stepRow(int number, const QColor& color, const QString& text, QWidget* parent = nullptr);

}  // namespace kivo::account
