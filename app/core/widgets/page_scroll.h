#pragma once

// The body of a page that scrolls: frameless and transparent, so the page's background shows. The
// content never fills its background (QScrollArea::setWidget turns the fill on, which would hide
// the page's), and replaced content is deleted later. The area takes no focus: the keys reach it
// from the controls inside.

class QKeyEvent;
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

// Page Up, Page Down, Home and End that no control took (a page without controls, or the focus
// outside the page's body) scroll the largest shown scroll area in `page` that can scroll; false
// for another key or when there is none.
bool scrollByPageKey(QWidget* page, const QKeyEvent& event);

}  // namespace kivo
