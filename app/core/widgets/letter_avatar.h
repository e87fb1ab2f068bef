#pragma once

// An avatar: a letter (or an icon) on a rounded square in one of the theme's gradients. It is a
// label, so its text is the letter it shows; `avatarLetter` (core/account/account_name.h) picks
// it.

#include <QColor>
#include <QFont>
#include <QLabel>

namespace kivo {

class LetterAvatar final : public QLabel {
  Q_OBJECT

 public:
  enum class Fill {
    brand,       // theme::brandGradient
    accentCard,  // theme::accentCardGradient
  };

  LetterAvatar(int size, int radius, Fill fill, const QFont& letterFont, const QColor& letterColor,
               QWidget* parent = nullptr);

  // Shows the Material icon `iconName` at `pixelSize` instead of a letter.
  void setIcon(const QString& iconName, int pixelSize);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _radius;
  Fill _fill;
};

}  // namespace kivo
