#pragma once

#include <QString>
#include <QTextDocument>
#include <QWidget>

namespace kivo {

// Word-wrapped plain text with a line height of its own (1.5 unless set), which a plain-text
// QLabel cannot give.
// The text is laid out as plain text always (outside text is never taken for markup). Font and
// colour come from the widget's font and palette (setTextColor works as on a label).
class Paragraph final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)

 public:
  explicit Paragraph(const QString& text = QString(), QWidget* parent = nullptr);

  QString text() const { return _text; }
  void setText(const QString& text);
  // Each line is `factor` times the font size tall (as line-height in CSS), the space beyond the
  // font's own line shared above and below the text.
  void setLineHeight(qreal factor);
  qreal lineHeight() const { return _lineHeight; }
  // Horizontal alignment of the lines.
  void setAlignment(Qt::Alignment alignment);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void relayout();
  // Lays the text out at `width` (negative: unwrapped) and gives the size it takes.
  QSizeF layoutAt(qreal width) const;
  // The font's own line height: what a line of the document is before it is scaled.
  qreal naturalLineHeight() const;

  QString _text;
  qreal _lineHeight = 1.5;
  Qt::Alignment _alignment = Qt::AlignLeft;
  mutable QTextDocument _doc;
  mutable qreal _laidOutWidth = 0;
  mutable bool _laidOut = false;
};

}  // namespace kivo
