#pragma once

// The styled text input: fill, radius 14, accent border while focused, an optional leading icon,
// and for `obscure` fields an eye button that shows or hides the text (hidden at start); Tab
// reaches the eye after the input, and Space or Enter on it toggles the text.

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kivo {

class AnimatedNumber;

class AppTextField final : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    // Every member has a default, so designated initializers may name only what they need.
    QString hint{};
    QString iconName{};  // Material icon name, optional
    bool obscure = false;
    bool enabled = true;
    // The kind of text (Qt::ImhEmailCharactersOnly, Qt::ImhDigitsOnly...); plain text by default.
    Qt::InputMethodHints inputHints = Qt::ImhNone;
    std::function<void(const QString&)> onSubmitted{};  // Enter
    QColor disabledBorder{};  // the border while disabled; none: the usual hairline
  };

  explicit AppTextField(Options options, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  // A field disabled while it holds the caret takes it back when enabled again, unless another
  // input has it by then.
  void setEnabled(bool enabled);
  // The border while disabled; an invalid colour gives the usual hairline.
  void setDisabledBorder(QColor colour) {
    _options.disabledBorder = colour;
    update();
  }
  QColor disabledBorder() const { return _options.disabledBorder; }
  QLineEdit* input() const { return _input; }
  // The eye button; nullptr unless obscure.
  QToolButton* eye() const { return _eye; }
  bool isTextHidden() const;
  // 0 idle .. 1 focused; the border follows it over 150 ms.
  double focusProgress() const;

 signals:
  void textChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyHidden();
  void animateFocus(bool focused);
  Options _options;
  QLabel* _icon = nullptr;
  QLineEdit* _input = nullptr;
  QToolButton* _eye = nullptr;
  AnimatedNumber* _focus = nullptr;
  bool _hidden = true;
  // The field was disabled while it held the caret (its form went busy).
  bool _refocus = false;
};

}  // namespace kivo
