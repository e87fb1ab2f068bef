/*
 * Builds a test window around a provider container and a virtual clock, and drives it as a user
 * would. The constructor makes sure a QApplication exists and installs the virtual time source. It
 * then builds the container, adding a preferences store of its own unless an override brings one,
 * and shows a fixed-size window with a Navigator in its layout and an OverlayHost as a child
 * outside the layout. The click, scroll and press helpers end with a flush, so a test sees the
 * outcome right away. The destructor tears down in order: window, requests in flight, container,
 * leftover timers, then the earlier time source.
 */
#include "tests/support/screen/screen_frame.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/core/base/child_lookup.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/http/http_client.h"
#include "app/core/providers/providers.h"
#include "app/core/state/preferences_store.h"
#include "app/core/state/time_source.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/elided_label.h"
#include "tests/support/screen/settle.h"
#include "tests/support/wait.h"

namespace kivo::test {

// An existing QApplication is reused as it stands, so theme::applyTo runs only for one made here;
// a plain QCoreApplication ends the process, since no widget could be created on it.
void ensureWidgetApplication() {
  if (auto* existing = QCoreApplication::instance()) {
    if (qobject_cast<QApplication*>(existing) == nullptr) {
      std::fprintf(stderr, "screen frame: a QCoreApplication exists; widgets need QApplication\n");
      std::abort();
    }
    return;
  }
  // Offscreen is the default only when the variable is unset or empty, so a run can still ask for
  // another platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static, because QApplication keeps using argc and argv for its whole lifetime.
  static int argc = 1;
  static char name[] = "kivo-screens";
  static char* argv[] = {name, nullptr};
  // Never destroyed: a QApplication torn down by exit handlers crashes in Qt's input devices.
  auto* app = new QApplication(argc, argv);
  theme::applyTo(*app);
}

// Gives requests up to a second of real time, aborts those still out, then handles the events and
// deferred deletes that the answers and the abort posted before returning.
void endRequestsInFlight() {
  waitUntil([] { return http::requestsInFlight() == 0; }, std::chrono::milliseconds(1000));
  http::abortRequestsInFlight();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void finishLeftovers(VirtualTimeSource& clock) {
  using namespace std::chrono_literals;
  // A timer may start a request and an answer may start a timer, so up to five rounds of ten
  // virtual minutes plus ending requests; it stops early once neither is left.
  for (int round = 0; round < 5; ++round) {
    clock.runOut(10min);
    endRequestsInFlight();
    if (!clock.hasPending() && http::requestsInFlight() == 0) return;
  }
}

ScreenFrame::ScreenFrame() : ScreenFrame(ScreenFrameOptions{}) {}

ScreenFrame::ScreenFrame(std::vector<Override> overrides)
    : ScreenFrame(ScreenFrameOptions{std::move(overrides)}) {}

ScreenFrame::ScreenFrame(ScreenFrameOptions options) {
  ensureWidgetApplication();
  // The earlier source is kept for the destructor; the virtual clock is current before the
  // container or any screen can read the time.
  _previousTime = &TimeSource::current();
  _time = std::make_unique<VirtualTimeSource>(options.start);
  TimeSource::setCurrent(_time.get());

  std::vector<Override> overrides = std::move(options.overrides);
  // True when no override targets sharedPrefsProvider; the frame then loads a store from
  // prefs.json in its temporary folder and adds it as that override.
  const bool ownPrefs = std::none_of(overrides.begin(), overrides.end(), [](const Override& o) {
    return o.provider == &sharedPrefsProvider;
  });
  if (ownPrefs) {
    _prefs = PreferencesStore::load(_dir.path() + "/prefs.json");
    overrides.push_back(sharedPrefsProvider.overrideWithValue(_prefs));
  }
  _container = std::make_unique<Container>(std::move(overrides));
  // prefs() answers with the store the screens use, also when the caller brought its own.
  if (!ownPrefs) _prefs = _container->read(sharedPrefsProvider);

  // The navigator and overlay host are Qt children of this window; their raw pointers stay valid
  // only until _window is reset.
  _window = std::make_unique<QWidget>();
  _window->setObjectName("window");
  _window->setFixedSize(options.size);
  _window->setAutoFillBackground(true);
  QPalette palette = _window->palette();
  palette.setColor(QPalette::Window, QColor(0x0A, 0x0A, 0x0F));
  _window->setPalette(palette);
  auto* layout = new QVBoxLayout(_window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  _navigator = new Navigator(_window.get());
  layout->addWidget(_navigator);
  _overlays = new OverlayHost(_window.get());
  _engine.view = _window.get();
  // The closing flush lets the first layout and show events run before the constructor returns.
  _window->show();
  _window->activateWindow();
  flush();
}

ScreenFrame::~ScreenFrame() {
  // The window goes first, so the screens are gone before the container they read from; the flush
  // runs their deferred deletes.
  _window.reset();
  flush();
  // A call still out resumes its coroutine, which may reach the container; end it first.
  endRequestsInFlight();
  _container.reset();
  flush();
  finishLeftovers(*_time);
  // Restores only if the frame's clock is still current, leaving in place a source that someone
  // else installed later.
  if (&TimeSource::current() == _time.get()) TimeSource::setCurrent(_previousTime);
}

void ScreenFrame::flush() {
  // At most 20 rounds; deferred deletes are sent on both sides of processEvents because deletes
  // posted during processing would otherwise wait a round. The loop stops when the dispatcher
  // reports nothing done.
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!QCoreApplication::instance()->eventDispatcher()->processEvents(QEventLoop::AllEvents)) {
      break;
    }
  }
}

void ScreenFrame::settle() {
  // Finishing one animation may start another, so this repeats until finishAnimations reports
  // none, for at most ten rounds and a last flush.
  for (int round = 0; round < 10; ++round) {
    flush();
    if (finishAnimations() == 0) return;
  }
  flush();
}

void ScreenFrame::advance(std::chrono::milliseconds by) {
  _time->advance(by);
  flush();
}

namespace {

template <class T, class TextOf>
QStringList visibleTexts(const QWidget& window, TextOf textOf) {
  // Pairs each visible widget's top-left in window coordinates with its text. For example, "B" at
  // (10,50) and "A" at (200,20) come out as A, B; the stable sort keeps child order for equal
  // positions.
  std::vector<std::pair<QPoint, QString>> found;
  for (T* w : childrenOf<T>(&window)) {
    if (!w->isVisible() || textOf(w).isEmpty()) continue;
    found.emplace_back(w->mapTo(&window, QPoint(0, 0)), textOf(w));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
  });
  QStringList texts;
  for (auto& [at, text] : found) texts.append(text);
  return texts;
}

}  // namespace

