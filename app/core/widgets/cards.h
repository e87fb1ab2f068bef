#pragma once

// The page chrome every screen builds on: GlassCard (rounded card), GradientScaffold (a pushed
// page on the background gradient, with an optional top bar with a back button and title),
// AppBackground (the gradient with two soft glows), Frosted (blurred translucent panel),
// AppTabView (a scrolling tab page with title and subtitle), BrandLogo, Skeleton/SkeletonBox.

#include <QBrush>
#include <QColor>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class QGraphicsOpacityEffect;

namespace kivo {

class GlassCard : public QWidget {
  Q_OBJECT

 public:
  explicit GlassCard(QWidget* parent = nullptr, int padding = 16);
  void setGradient(std::optional<QGradientStops> stops);  // top-left → bottom-right
  void setBorderColor(std::optional<QColor> color);
  QVBoxLayout* contentLayout() const { return _layout; }
  bool hasSolidFill() const { return !_stops.has_value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* _layout;
  std::optional<QGradientStops> _stops;
  std::optional<QColor> _border;
};

class AppBackground : public QWidget {
  Q_OBJECT

 public:
  explicit AppBackground(QWidget* parent = nullptr);
  // Fills the background with `child` (a zero-margin layout is made when there is none).
  void setChild(QWidget* child);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A pushed page: background gradient, top bar (back arrow that pops, title, optional trailing
// widgets) and a body. The back button's objectName is "back".
class GradientScaffold : public QWidget {
  Q_OBJECT

 public:
  explicit GradientScaffold(const QString& title, QWidget* parent = nullptr);
  void setBody(QWidget* body);
  void addAction(QWidget* action);  // trailing top-bar widget
  // Without an own handler the back button emits backRequested(), which the page stack answers
  // by popping the page.
  void setOnBack(std::function<void()> onBack);
  void setTitle(const QString& title);
  // Hides or shows the whole top bar (a page without one).
  void setBarVisible(bool visible);
  QLabel* titleLabel() const { return _title; }
  QWidget* body() const { return _body; }

 signals:
  void backRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void goBack();
  QVBoxLayout* _layout;
  QWidget* _barRow;
  QHBoxLayout* _bar;
  QLabel* _title;
  QWidget* _body = nullptr;
  std::function<void()> _onBack;
};

class Frosted : public QWidget {
  Q_OBJECT

 public:
  explicit Frosted(QWidget* parent = nullptr, int radius = 20,
                   QColor tint = QColor(10, 10, 15, 0x99));
  // Border of the panel: a hairline by default, none when absent.
  void setBorderColor(std::optional<QColor> color);
  // One outer shadow (none by default).
  void setShadow(const QColor& color, double blur, QPointF offset);
  // Fills the panel with `child` (a zero-margin layout is made when there is none).
  void setChild(QWidget* child);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _radius;
  QColor _tint;
  std::optional<QColor> _border;
};

// Vertically scrolling tab page: title (26, 800), optional subtitle, then the items. Top padding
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

class BrandLogo : public QWidget {
  Q_OBJECT

 public:
  explicit BrandLogo(int size = 96, bool glow = true, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _size;
  bool _glow;
};

// Pulsing opacity 0.45..0.85 over its children while visible; the animation stops when hidden.
class Skeleton : public QWidget {
  Q_OBJECT

 public:
  explicit Skeleton(QWidget* parent = nullptr);
  QVBoxLayout* contentLayout() const { return _layout; }
  bool isAnimating() const;
  double currentOpacity() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void setPulse(double value);
  QVBoxLayout* _layout;
  QGraphicsOpacityEffect* _opacity;
  struct Anim;
  Anim* _anim = nullptr;
};

class SkeletonBox : public QWidget {
  Q_OBJECT

 public:
  SkeletonBox(int height, int width = -1, int radius = 20, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _radius;
};

}  // namespace kivo
