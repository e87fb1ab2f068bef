#pragma once

// A problem category of the troubleshooter's first page.

#include <QColor>
#include <QString>

#include "app/features/support/support_widgets.h"

namespace kivo {

// A row that is a button: the icon in a square tinted with `colour`, title and subtitle, a
// chevron. The title is also the button's text.
class CategoryCard final : public LayoutButton {
  Q_OBJECT

 public:
  CategoryCard(const QString& icon, const QColor& colour, const QString& title,
               const QString& subtitle, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kivo
