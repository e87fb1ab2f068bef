#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace kivo::account {

// A bold section title.
QLabel* sectionTitle(const QString& text, QWidget* parent = nullptr);

}  // namespace kivo::account
