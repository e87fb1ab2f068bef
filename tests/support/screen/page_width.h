#pragma once

// Finds what is wider than its place: a visible widget that reaches past the left or right edge
// of the widget it stands in is cut there, so a text that does not wrap or elide cannot widen a
// page (a scroll area's content grows to its minimum width, past the window, and every card on
// it loses its right edge). Content that scrolls sideways on purpose (a scroll area that shows a
// horizontal bar and never a vertical one, and a page view's pages while they turn) may be wider
// than its viewport.

#include <QStringList>

class QWidget;

namespace kivo::test {

// One line for each widget below `root` that sticks out of its parent sideways: the widget's
// path of class and object names (a label's text too) and how far it reaches past the edge.
// Below an offender nothing more is reported. Empty when everything fits.
QStringList widerThanTheirPlace(const QWidget& root);

// One line for each scroll area below `root` whose content is taller than the viewport and than
// its height for the viewport's width: the page would end in empty space (a wrapped text counted
// at a narrower width in a fixed-height row's least height, say). Empty when none is.
QStringList tallerThanTheirContent(const QWidget& root);

}  // namespace kivo::test
