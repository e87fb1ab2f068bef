#include "app/core/frame/overlay_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "app/core/frame/completion.h"
#include "app/core/frame/focus_return.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/widget_util.h"

namespace kivo {

namespace {

constexpr int kDialogMaxWidth = 360;
constexpr int kSheetMaxWidth = 560;

}  // namespace

using OverlayResult = std::optional<std::any>;

namespace {

// The dimming under an overlay that is not the lowest one; presses on it act on the scrim.
class StackedScrim final : public QWidget {
 public:
  StackedScrim(QWidget* host, std::function<void()> onPress)
      : QWidget(host), _onPress(std::move(onPress)) {
    setObjectName("scrim");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor dim = theme::scrim();
    dim.setAlpha(dim.alpha() / 2);
    painter.fillRect(rect(), dim);
  }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    _onPress();
  }

 private:
  std::function<void()> _onPress;
};

// The first field of a form takes focus; an overlay of buttons only takes it itself, so no
// button wears the focus ring before the keyboard is used (Tab then reaches the buttons, Enter
// and Escape work either way).
void focusInside(Overlay* overlay) {
  if (QWidget* chosen = overlay->initialFocus(); chosen != nullptr && chosen->isEnabled()) {
    chosen->setFocus(Qt::PopupFocusReason);
    return;
  }
  for (QWidget* w : widget_util::tabStops(overlay)) {
    if (qobject_cast<QAbstractButton*>(w) == nullptr) {
      w->setFocus(Qt::PopupFocusReason);
      return;
    }
  }
  overlay->setFocus(Qt::PopupFocusReason);
}

}  // namespace

// ---- Overlay ----

Overlay::Overlay(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::ClickFocus); }

void Overlay::finish(std::optional<std::any> result) {
  if (_finished) return;
  _finished = true;
  emit finished(std::move(result));
}

bool Overlay::focusNextPrevChild(bool next) {
  widget_util::stepFocus(widget_util::tabStops(this), window()->focusWidget(), next);
  return true;
}

void Overlay::mousePressEvent(QMouseEvent* event) { event->accept(); }

// ---- OverlayHost ----

struct OverlayHost::Entry {
  QPointer<Overlay> overlay;
  OverlayPlacement placement = OverlayPlacement::dialog;
  FocusReturn::Spot previousFocus;
  QWidget* scrim = nullptr;  // for overlays above the first
  Completion<OverlayResult> completion;
};

OverlayHost::OverlayHost(QWidget* window) : QWidget(window) {
  setObjectName("overlayHost");
  setFocusPolicy(Qt::NoFocus);
  if (window != nullptr) {
    window->installEventFilter(this);
    setGeometry(window->rect());
    _focusReturn = new FocusReturn(window, this);
  }
  hide();
  // A focused widget of the overlay cleared or disabled leaves no focus, and Tab would then walk
  // the page beneath the scrim, whose buttons Enter presses.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    Overlay* overlay = top();
    if (overlay == nullptr || (now != nullptr && (now == overlay || overlay->isAncestorOf(now)))) {
      return;
    }
    QMetaObject::invokeMethod(this, &OverlayHost::keepFocusInTop, Qt::QueuedConnection);
  });
}

void OverlayHost::keepFocusInTop() {
  Overlay* overlay = top();
  QWidget* w = window();
  if (overlay == nullptr || w == nullptr) return;
  // The window's own focus widget: one going inactive keeps it, and nothing is moved then.
  QWidget* now = w->focusWidget();
  if (now != nullptr && (now == overlay || overlay->isAncestorOf(now))) return;
  overlay->setFocus(Qt::OtherFocusReason);
}

OverlayHost::~OverlayHost() {
  // The overlays go with this widget; their flows see none, from the event loop.
  for (Entry* entry : _entries) {
    if (entry->overlay) disconnect(entry->overlay, nullptr, this, nullptr);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion = entry->completion] { completion.complete(std::nullopt); },
        Qt::QueuedConnection);
    delete entry;
  }
  _entries.clear();
}

QCoro::Task<std::optional<std::any>> OverlayHost::show(Overlay* overlay,
                                                       OverlayPlacement placement) {
  if (overlay == nullptr || overlay->isFinished()) {
    if (overlay != nullptr) overlay->deleteLater();
    Completion<OverlayResult> none;
    none.complete(std::nullopt);
    return none.wait();
  }
  auto* entry = new Entry;
  auto done = entry->completion.wait();
  entry->overlay = overlay;
  entry->placement = placement;
  if (_focusReturn != nullptr) entry->previousFocus = _focusReturn->current();
  if (!_entries.empty()) entry->scrim = new StackedScrim(this, [this] { dismissTop(); });
  _entries.push_back(entry);

  overlay->setParent(this);
  overlay->installEventFilter(this);
  connect(overlay, &Overlay::finished, this,
          [this, entry](OverlayResult result) { closeEntry(entry, std::move(result)); });
  connect(overlay, &QObject::destroyed, this, [this, entry] { closeEntry(entry, std::nullopt); });

  QWidget::show();
  raise();
  if (entry->scrim != nullptr) {
    entry->scrim->show();
    entry->scrim->raise();
  }
  overlay->show();
  overlay->raise();
  layoutEntries();
  focusInside(overlay);
  return done;
}

