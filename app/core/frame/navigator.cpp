#include "app/core/frame/navigator.h"

#include <QCoreApplication>

#include <QVBoxLayout>
#include <algorithm>

#include "app/core/frame/completion.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/overlay_host.h"

namespace kivo {

using PopResult = std::optional<std::any>;

// One stack entry: a host widget that holds the screen or page and its message bar. Pushed
// entries carry the completion their push awaits.
struct Navigator::Entry final : public QWidget {
  Entry(QWidget* widget, QWidget* parent) : QWidget(parent), page(widget) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (widget != nullptr) {
      widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      layout->addWidget(widget);
    }
    bar = new MessageBar(this);
  }

  QPointer<QWidget> page;
  QPointer<QWidget> lastFocus;  // where focus was when a page covered this entry
  bool popping = false;         // a pop that takes it is queued
  MessageBar* bar = nullptr;
  std::optional<Completion<PopResult>> completion;  // none for the root
};

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {
  setObjectName("navigator");
  _entries.push_back(makeEntry(nullptr));
  addWidget(_entries.front());
}

Navigator::~Navigator() {
  // Awaiting pushes end with none, from the event loop: nothing resumes inside this destructor.
  // The pages go with this widget, those of entries already off the stack and awaiting their
  // deletion among them; their "destroyed" must not reach a half-destroyed stack.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
  for (Entry* entry : _entries) {
    if (!entry->completion) continue;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion = *entry->completion] { completion.complete(std::nullopt); },
        Qt::QueuedConnection);
  }
}

Navigator::Entry* Navigator::makeEntry(QWidget* widget) {
  // Made inside the navigator, so the page takes the style once, when it moves in, rather than
  // again when its host joins the stack: under the application's style sheet every move into
  // another tree polishes the whole page anew.
  auto* entry = new Entry(widget, this);
  if (widget != nullptr) {
    // A page deleted by someone else leaves the stack as if popped. An entry already taken off
    // the stack (being deleted itself) is left alone: it is no longer an Entry to point at.
    connect(widget, &QObject::destroyed, this, [this, entry] {
      if (std::find(_entries.begin(), _entries.end(), entry) == _entries.end()) return;
      requestPop({QPointer<Entry>(entry)}, std::nullopt);
    });
  }
  return entry;
}

void Navigator::setRoot(QWidget* screen, bool clearPages) {
  if (screen == root() && screen != nullptr && !clearPages) return;
  QWidget* focus = window()->focusWidget();
  Entry* old = _entries.front();
  bool focusLost = focus == nullptr || old->isAncestorOf(focus);
  Entry* fresh = makeEntry(screen);
  if (old->page == screen) {
    // The same screen moves to the new entry; the old host must not delete it.
    old->page = nullptr;
  }
  _entries.front() = fresh;
  insertWidget(0, fresh);
  removeWidget(old);
  old->hide();
  old->deleteLater();

  std::vector<Completion<PopResult>> ended;
  if (clearPages) {
    while (_entries.size() > 1) {
      Entry* entry = _entries.back();
      _entries.pop_back();
      focusLost = focusLost || entry->isAncestorOf(focus);
      removeWidget(entry);
      entry->hide();
      entry->deleteLater();
      if (entry->completion) ended.push_back(*entry->completion);
    }
  }
  setCurrentWidget(_entries.back());
  if (focusLost && _entries.back() == fresh) restoreFocus(fresh);
  emit stackChanged();
  for (auto& completion : ended) {
    // On the application object: they complete even if this navigator goes first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion] { completion.complete(std::nullopt); },
        Qt::QueuedConnection);
  }
}

QWidget* Navigator::root() const { return _entries.front()->page; }

QCoro::Task<std::optional<std::any>> Navigator::push(QWidget* page) {
  Entry* entry = makeEntry(page);
  entry->completion.emplace();
  auto done = entry->completion->wait();
  Entry* covered = _entries.back();
  if (QWidget* focus = window()->focusWidget(); focus != nullptr && covered->isAncestorOf(focus)) {
    covered->lastFocus = focus;
  }
  _entries.push_back(entry);
  addWidget(entry);
  setCurrentWidget(entry);
  if (page != nullptr) page->setFocus();
  emit stackChanged();
  return done;
}

void Navigator::pop(std::optional<std::any> result) {
  if (_entries.size() < 2) return;
  requestPop({QPointer<Entry>(_entries.back())}, std::move(result));
}

