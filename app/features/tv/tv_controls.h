#pragma once

// The remote-control pieces of the TV screens: a focusable control that the arrow keys reach by
// direction and the OK key (Select, Enter, Space) runs, and the buttons, tiles and chips built
// on it. Every piece paints itself from its focus level, which fades over a short animation.

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;

namespace kivo {
class AnimatedNumber;
}

namespace kivo::tv {

class TvControl : public QWidget {
  Q_OBJECT

 public:
  explicit TvControl(QWidget* parent = nullptr, int fadeMs = 150);
  // Without an action the control can be neither focused nor activated.
  void setOnActivate(std::function<void()> onActivate);
  bool hasAction() const { return bool(_onActivate); }
  // Takes the focus the first time it is shown.
  void setAutofocus(bool autofocus) { _autofocus = autofocus; }
  bool isFocusedControl() const { return _focused; }
  void activate();

 protected:
  double focusLevel() const;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::function<void()> _onActivate;
  bool _autofocus = false;
  bool _autofocusDone = false;
  bool _focused = false;
  AnimatedNumber* _level;
};

// Moves the focus from `from` to the nearest focusable control in the arrow's direction inside
// the same window; false when there is none that way.
bool moveFocus(QWidget* from, int key);

// A rounded button with an icon and a label: filled in the accent while focused.
class TvButton final : public TvControl {
  Q_OBJECT

 public:
  TvButton(const QString& icon, const QString& label, QWidget* parent = nullptr);
  QString label() const { return _label; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _icon;
  QString _label;
};

// The shell's 220-px power button: green while connected, light violet while connecting (with a
// progress ring instead of the power symbol), accent otherwise; a white ring while focused.
class TvPowerButton final : public TvControl {
  Q_OBJECT

 public:
  explicit TvPowerButton(QWidget* parent = nullptr);
  void setState(bool connected, bool connecting);
  bool isConnecting() const { return _connecting; }
  QSize sizeHint() const override { return {220, 220}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  bool _connected = false;
  bool _connecting = false;
  int _spin = 0;
  int _spinTimer = 0;
};

// One server of the shell's list: flag, name, optional subtitle and a check mark when selected.
class TvServerTile final : public TvControl {
  Q_OBJECT

 public:
  TvServerTile(const std::string& flag, QString name, QWidget* parent = nullptr);
  void setSelected(bool selected, const QString& subtitle);
  bool isSelected() const { return _selected; }
  QString subtitle() const { return _subtitle; }
  QSize sizeHint() const override { return {320, _subtitle.isEmpty() ? 64 : 78}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* _flag;
  QString _name;
  QString _subtitle;
  bool _selected = false;
};

// The header's "Выйти" chip: red while focused.
class TvLogoutChip final : public TvControl {
  Q_OBJECT

 public:
  explicit TvLogoutChip(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {124, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};


// Fills `screen` with the app background and returns the widget to lay the screen out in.
QWidget* fillWithBackground(QWidget* screen);

}  // namespace kivo::tv