void OverlayHost::closeEntry(Entry* entry, std::optional<std::any> result) {
  auto it = std::find(_entries.begin(), _entries.end(), entry);
  if (it == _entries.end()) return;
  const bool wasTop = entry == _entries.back();
  _entries.erase(it);
  for (Entry* other : _entries) {
    // An overlay above that took its focus from this one gives it back where this one took it.
    if (other->previousFocus.widget && entry->overlay &&
        entry->overlay->isAncestorOf(other->previousFocus.widget)) {
      other->previousFocus = entry->previousFocus;
    }
  }
  if (Overlay* overlay = entry->overlay) {
    disconnect(overlay, nullptr, this, nullptr);
    overlay->removeEventFilter(this);
    // Closed by the host (Escape, closeAll): the overlay learns it is finished too.
    overlay->finish(std::nullopt);
    overlay->hide();
    overlay->deleteLater();
  }
  if (entry->scrim != nullptr) {
    entry->scrim->hide();
    entry->scrim->deleteLater();
  }
  if (_entries.empty()) hide();
  if (wasTop) {
    Overlay* beneath = _entries.empty() ? nullptr : _entries.back()->overlay.data();
    QWidget* back = entry->previousFocus.widget;
    if (beneath == nullptr) {
      // The page's control, also one that went busy or was made anew meanwhile.
      if (_focusReturn != nullptr) _focusReturn->restore(entry->previousFocus);
    } else if (back != nullptr && back->isVisible() && beneath->isAncestorOf(back)) {
      back->setFocus(Qt::OtherFocusReason);
    } else {
      focusInside(beneath);
    }
  }
  // Queued: the awaiting flow never resumes inside the click or key that ended the overlay.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [completion = entry->completion, result = std::move(result)]() mutable {
        completion.complete(std::move(result));
      },
      Qt::QueuedConnection);
  delete entry;
}

void OverlayHost::closeAll() {
  while (!_entries.empty()) closeEntry(_entries.back(), std::nullopt);
}

void OverlayHost::dismissTop() {
  Overlay* overlay = top();
  if (overlay != nullptr && overlay->isDismissible()) overlay->finish(std::nullopt);
}

int OverlayHost::count() const { return static_cast<int>(_entries.size()); }

Overlay* OverlayHost::top() const { return _entries.empty() ? nullptr : _entries.back()->overlay; }

OverlayHost* OverlayHost::of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* host = w->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly)) {
      return host;
    }
  }
  return nullptr;
}

void OverlayHost::layoutEntries() {
  const QRect area = rect();
  for (Entry* entry : _entries) {
    if (entry->scrim != nullptr) entry->scrim->setGeometry(area);
    Overlay* overlay = entry->overlay;
    if (overlay == nullptr) continue;
    const bool sheet = entry->placement == OverlayPlacement::bottomSheet;
    const int margin = sheet ? 0 : 24;
    const int maxWidth = sheet ? kSheetMaxWidth : kDialogMaxWidth;
    const int width =
        std::max(0, std::min({area.width() - 2 * margin, maxWidth, overlay->maximumWidth()}));
    const int height0 = overlay->hasHeightForWidth() ? overlay->heightForWidth(width) : -1;
    int height = height0 >= 0 ? height0 : overlay->sizeHint().height();
    const int maxHeight = !sheet                ? area.height() - 2 * margin
                          : overlay->fillsHeight() ? area.height()
                                                   : area.height() * 9 / 10;
    height = std::max(0, std::min(height, maxHeight));
    const int x = (area.width() - width) / 2;
    const int y = sheet ? area.height() - height : (area.height() - height) / 2;
    overlay->setGeometry(x, y, width, height);
    overlay->placed();
  }
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
      layoutEntries();
    } else if (event->type() == QEvent::ChildAdded && !_entries.empty()) {
      // Stay above the window's other children, also those added after the overlays.
      QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
    }
  } else if (event->type() == QEvent::LayoutRequest) {
    QMetaObject::invokeMethod(this, &OverlayHost::layoutEntries, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

void OverlayHost::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && !_entries.empty()) {
    // Taken even when the overlay refuses it: the page beneath must not act on it.
    event->accept();
    dismissTop();
    return;
  }
  QWidget::keyPressEvent(event);
}

void OverlayHost::mousePressEvent(QMouseEvent* event) {
  event->accept();
  Overlay* overlay = top();
  if (overlay != nullptr && !overlay->geometry().contains(event->position().toPoint())) {
    dismissTop();
  }
}

void OverlayHost::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme::scrim());
}

}  // namespace kivo