void Navigator::popPage(QWidget* page, std::optional<std::any> result) {
  Entry* entry = entryOf(page);
  if (entry == nullptr || entry->page != page || entry == _entries.front()) return;
  std::vector<QPointer<Entry>> doomed;
  bool found = false;
  for (Entry* e : _entries) {
    found = found || e == entry;
    if (found) doomed.emplace_back(e);
  }
  requestPop(std::move(doomed), std::move(result));
}

void Navigator::popPageHolding(const QWidget* widget) {
  Entry* entry = entryOf(widget);
  if (entry != nullptr && entry != _entries.front()) popPage(entry->page);
}

void Navigator::popToFirst() {
  std::vector<QPointer<Entry>> doomed(_entries.begin() + 1, _entries.end());
  if (!doomed.empty()) requestPop(std::move(doomed), std::nullopt);
}

void Navigator::requestPop(std::vector<QPointer<Entry>> entries, std::optional<std::any> result) {
  for (const auto& entry : entries) {
    if (entry) entry->popping = true;
  }
  QMetaObject::invokeMethod(
      this,
      [this, entries = std::move(entries), result = std::move(result)]() mutable {
        applyPop(entries, std::move(result));
      },
      Qt::QueuedConnection);
}

void Navigator::applyPop(const std::vector<QPointer<Entry>>& entries,
                         std::optional<std::any> result) {
  std::vector<std::pair<Completion<PopResult>, PopResult>> ended;
  QWidget* focus = window()->focusWidget();
  bool focusLost = focus == nullptr;
  bool first = true;
  for (const auto& guard : entries) {
    Entry* entry = guard.data();
    const bool isFirst = std::exchange(first, false);
    auto it = std::find(_entries.begin() + 1, _entries.end(), entry);
    if (entry == nullptr || it == _entries.end()) continue;
    _entries.erase(it);
    focusLost = focusLost || entry->isAncestorOf(focus);
    removeWidget(entry);
    entry->hide();
    entry->deleteLater();
    if (entry->completion) {
      ended.emplace_back(*entry->completion, isFirst ? result : std::nullopt);
    }
  }
  if (ended.empty()) return;
  setCurrentWidget(_entries.back());
  if (focusLost) restoreFocus(_entries.back());
  emit stackChanged();
  // Resumed last: an awaiting coroutine may push or pop again, or even end the navigator.
  for (auto& [completion, value] : ended) completion.complete(std::move(value));
}

void Navigator::restoreFocus(Entry* entry) {
  if (entry->lastFocus && entry->lastFocus->isVisible()) {
    entry->lastFocus->setFocus(Qt::OtherFocusReason);
  } else if (entry->page) {
    entry->page->setFocus(Qt::OtherFocusReason);
  }
}

int Navigator::depth() const { return static_cast<int>(_entries.size()) - 1; }

QWidget* Navigator::top() const {
  Entry* entry = _entries.back();
  return entry->page ? entry->page.data() : root();
}

MessageBar& Navigator::messages() {
  // A page already being popped is skipped: "pop, then tell" shows on the page beneath.
  for (auto it = _entries.rbegin(); it != _entries.rend(); ++it) {
    if (!(*it)->popping) return *(*it)->bar;
  }
  return *_entries.front()->bar;
}

Navigator::Entry* Navigator::entryOf(const QWidget* widget) const {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    for (Entry* entry : _entries) {
      if (entry == w) return entry;
    }
    if (w == this) break;
  }
  return nullptr;
}

MessageBar& Navigator::messagesFor(const QWidget* widget) {
  Entry* entry = entryOf(widget);
  return entry != nullptr ? *entry->bar : messages();
}

Navigator* Navigator::of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* navigator = qobject_cast<Navigator*>(w->parentWidget())) return navigator;
  }
  return nullptr;
}

void showMessage(const QWidget* widget, const QString& text, bool error) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    // An overlay with a bar of its own shows it there: the page's would stand under it.
    if (qobject_cast<const Overlay*>(w) != nullptr) {
      if (auto* own = w->findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        own->showText(text, error);
        return;
      }
    }
    if (auto* navigator = qobject_cast<Navigator*>(w->parentWidget())) {
      navigator->messagesFor(w).showText(text, error);
      return;
    }
    if (qobject_cast<const OverlayHost*>(w) != nullptr) {
      // From a dialog: the page under the overlays shows it.
      if (QWidget* window = w->parentWidget()) {
        if (auto* navigator = window->findChild<Navigator*>()) {
          navigator->messages().showText(text, error);
        }
      }
      return;
    }
  }
}

}  // namespace kivo
