#pragma once

// The body of a page that scrolls: frameless and transparent, so the page's background shows.

class QScrollArea;
class QWidget;

namespace kivo {

// A frameless, transparent, vertically scrolling page body.
QScrollArea* pageScroll(QWidget* parent, const char* objectName);
// Gives `scroll` the page body's look and behaviour (for a class that is itself the scroll area).
void setUpPageScroll(QScrollArea* scroll);
// Shows `content` in `scroll`; the old content goes later (a click may be running inside it).
void replaceContent(QScrollArea* scroll, QWidget* content);
// The same, keeping the reader's place: the new content shows at the old scroll position.
void replaceContentInPlace(QScrollArea* scroll, QWidget* content);

}  // namespace kivo
