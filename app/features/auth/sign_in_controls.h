#pragma once

// Pieces of the sign-in screen, kept apart from it only for size: the focusable frames of the
// remote-control layout and the round buttons of the social sign-in row, which the password reset
// sheet uses as well.
//
// A TV field's input takes the focus by click only, so Tab and the arrows move between frames;
// activating a frame focuses its input and asks for the on-screen keyboard, and Up, Down or Back
// inside the field return to the frames.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <QString>

#include <functional>

#include "app/core/widgets/activation_key.h"

class QLineEdit;
class QVariantAnimation;

namespace kivo {

class AppTextField;

namespace login_parts {

// The text every sign-in failure not foreseen by the screens shows.
QString retryText();

// Asks the platform's text-input service for the on-screen keyboard.
void requestOnScreenKeyboard();


// A focusable frame that shows a 2-px accent outline while it has the focus. The arrow keys of a
// remote move between frames; the activation keys run `activate`.
class FocusFrame : public QWidget {
  Q_OBJECT

 public:
  explicit FocusFrame(QWidget* child, QWidget* parent = nullptr);
  bool isHighlighted() const { return _focused; }

 protected:
  virtual void activate() = 0;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void animateTo(double target);
  bool _focused = false;
  double _highlight = 0;
  QVariantAnimation* _animation = nullptr;
};

// A text field inside a focus frame. The field itself is left out of Tab and arrow traversal;
// activating the frame moves the focus into it and asks for the on-screen keyboard.
class TvField final : public FocusFrame {
  Q_OBJECT

 public:
  TvField(AppTextField* field, bool autofocus, QWidget* parent = nullptr);
  bool autofocus() const { return _autofocus; }
  // Focus into the wrapped field and the on-screen keyboard.
  void edit();

 protected:
  void activate() override { edit(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppTextField* _field;
  bool _autofocus;
};

// A button inside a focus frame, focusable only while it has an action.
class TvFocusable final : public FocusFrame {
  Q_OBJECT

 public:
  explicit TvFocusable(QWidget* child, QWidget* parent = nullptr);
  void setOnActivate(std::function<void()> onActivate);

 protected:
  void activate() override;

 private:
  std::function<void()> _onActivate;
};

// A 62-px round sign-in button with a tooltip; drawn at half opacity while disabled.
class SocialCircle final : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Mark { telegram, google, apple };

  SocialCircle(Mark mark, const QString& tooltip, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Mark _mark;
};

}  // namespace login_parts
}  // namespace kivo
