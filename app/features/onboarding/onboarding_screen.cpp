/*
 * Builds the onboarding page: a skip link on top, a page view holding the three slides of kSlides
 * plus a notifications page, and a Next button below. Each page change goes through onPageChanged,
 * which fades the skip link and the Next button out on entering the last page and back in on
 * leaving it; render() then rewires the buttons from _page and _busy. Each way out runs _finish:
 * the skip link and "Не сейчас" complete at once, while the enable button first saves the
 * notifications setting and waits a bounded time for the push registration. _busy keeps a second
 * _finish from starting while the first one waits.
 */
#include "app/features/onboarding/onboarding_screen.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <memory>

#include "app/core/base/one_shot.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/app_context.h"
#include "app/core/providers/providers.h"
#include "app/core/push/push_service.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/state/time_source.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_background.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_view.h"
#include "app/core/widgets/paragraph.h"
#include "app/core/widgets/text_link.h"

namespace kivo {
namespace {

// Length in milliseconds of each fade of the skip link and the Next button.
constexpr int kFadeMs = 200;
// The slides' text and the button stand this far in from the page's padding.
constexpr int kSlideInset = 28;
// Side of the square badge and the pixel size of its icon glyph.
constexpr int kBadgeSize = 120;
constexpr int kBadgeIconSize = 54;

// colour is a function, so the theme colour is read only when the constructor builds the slide's
// page.
struct Slide {
  const char* icon;
  QColor (*colour)();
  const char* title;
  const char* body;
};

// Page order follows this array, and the notifications page comes after it; kPageCount (4) counts
// these three plus that page, so it must change together with this list.
const Slide kSlides[] = {
    {"shield", theme::accent, "Добро пожаловать в Kivo",
     "Ваш личный кабинет и защищённое подключение к интернету — в одно нажатие. Никаких "
     "сложных настроек."},
    {"bolt", theme::success, "Быстро и без обрывов",
     "Выберите сервер сами или включите режим «Авто» — приложение подключит к самому быстрому "
     "и свободному. Если связь пропадёт, оно само переключится."},
    {"lock", theme::brandStart, "Приватность по умолчанию",
     "Трафик идёт через защищённое соединение. Подключайтесь дома, в кафе или в поездке — "
     "данные под защитой."},
};

// A circle with a soft radial glow of the colour, a thin ring and the icon in the middle.
class IconBadge final : public QWidget {
 public:
  IconBadge(const QString& icon, QColor colour, QWidget* parent = nullptr)
      : QWidget(parent), _icon(icon), _colour(colour) {
    setFixedSize(kBadgeSize, kBadgeSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is inset by 1 px so that the 1.5 px ring, drawn centred on the box's edge, is not
    // cut off at the widget's border.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The glow runs from 28 % alpha at the centre to 4 % at the edge, with a radius of half the
    // box's width.
    QRadialGradient glow(box.center(), box.width() / 2);
    QColor inner = _colour, outer = _colour, ring = _colour;
    inner.setAlphaF(0.28f);
    outer.setAlphaF(0.04f);
    ring.setAlphaF(0.35f);
    glow.setColorAt(0, inner);
    glow.setColorAt(1, outer);
    p.setBrush(glow);
    p.setPen(QPen(ring, 1.5));
    p.drawEllipse(box);
    p.setPen(_colour);
    p.setFont(theme::iconFont(kBadgeIconSize));
    // The glyph is centred on the whole widget rather than on the inset box, so it sits in the
    // circle's middle.
    p.drawText(rect(), Qt::AlignCenter, theme::iconGlyph(_icon));
  }

 private:
  QString _icon;
  QColor _colour;
};

// Centred body text with a line height of 1.5.
Paragraph* slideBody(const QString& text, QWidget* parent) {
  auto* body = new Paragraph(text, parent);
  body->setObjectName("slideBody");
  body->setFont(theme::font(theme::kOnboardingBody));
  body->setAlignment(Qt::AlignHCenter);
  setTextColor(body, theme::subtitle());
  return body;
}

// `extra` is optional: the three plain slides pass null, and the notifications page passes its
// buttons, which go 32 px below the body text. The stretches above and below centre the content
// vertically.
QWidget* slidePage(const QString& icon, QColor colour, const QString& title, QWidget* extra,
                   const QString& body) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  // The slide spans the window, so it moves whole up to the window's edges while the pages turn.
  layout->setContentsMargins(theme::kPagePadding + kSlideInset, 0,
                             theme::kPagePadding + kSlideInset, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  layout->addWidget(new IconBadge(icon, colour, page), 0, Qt::AlignHCenter);
  layout->addSpacing(40);
  QLabel* heading = plainLabel(title, theme::kPageTitle, page);
  heading->setObjectName("slideTitle");
  heading->setAlignment(Qt::AlignHCenter);
  layout->addWidget(heading);
  layout->addSpacing(16);
  layout->addWidget(slideBody(body, page));
  if (extra) {
    layout->addSpacing(32);
    layout->addWidget(extra);
  }
  layout->addStretch(1);
  return page;
}

// Without animations the opacity jumps straight to `to`. Otherwise the animation is parented to
// the effect and deletes itself when it stops; it starts from the current opacity, so a fade
// reversed midway carries on from where it was.
void fade(QGraphicsOpacityEffect* effect, double to) {
  if (!theme::animationsEnabled()) {
    effect->setOpacity(to);
    return;
  }
  auto* animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(kFadeMs);
  animation->setEndValue(to);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Swallows any failure of `work`, so `done` is finished in every case, with true.
QCoro::Task<void> finishWhenDone(QCoro::Task<void> work, std::shared_ptr<OneShot<bool>> done) {
  try {
    co_await work;
  } catch (...) {
    // The registration is best effort; the completion goes on either way.
  }
  done->finish(true);
}

// The timer's side of awaitAtMost: after `limit` it finishes `done` with false.
QCoro::Task<void> finishAfter(std::chrono::milliseconds limit,
                              std::shared_ptr<OneShot<bool>> done) {
  co_await TimeSource::current().sleepFor(limit);
  done->finish(false);
}

// Waits for `work` but no longer than `limit`; the work may go on afterwards.
QCoro::Task<void> awaitAtMost(QCoro::Task<void> work, std::chrono::milliseconds limit) {
  auto done = std::make_shared<OneShot<bool>>();
  // QCoro tasks start at once and run up to their first suspension, so work that completes without
  // suspending has already finished `done`; in that case no timer is started.
  finishWhenDone(std::move(work), done);
  if (!done->finished()) finishAfter(limit, done);
  // The wait ends when `done` is finished, whether by the work or by the timer.
  auto waiting = awaitOneShot(done);
  co_await waiting;
}

}  // namespace

OnboardingScreen::OnboardingScreen(const AppContext& ctx, QWidget* parent)
    : QWidget(parent), _ctx(ctx) {
  setObjectName("onboardingScreen");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* background = new AppBackground(this);
  outer->addWidget(background);
  auto* layout = new QVBoxLayout(background);
  // The top and bottom bars carry their own side padding, so the page view spans the full width
  // for its sideways turns.
  layout->setContentsMargins(0, 12, 0, 24);
  layout->setSpacing(16);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(theme::kPagePadding, 0, theme::kPagePadding, 0);
  top->addStretch(1);
  _skip = new TextLink(QStringLiteral("Пропустить"), background);
  _skip->setObjectName("onboardingSkip");
  _skipFade = new QGraphicsOpacityEffect(_skip);
  _skipFade->setOpacity(1);
  _skip->setGraphicsEffect(_skipFade);
  // The skip link does nothing on the last page; render() also disables it there.
  connect(_skip, &QAbstractButton::clicked, this, [this] {
    if (_page < kPageCount - 1) _finish();
  });
  top->addWidget(_skip);
  layout->addLayout(top);

  _pages = new PageView(background);
  _pages->setObjectName("onboardingPages");
  for (const Slide& slide : kSlides) {
    _pages->addPage(slidePage(slide.icon, slide.colour(), QString::fromUtf8(slide.title), nullptr,
                              QString::fromUtf8(slide.body)));
  }
  // Must run before the first render(), which needs _enable and _notNow to exist.
  _pages->addPage(buildNotificationsPage());
  connect(_pages, &PageView::currentChanged, this, [this](int page) { onPageChanged(page); });
  layout->addWidget(_pages, 1);

  _nextButton = new GradientButton(QStringLiteral("Далее"), background);
  _nextButton->setObjectName("onboardingNext");
  _nextButton->setOnPressed([this] { _next(); });
  _nextFade = new QGraphicsOpacityEffect(_nextButton);
  _nextFade->setOpacity(1);
  _nextButton->setGraphicsEffect(_nextFade);
  // The button keeps its space whenever it is hidden, so the page view does not grow into it.
  QSizePolicy keep = _nextButton->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  _nextButton->setSizePolicy(keep);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(theme::kPagePadding + kSlideInset, 0,
                             theme::kPagePadding + kSlideInset, 0);
  bottom->addWidget(_nextButton);
  layout->addLayout(bottom);
  // A sideways drag that starts on the links or buttons around the slides turns them too.
  _pages->takeDragsFrom(_skip);
  _pages->takeDragsFrom(_nextButton);
  // Sets the buttons for page 0 and the idle state.
  render();
}

QWidget* OnboardingScreen::buildNotificationsPage() {
  auto* actions = new QWidget;
  auto* layout = new QVBoxLayout(actions);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  _enable = new GradientButton(QStringLiteral("Разрешить уведомления"), actions);
  _enable->setObjectName("onboardingEnableNotifications");
  layout->addWidget(_enable);
  _notNow = new TextLink(QStringLiteral("Не сейчас"), actions);
  _notNow->setObjectName("onboardingNotNow");
  // Ignored while the enable path is saving and registering.
  connect(_notNow, &QAbstractButton::clicked, this, [this] {
    if (!_busy) _finish();
  });
  layout->addWidget(_notNow, 0, Qt::AlignHCenter);
  return slidePage("notifications_active", theme::warning(), QStringLiteral("Оставайтесь на связи"),
                   actions,
                   QStringLiteral("Разрешите уведомления, чтобы получать ответы поддержки, важные "
                                  "сообщения об оплате и напоминания о продлении. Без спама."));
}

// On the last page Next loses its action, because it stays in the layout, only faded out. While
// busy, the enable button shows a waiting text and has no action.
void OnboardingScreen::render() {
  const bool last = _page == kPageCount - 1;
  _skip->setEnabled(!last);
  _nextButton->setOnPressed(last ? std::function<void()>() : [this] { _next(); });
  if (_busy) {
    _enable->setText(QStringLiteral("Секунду…"));
    _enable->setOnPressed({});
  } else {
    _enable->setText(QStringLiteral("Разрешить уведомления"));
    _enable->setOnPressed([this] { _finish(true); });
  }
  _notNow->setEnabled(!_busy);
}

// Fades run only when crossing into or out of the last page: for example 2→3 fades both out and
// 3→2 fades them back in, while 0→1 changes nothing.
void OnboardingScreen::onPageChanged(int page) {
  const bool wasLast = _page == kPageCount - 1;
  _page = page;
  const bool last = _page == kPageCount - 1;
  if (last != wasLast) {
    fade(_skipFade, last ? 0 : 1);
    fade(_nextFade, last ? 0 : 1);
  }
  render();
}

void OnboardingScreen::_next() {
  // Turning the page fires currentChanged, which updates _page through onPageChanged.
  if (_page < kPageCount - 1) _pages->setCurrent(_page + 1);
}

QCoro::Task<void> OnboardingScreen::_finish(bool askNotifications) {
  if (_busy) co_return;
  Container& container = _ctx.container;
  // Each co_await may outlive the page, so `self` is checked after each one before it is used
  // again.
  QPointer<OnboardingScreen> self(this);
  if (askNotifications) {
    _busy = true;
    render();
    std::shared_ptr<PreferencesStore> prefs = container.read(sharedPrefsProvider);
    // A failed save is only logged; the registration and the completion still go ahead.
    const bool saved = co_await writeSetting(*prefs, settings::notificationsEnabled, true);
    if (!saved) {
      LogStore::i().add("onboarding: notifications choice not saved", "APP");
    }
    if (!self) co_return;
    std::shared_ptr<PushService> push = container.read(pushServiceProvider);
    // Holds completion for at most kPushWait, even if the registration never answers.
    co_await awaitAtMost(push->syncRegistration(true), kPushWait);
    if (!self) co_return;
  }
  try {
    // The state is set before the save, so a failed save still leads on to the shell.
    co_await container.notifier(onboardingDoneProvider).complete();
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("onboarding: completion not saved: ") + e.what(), "APP");
  } catch (...) {
    LogStore::i().add("onboarding: completion not saved", "APP");
  }
}

}  // namespace kivo