QStringList ScreenFrame::texts() const {
  return visibleTexts<QWidget>(*_window, [](QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* elided = qobject_cast<ElidedLabel*>(w)) return elided->text();
    return QString();
  });
}

QStringList ScreenFrame::buttonTexts() const {
  return visibleTexts<QAbstractButton>(*_window, [](QAbstractButton* b) { return b->text(); });
}

// The checks run in this order and the first one that fails wins: a hidden, disabled widget
// reports "not visible". A widget inside the top overlay counts as uncovered.
QString ScreenFrame::unusableReason(const QWidget* widget) const {
  if (widget == nullptr) return QStringLiteral("not found");
  if (!widget->isVisible()) return QStringLiteral("not visible");
  if (!widget->isEnabled()) return QStringLiteral("disabled");
  if (widget->visibleRegion().isEmpty()) return QStringLiteral("outside the visible area");
  if (Overlay* top = _overlays->top(); top != nullptr && !top->isAncestorOf(widget)) {
    return QStringLiteral("covered by the overlay \"%1\"").arg(top->objectName());
  }
  return {};
}

QString ScreenFrame::clickWidget(QWidget* widget) {
  QString reason = unusableReason(widget);
  if (!reason.isEmpty()) return reason;
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
  flush();
  return {};
}

void ScreenFrame::scrollIntoView(const QString& objectName) {
  // Layouts still pending (a section that just opened) first, so the scroll goes to where the
  // widget will stand.
  flush();
  QWidget* target = find(objectName);
  if (target == nullptr) return;
  // Walks up from the target, so the innermost area scrolls first and each outer area then brings
  // the inner one into view.
  for (QWidget* w = target->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(target);
  }
  flush();
}

void ScreenFrame::scrollToTop(const QString& objectName, int above) {
  flush();
  QWidget* target = find(objectName);
  if (target == nullptr) return;
  for (QWidget* w = target->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget()) {
      // For example, a target at y 900 in the content with above 16 sets the bar to 884; the
      // scroll bar clamps values outside its range.
      scroll->verticalScrollBar()->setValue(target->mapTo(scroll->widget(), QPoint()).y() - above);
      break;
    }
  }
  flush();
}

bool ScreenFrame::pressButton(const QString& objectName) {
  auto* button = find<QAbstractButton>(objectName);
  if (button != nullptr) button->click();
  flush();
  return button != nullptr;
}

bool ScreenFrame::grabPng(const QString& path) const {
  // settle() is not const, hence the cast; grabbing after settling captures the frame once all
  // motion is over.
  const_cast<ScreenFrame*>(this)->settle();
  return _window->grab().save(path, "PNG");
}

}  // namespace kivo::test
