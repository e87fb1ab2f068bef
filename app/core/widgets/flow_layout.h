#pragma once

// Items side by side, wrapping onto a new line when the width runs out.

#include <QLayout>

#include <vector>

namespace kivo {

// Each item keeps its size hint; `spacing()` (8 px unless set) lies between items and between
// lines. The height follows the width, so a widget holding this layout takes the height its
// lines need. No margins unless set.
class FlowLayout final : public QLayout {
  Q_OBJECT

 public:
  explicit FlowLayout(QWidget* parent = nullptr);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // All items on one line.
  QSize sizeHint() const override;
  // The widest item: items are never squeezed below their size hint.
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (moving them when asked) and gives the height they take.
  int place(const QRect& rect, bool move) const;
  int gap() const;

  std::vector<QLayoutItem*> _items;
};

}  // namespace kivo
