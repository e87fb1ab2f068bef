#pragma once

// Small shared controls: Spinner, ToggleSwitch, RadioMark (a styled radio choice), TextLink (a
// flat accent text button), IconButton (a Material icon glyph button), CollapsibleSection,
// PageView with dots, and helpers for plain-text labels (outside text is never rich text).

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace kivo {

// A label that always shows plain text (Qt::PlainText), word-wrapped when asked.
QLabel* plainLabel(const QString& text, int pixelSize = 14, int weight = 400,
                   QWidget* parent = nullptr, bool wrap = true);
// Sets the text colour of a label (or any widget that draws with its palette's WindowText/Text).
void setTextColor(QWidget* widget, const QColor& color);

class Spinner final : public QWidget {
  Q_OBJECT

 public:
  explicit Spinner(int size = 22, QColor color = Qt::white, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int _size;
  QColor _color;
  int _angle = 0;
  int _timer = 0;
  void timerEvent(QTimerEvent* event) override;
};

class ToggleSwitch final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);  // checkable; toggled(bool) on a click
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class RadioMark final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit RadioMark(const QString& label, QWidget* parent = nullptr);  // checkable
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TextLink final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TextLink(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class IconButton final : public QAbstractButton {
  Q_OBJECT

 public:
  IconButton(const QString& iconName, int size = 24, QWidget* parent = nullptr);
  void setIconName(const QString& iconName);
  QString iconName() const { return _icon; }
  // Glyph colour; the main text colour by default.
  void setIconColor(const QColor& color);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QString _icon;
  int _size;
  QColor _color;
  bool _keyboardFocus = false;
};

// A Material icon glyph as a label.
QLabel* iconLabel(const QString& iconName, int size = 20, QColor color = QColor(),
                  QWidget* parent = nullptr);

// A header row that shows or hides its body.
class CollapsibleSection final : public QWidget {
  Q_OBJECT

 public:
  CollapsibleSection(const QString& title, QWidget* body, bool expanded = false,
                     QWidget* parent = nullptr);
  bool isExpanded() const;
  void setExpanded(bool expanded);
  QAbstractButton* header() const { return _header; }

 signals:
  void expandedChanged(bool expanded);

 private:
  QAbstractButton* _header;
  QWidget* _body;
};

// Pages side by side with dots under them; setCurrent moves between them.
class PageView final : public QWidget {
  Q_OBJECT

 public:
  explicit PageView(QWidget* parent = nullptr);
  void addPage(QWidget* page);
  int count() const;
  int current() const;
  void setCurrent(int index);
  QWidget* page(int index) const;

 signals:
  void currentChanged(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QStackedWidget* _pages;
  QWidget* _dots;
  int _shownPage = -1;
};

}  // namespace kivo
