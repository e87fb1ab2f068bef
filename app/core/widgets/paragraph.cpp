#include "app/core/widgets/paragraph.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kivo {
namespace {

// As a word-wrapped QLabel: its preferred width stops at about 80 average characters.
constexpr int kPreferredChars = 80;

}  // namespace

Paragraph::Paragraph(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _doc.setDocumentMargin(0);
  _doc.setUndoRedoEnabled(false);
  relayout();
}

void Paragraph::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  relayout();
}

void Paragraph::setLineHeight(qreal factor) {
  if (qFuzzyCompare(factor, _lineHeight)) return;
  _lineHeight = factor;
  relayout();
}

qreal Paragraph::naturalLineHeight() const {
  const QFontMetricsF metrics(font());
  return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

void Paragraph::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment & Qt::AlignHorizontal_Mask;
  relayout();
}

void Paragraph::relayout() {
  _doc.setDefaultFont(font());
  QTextOption option(_alignment);
  option.setWrapMode(QTextOption::WordWrap);
  _doc.setDefaultTextOption(option);
  _doc.setPlainText(_text);
  // The document scales a line's own height, so the factor of the font size becomes a share of
  // the font's line height.
  const QFont& current = font();
  const qreal fontSize = current.pixelSize() > 0 ? current.pixelSize()
                                                 : current.pointSizeF() * logicalDpiY() / 72.0;
  const qreal percent = 100.0 * _lineHeight * fontSize / naturalLineHeight();
  for (QTextBlock block = _doc.begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    format.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
    QTextCursor(block).setBlockFormat(format);
  }
  _laidOut = false;
  setAccessibleName(_text);
  updateGeometry();
  update();
}

QSizeF Paragraph::layoutAt(qreal width) const {
  // The document lays itself out anew on every width it is given, even the same one; layouts and
  // paints ask for the same width many times over.
  if (!_laidOut || width != _laidOutWidth) {
    _doc.setTextWidth(width);
    _laidOutWidth = width;
    _laidOut = true;
  }
  return _doc.size();
}

int Paragraph::heightForWidth(int width) const {
  return int(std::ceil(layoutAt(width).height()));
}

QSize Paragraph::sizeHint() const {
  const qreal natural = layoutAt(-1).width();
  const int width = int(std::ceil(
      std::min<qreal>(natural, fontMetrics().averageCharWidth() * kPreferredChars)));
  return {width, heightForWidth(width)};
}

QSize Paragraph::minimumSizeHint() const {
  // The widest word across, one line down: the real height comes from heightForWidth.
  const int height = int(std::ceil(layoutAt(-1).height()));
  layoutAt(0);
  const int width = int(std::ceil(_doc.idealWidth()));
  return {width, height};
}

void Paragraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  layoutAt(width());
  // The document puts a line's extra height below it; half of it moves above, so the text sits
  // in the middle of its line.
  if (QTextLayout* layout = _doc.begin().layout(); layout && layout->lineCount() > 0) {
    const QTextLine line = layout->lineAt(0);
    const qreal natural = std::ceil(line.ascent() + line.descent() + line.leading());
    const qreal percent = _doc.begin().blockFormat().lineHeight();
    p.translate(0, natural * (percent - 100) / 200.0);
  }
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
  _doc.documentLayout()->draw(&p, context);
}

void Paragraph::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) relayout();
  QWidget::changeEvent(event);
}

}  // namespace kivo
