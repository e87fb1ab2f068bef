#pragma once

class QWidget;

namespace kivo {

// The page stack as a scaffold's back button sees it: with no handler of the page's own and
// nobody answering backRequested, the nearest ancestor that is a PageCloser closes the page
// holding the button.
class PageCloser {
 public:
  virtual ~PageCloser() = default;
  // Closes the page that holds `widget` (the page or any child of it); nothing for the root.
  virtual void popPageHolding(const QWidget* widget) = 0;
};

}  // namespace kivo
