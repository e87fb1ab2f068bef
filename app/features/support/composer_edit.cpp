#include "app/features/support/composer_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <algorithm>

#include "app/core/theme/app_theme.h"

namespace kivo::support_chat {

// ---- ComposerEdit

ComposerEdit::ComposerEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("composerInput");
  setFont(theme::font(theme::kBodyLarge));
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                    .arg(theme::text().name()));
  document()->setDocumentMargin(10);
  connect(this, &QPlainTextEdit::textChanged, this, &ComposerEdit::fitLines);
  // A paragraph's wrapped lines are counted again only after textChanged: deleting a wrapped
  // paragraph at once would leave the field at its old height.
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &ComposerEdit::fitLines);
  fitLines();
}

QSize ComposerEdit::sizeHint() const {
  const int lines = std::clamp(static_cast<int>(document()->size().height()), 1, 5);
  const int height = lines * fontMetrics().lineSpacing() + 2 * 10 + 4;
  return {200, std::max(44, height)};
}

void ComposerEdit::fitLines() {
  setFixedHeight(sizeHint().height());
  updateGeometry();
}

}  // namespace kivo::support_chat
