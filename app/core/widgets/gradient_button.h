#pragma once

// The primary action button: brand gradient, 54 px high, radius 14, white bold label (or a white
// spinner while loading). Disabled when it has no action or is loading; half opacity when
// disabled and not loading; scales to 0.97 while pressed; dragging off cancels the press.

#include <QAbstractButton>

#include <functional>

namespace kivo {

class AnimatedNumber;
class Spinner;

class GradientButton final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit GradientButton(const QString& label, QWidget* parent = nullptr);
  GradientButton(const QString& label, std::function<void()> onPressed, QWidget* parent = nullptr);

  // No action (an empty function) disables the button.
  void setOnPressed(std::function<void()> onPressed);
  void setLoading(bool loading);
  bool isLoading() const { return _loading; }
  // Material icon name shown before the label, or empty.
  void setIconName(const QString& name);
  bool isPressedDown() const { return isDown(); }
  double pressScale() const;
  // 0.5 when disabled and not loading, else 1.
  double contentOpacity() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateEnabled();
  Spinner* _spinner = nullptr;
  AnimatedNumber* _scale = nullptr;
  std::function<void()> _onPressed;
  bool _loading = false;
  QString _iconName;
};

}  // namespace kivo
