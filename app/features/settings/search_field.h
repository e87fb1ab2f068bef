#pragma once

// The search over the split-tunnel page's service catalogue.

#include <QWidget>

class QLineEdit;

namespace kivo {

class IconButton;

namespace split_parts {

// A search icon, a one-line field ("Поиск сервиса") and a close mark shown only while the
// field holds text.
class SearchField final : public QWidget {
  Q_OBJECT

 public:
  explicit SearchField(QWidget* parent);
  QLineEdit* input() const { return _input; }
  void clear();

 signals:
  void queryChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLineEdit* _input;
  IconButton* _clear;
};

}  // namespace split_parts
}  // namespace kivo
