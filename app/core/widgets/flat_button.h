#pragma once

// A flat button drawn from one of the theme's button styles (theme::ButtonStyle): the danger,
// light, quiet, outline and secondary buttons of the pages. An optional icon leads the label;
// while loading a small spinner stands in for both.

#include <QAbstractButton>

#include <functional>

#include "app/core/theme/app_theme.h"

namespace kivo {

class Spinner;

class FlatButton final : public QAbstractButton {
  Q_OBJECT

 public:
  FlatButton(const theme::ButtonStyle& style, const QString& label, QWidget* parent = nullptr);

  void setIcon(const QString& iconName);
  void setLoading(bool loading);
  bool isLoading() const { return _loading; }
  // From then on a tap runs `action` while the button is active; an empty one makes it inactive.
  // Without it, use clicked() as with any button.
  void setAction(std::function<void()> action);
  // Enabled, not loading, and with an action where setAction was called.
  bool isActive() const;
  // Overrides the style's height.
  void setButtonHeight(int height);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  int buttonHeight() const;

  theme::ButtonStyle _style;
  QString _icon;
  Spinner* _spinner = nullptr;
  std::function<void()> _action;
  bool _takesAction = false;
  bool _loading = false;
  int _height = 0;
};

}  // namespace kivo
