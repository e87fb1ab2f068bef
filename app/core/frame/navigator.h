#pragma once

// The window's page stack. The bottom entry is the root screen chosen by the root view; pages
// pushed above it are awaited by the code that pushed them and complete with the page's optional
// result when they are popped. Pages are owned by the stack and deleted with deleteLater, and every
// pop is applied by a queued call, so a page may pop itself from its own click handler or from a
// provider notification.
//
// A pop takes the pages on the stack when it is called: a second pop before the loop turns pops the
// same page once, and a page pushed after a pop stays. Each entry holds its page and that entry's
// MessageBar, and `messages()` skips entries a queued pop takes, so "pop, then tell" shows on the
// page beneath. Focus in a removed entry returns to where it was in the entry beneath. Pages get
// QSizePolicy::Ignored, so the largest page never sizes the window.

#include "app/core/widgets/page_closer.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStackedWidget>
#include <QString>

#include <any>
#include <optional>
#include <vector>

namespace kivo {

class MessageBar;

class Navigator final : public QStackedWidget, public PageCloser {
  Q_OBJECT

 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // Replaces the bottom screen (the old one is deleted later); pushed pages stay unless
  // `clearPages`, which pops them all at once (sign-in changes clear the frame).
  void setRoot(QWidget* screen, bool clearPages = false);
  QWidget* root() const;

  // Takes ownership of `page` and shows it on top. The task completes when the page is popped
  // (by pop, popToFirst, setRoot with clearPages, or the navigator going away) with the value
  // given to pop, or none.
  QCoro::Task<std::optional<std::any>> push(QWidget* page);

  // Typed form: none also when the result is of another type.
  template <class T>
  QCoro::Task<std::optional<T>> pushFor(QWidget* page) {
    auto result = co_await push(page);
    if (result && result->type() == typeid(T)) co_return std::any_cast<T>(*result);
    co_return std::nullopt;
  }

  // Every pop is queued: it takes effect when the event loop turns, on the pages that were on
  // the stack when it was asked for (a page pushed after it stays).
  //
  // Pops the top page (never the root).
  void pop(std::optional<std::any> result = std::nullopt);
  // Pops `page` (it gets `result`) and everything above it, if it is still on the stack.
  void popPage(QWidget* page, std::optional<std::any> result = std::nullopt);
  // Pops every pushed page; each awaiting push completes with none.
  void popToFirst();
  // Pops the pushed page that holds `widget` (the page or any child of it); nothing for the root.
  void popPageHolding(const QWidget* widget) override;

  // Pushed pages (the root not counted) and the current top (the root when none is pushed).
  int depth() const;
  QWidget* top() const;

  // The navigator whose stack holds `widget` (a page, the root or any child of them), if any.
  static Navigator* of(const QWidget* widget);

  // The message bar of the top entry that no queued pop takes: a message meant for "after this
  // page closes" is shown by the page beneath through this, right after asking for the pop.
  MessageBar& messages();
  // The message bar of the entry that holds `widget` (a page, the root, or any child of them);
  // the top entry's when `widget` is in none.
  MessageBar& messagesFor(const QWidget* widget);

 signals:
  void stackChanged();

 private:
  struct Entry;
  Entry* makeEntry(QWidget* widget);
  Entry* entryOf(const QWidget* widget) const;
  void restoreFocus(Entry* entry);
  // Removes `entries` still on the stack; the first gets `result`, the others none.
  void applyPop(const std::vector<QPointer<Entry>>& entries, std::optional<std::any> result);
  void requestPop(std::vector<QPointer<Entry>> entries, std::optional<std::any> result);
  std::vector<Entry*> _entries;  // [0] is the root entry, always present
};

// Shows `text` on the message bar of the page that holds `widget` (nothing when no navigator
// holds it), or on the own bar of the overlay that holds it, when that overlay has one.
void showMessage(const QWidget* widget, const QString& text, bool error = false);

}  // namespace kivo
