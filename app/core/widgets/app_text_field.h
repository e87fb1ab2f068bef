#pragma once

// The styled text input: fill, radius 14, accent border while focused, an optional leading icon,
// and for `obscure` fields an eye button that shows or hides the text (hidden at start).

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace kivo {

class AppTextField final : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString hint;
    QString iconName;  // Material icon name, optional
    bool obscure = false;
    bool enabled = true;
    std::function<void(const QString&)> onSubmitted;  // Enter
  };

  explicit AppTextField(Options options, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  void setEnabled(bool enabled);
  QLineEdit* input() const { return _input; }
  // The eye button; nullptr unless obscure.
  QToolButton* eye() const { return _eye; }
  bool isTextHidden() const;

 signals:
  void textChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Options _options;
  QLineEdit* _input = nullptr;
  QToolButton* _eye = nullptr;
  bool _hidden = true;
};

}  // namespace kivo
