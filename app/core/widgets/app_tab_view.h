#pragma once

// The page of a shell tab. Its bottom padding is the room of the shell's floating navigation, so
// every tab scrolls its last item clear of it; the top fade is an opacity mask on the viewport
// rather than a painted band, so the glows behind stay visible.

#include <QScrollArea>
#include <QString>

class QGraphicsOpacityEffect;
class QLabel;
class QVBoxLayout;

namespace kivo {

// Vertically scrolling tab page: title (kPageTitle), optional subtitle, then the items. Top padding
// leaves room for the shell's top bar; the top fades under it.
class AppTabView : public QScrollArea {
  Q_OBJECT

 public:
  AppTabView(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
  void addItem(QWidget* item);
  // Deletes every item (title and subtitle stay).
  void clearItems();
  QVBoxLayout* itemsLayout() const { return _items; }
  QLabel* titleLabel() const { return _title; }
  QLabel* subtitleLabel() const { return _subtitle; }  // nullptr without a subtitle

 private:
  QVBoxLayout* _items;
  QLabel* _title;
  QLabel* _subtitle = nullptr;
  QGraphicsOpacityEffect* _fade;
};

}  // namespace kivo
