#include "tests/support/screen/page_width.h"

#include "app/core/widgets/page_view.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace kivo::test {
namespace {

// Content meant to move sideways: a scroll area's that scrolls only sideways, or the pages of a
// page view, which stand beside the window while they slide in and out.
bool scrollsSideways(const QWidget& viewport) {
  if (qobject_cast<const PageView*>(viewport.parentWidget()) != nullptr) return true;
  auto* area = qobject_cast<QAbstractScrollArea*>(viewport.parentWidget());
  if (area == nullptr || area->viewport() != &viewport) return false;
  return area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
         area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
}

QString describe(const QWidget& widget) {
  QString text = QString::fromLatin1(widget.metaObject()->className());
  if (!widget.objectName().isEmpty()) text += QStringLiteral(" \"%1\"").arg(widget.objectName());
  QString shown;
  if (auto* label = qobject_cast<const QLabel*>(&widget)) shown = label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) shown = button->text();
  if (!shown.isEmpty()) text += QStringLiteral(" «%1»").arg(shown.left(40));
  return text;
}

// The widget's ancestors up to `root`, outermost first, as far as they carry a name.
QString pathOf(const QWidget& widget, const QWidget& root) {
  QStringList names{describe(widget)};
  for (const QWidget* up = widget.parentWidget(); up != nullptr && up != &root;
       up = up->parentWidget()) {
    if (!up->objectName().isEmpty()) names.prepend(up->objectName());
  }
  return names.join(QStringLiteral(" > "));
}

// The part below `widget` that cannot shrink the most: the leaf with the widest minimum, most
// often a text that neither wraps nor elides.
const QWidget* widestLeaf(const QWidget& widget, const QWidget& root, int& widest) {
  const QWidget* found = nullptr;
  bool leaf = true;
  for (QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() || !child->isVisibleTo(&root)) continue;
    leaf = false;
    if (const QWidget* below = widestLeaf(*child, root, widest)) found = below;
  }
  const int minimum = std::max(widget.minimumSizeHint().width(), widget.minimumWidth());
  if (leaf && minimum > widest) {
    widest = minimum;
    found = &widget;
  }
  return found;
}

void collect(const QWidget& parent, const QWidget& root, QStringList& found) {
  const bool sideways = scrollsSideways(parent);
  for (QObject* object : parent.children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow() || !child->isVisibleTo(&root)) continue;
    const QRect place = child->geometry();
    const int pastRight = place.x() + place.width() - parent.width();
    const int pastLeft = -place.x();
    if (!sideways && (pastRight > 0 || pastLeft > 0)) {
      found << QStringLiteral("%1 is %2 px wide at x %3 in a parent %4 px wide (%5 px past its %6)")
                   .arg(pathOf(*child, root))
                   .arg(place.width())
                   .arg(place.x())
                   .arg(parent.width())
                   .arg(pastRight > 0 ? pastRight : pastLeft)
                   .arg(pastRight > 0 ? QStringLiteral("right") : QStringLiteral("left"));
      int widest = 0;
      if (const QWidget* leaf = widestLeaf(*child, root, widest); leaf && leaf != child) {
        found.last() += QStringLiteral(", held wide by %1 (at least %2 px)")
                            .arg(pathOf(*leaf, *child))
                            .arg(widest);
      }
      continue;
    }
    collect(*child, root, found);
  }
}

}  // namespace

QStringList tallerThanTheirContent(const QWidget& root) {
  QStringList found;
  for (auto* area : root.findChildren<QScrollArea*>()) {
    QWidget* content = area->widget();
    // Without a height for its width the area gives the content its least height, which its
    // children fill by construction.
    if (content == nullptr || !area->isVisibleTo(&root) || !area->widgetResizable() ||
        !content->hasHeightForWidth()) {
      continue;
    }
    const int needed = content->heightForWidth(content->width());
    if (content->height() > std::max(area->viewport()->height(), needed)) {
      found << QStringLiteral("%1 is %2 px tall in a %3 px viewport; laid out it needs %4 px")
                   .arg(pathOf(*content, root))
                   .arg(content->height())
                   .arg(area->viewport()->height())
                   .arg(needed);
    }
  }
  return found;
}

QStringList widerThanTheirPlace(const QWidget& root) {
  QStringList found;
  collect(root, root, found);
  return found;
}

}  // namespace kivo::test
