#pragma once

#include <QPlainTextEdit>

namespace kivo {

namespace support_chat {

// The message field: 1 to 5 visible lines; Enter inserts a line break.
class ComposerEdit final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit ComposerEdit(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  void fitLines();
};

}  // namespace support_chat

}  // namespace kivo
