/*
 * Lays out its items in rows through one routine, place: setGeometry runs it to move items, and
 * heightForWidth runs it only to measure. The layout owns every item added and deletes them when
 * destroyed; takeAt hands one back to the caller. Empty items, such as those of hidden widgets,
 * are skipped in both sizing and placing.
 */
#include "app/core/widgets/flow_layout.h"

#include <algorithm>

namespace kivo {

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(8);
}

FlowLayout::~FlowLayout() {
  for (QLayoutItem* item : _items) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  _items.push_back(item);
  invalidate();
}

int FlowLayout::count() const { return static_cast<int>(_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? _items[static_cast<size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = _items[static_cast<size_t>(index)];
  _items.erase(_items.begin() + index);
  invalidate();
  return item;
}

int FlowLayout::gap() const { return std::max(0, spacing()); }

int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize FlowLayout::sizeHint() const {
  int width = 0;
  for (QLayoutItem* item : _items) {
    if (!item->isEmpty()) width += item->sizeHint().width() + gap();
  }
  const QMargins m = contentsMargins();
  // The gap added after the last item is taken off; with no visible items the width is just the
  // margins.
  width = std::max(0, width - gap()) + m.left() + m.right();
  return {width, heightForWidth(width)};
}

QSize FlowLayout::minimumSize() const {
  QSize least;
  for (QLayoutItem* item : _items) {
    if (!item->isEmpty()) least = least.expandedTo(item->sizeHint());
  }
  const QMargins m = contentsMargins();
  return least + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool move) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = 0;
  int y = 0;
  int line = 0;
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    // An item wraps only when it is not first on its line, so an item wider than the area gets a
    // line of its own. In a 100 px area with 8 px gaps, 40 px items land at x 0 and 48, and the
    // third wraps.
    if (x > 0 && x + size.width() > area.width()) {
      x = 0;
      y += line + gap();
      line = 0;
    }
    if (move) item->setGeometry(QRect(area.topLeft() + QPoint(x, y), size));
    x += size.width() + gap();
    line = std::max(line, size.height());
  }
  const QMargins m = contentsMargins();
  return y + line + m.top() + m.bottom();
}

}  // namespace kivo
