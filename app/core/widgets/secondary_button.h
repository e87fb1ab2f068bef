#pragma once

// The quiet full-width button of the payment page and the checkout sheet: dark fill, a faint
// border (red for a destructive action), a small spinner in place of the label while loading,
// during which presses are ignored.

#include <QAbstractButton>

#include <functional>

namespace kivo {

class Spinner;

class SecondaryButton final : public QAbstractButton {
  Q_OBJECT

 public:
  SecondaryButton(const QString& label, std::function<void()> onTap, bool danger = false,
                  QWidget* parent = nullptr);

  void setLoading(bool loading);
  bool isLoading() const { return _loading; }
  bool isDanger() const { return _danger; }
  // Height of the button: 13 px above and below its label line, or `height` when set.
  void setFixedButtonHeight(int height);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<void()> _onTap;
  Spinner* _spinner = nullptr;
  bool _danger = false;
  bool _loading = false;
  int _height = 0;
};

}  // namespace kivo
