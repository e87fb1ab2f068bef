/*
 * Pure text helpers for the support chat: a blank check, an hour-and-minute label, fitting text
 * into a fixed number of wrapped lines, and inserting invisible break points into over-wide words.
 * The two layout helpers measure with QFontMetrics or QTextLayout for the given font and width, so
 * their results match what is drawn with that font at that width. They can be chained: break long
 * words first, then elide.
 */
#include "app/features/support/chat_text.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace kivo::support_chat {

bool hasText(const std::string& text) {
  // The byte test rejects ASCII-only blanks without building a QString; trimmed() then also
  // catches Unicode spaces that the byte test cannot see.
  return text.find_first_not_of(" \t\r\n\v\f") != std::string::npos &&
         !QString::fromStdString(text).trimmed().isEmpty();
}

QString timeLabel(const QDateTime& time) { return time.toString(QStringLiteral("HH:mm")); }

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines) {
  const QChar ellipsis(0x2026);
  QString flat = text;
  // QTextLayout does not break at '\n' but does break at U+2028, so each paragraph starts a new
  // laid-out line.
  flat.replace('\n', QChar::LineSeparator);
  const QFontMetrics metrics(font);
  QTextLayout layout(flat, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  auto own = [&](const QTextLine& line) {
    QString part = flat.mid(line.textStart(), line.textLength());
    while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator)) {
      part.chop(1);
    }
    return part;
  };
  for (int i = 0; i < maxLines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // True when text remains after this line, that is, when the line ends before the end of the
    // whole string.
    const bool more = line.textStart() + line.textLength() < flat.size();
    // Lines before the last allowed one, and a last line that reaches the end, are kept whole with
    // trailing blanks dropped; a maxLines of zero yields an empty string.
    if (i + 1 < maxLines || !more) {
      lines << own(line);
      continue;
    }
    // The last line shown while text remains: the rest elided, or this line and an ellipsis
    // when the rest would fit only because its own breaks were dropped.
    QString rest = flat.mid(line.textStart());
    rest.replace(QChar::LineSeparator, ' ');
    QString last = metrics.elidedText(rest, Qt::ElideRight, width);
    // Example: maxLines 1 and "Hi\nthere" at a width that fits "Hi there": elidedText returns the
    // flattened rest unchanged, so the result becomes "Hi…" instead.
    if (!last.endsWith(ellipsis) || last == rest) {
      last = own(line);
      while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width) last.chop(1);
      last += ellipsis;
    }
    lines << last;
  }
  layout.endLayout();
  return lines.join('\n');
}

QString breakLongWords(const QString& text, const QFont& font, int width) {
  const QChar breakHere(0x200B);  // zero width space: a break opportunity that draws nothing
  const QFontMetrics metrics(font);
  QString out;
  out.reserve(text.size());
  qsizetype start = 0;
  // Walks the text in alternating runs of whitespace and non-whitespace; whitespace runs are
  // copied unchanged.
  while (start < text.size()) {
    qsizetype end = start;
    if (text.at(start).isSpace()) {
      while (end < text.size() && text.at(end).isSpace()) ++end;
      out += text.mid(start, end - start);
      start = end;
      continue;
    }
    while (end < text.size() && !text.at(end).isSpace()) ++end;
    const QString word = text.mid(start, end - start);
    if (metrics.horizontalAdvance(word) <= width) {
      out += word;
    } else {
      // Between characters as the reader sees them, never inside a surrogate pair or before a
      // combining mark.
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
      qsizetype from = 0;
      // toNextBoundary returns -1 past the last boundary, which ends the loop; the zero width
      // space goes only between graphemes, never before the first one.
      for (qsizetype to = graphemes.toNextBoundary(); to > 0; to = graphemes.toNextBoundary()) {
        if (from > 0) out += breakHere;
        out += word.mid(from, to - from);
        from = to;
      }
    }
    start = end;
  }
  return out;
}

}  // namespace kivo::support_chat
