/*
 * Shows the news page: a scroll area whose content is rebuilt from newsProvider each time the
 * watcher reports a change, as news cards, an empty state, an error card with retry, or a spinner.
 * Items marked as updates get an UpdateHelpCard that runs an update check and offer; a card whose
 * check is still running is moved into the new content instead of being made again. Pictures come
 * through ImageLoader, taken straight from its cache when present, and are painted as a
 * placeholder, the cover-scaled image or an accent-tinted fallback. Showing a list queues a seen
 * mark at the newest item id.
 */
#include "app/features/news/news_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/commerce/commerce.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/flows/update_flow.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/services/image_loader.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/update/update_service.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/paragraph.h"
#include "app/core/widgets/spinner.h"
#include "app/core/widgets/text_link.h"
#include "app/core/widgets/widget_util.h"

namespace kivo {
namespace {

// The picture's corner radius and the vertical gap between cards.
constexpr int kImageRadius = 20;
constexpr int kCardGap = 14;

// With `dot` set, an 8 px round mark in the accent replaces the icon and `icon` is not used, which
// is why newsCard passes an empty one.
QWidget* dateRow(const QString& icon, bool dot, const QColor& accent, const QString& text,
                 QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  if (dot) {
    auto* mark = new QWidget(row);
    mark->setFixedSize(8, 8);
    mark->setAttribute(Qt::WA_StyledBackground);
    mark->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                            .arg(accent.name())
                            .arg(theme::kDotRadius));
    layout->addWidget(mark, 0, Qt::AlignVCenter);
  } else {
    layout->addWidget(iconLabel(icon, 18, accent, row));
  }
  QLabel* date = plainLabel(text, theme::kCaptionMedium, row, false);
  date->setObjectName("newsDate");
  setTextColor(date, theme::hint());
  layout->addWidget(date, 1);
  return row;
}

// Items without a date show the fallback label in the date's place.
QString dateOr(const std::optional<QDateTime>& date, const QString& fallback) {
  return date ? formatNewsDate(*date) : fallback;
}

// Ids make each card's name unique, for example "newsCard_7" with its picture "newsImage_7". The
// picture is added only when the item has an image URL, and the text block below it carries its
// own margins.
QWidget* newsCard(const NewsItem& item, QWidget* parent) {
  const QColor accent = newsAccent(item.color);
  auto* card = new GlassCard(parent, 0);
  card->setObjectName(QStringLiteral("newsCard_%1").arg(item.id));
  QVBoxLayout* column = card->contentLayout();
  column->setSpacing(0);
  if (item.imageUrl) {
    auto* image = new NewsImage(QString::fromStdString(*item.imageUrl), accent, card);
    image->setObjectName(QStringLiteral("newsImage_%1").arg(item.id));
    column->addWidget(image);
  }
  auto* text = new QWidget(card);
  auto* inner = new QVBoxLayout(text);
  inner->setContentsMargins(16, 14, 16, 16);
  inner->setSpacing(8);
  inner->addWidget(
      dateRow({}, true, accent, dateOr(item.createdAt, QStringLiteral("Новость")), text));
  QLabel* title = plainLabel(QString::fromStdString(item.title), theme::kItemTitle, text);
  title->setObjectName("newsTitle");
  inner->addWidget(title);
  auto* body = new Paragraph(QString::fromStdString(item.body), text);
  body->setObjectName("newsBody");
  body->setFont(theme::font(theme::kBody));
  setTextColor(body, theme::subtitle());
  inner->addWidget(body);
  column->addWidget(text);
  return card;
}

QWidget* emptyState(QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName("newsEmpty");
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(24, 80, 24, 0);
  column->setSpacing(10);
  QLabel* bell = iconLabel(QStringLiteral("notifications_none"), 64, theme::hint(), view);
  bell->setAlignment(Qt::AlignCenter);
  column->addWidget(bell, 0, Qt::AlignHCenter);
  QLabel* title = plainLabel(QStringLiteral("Пока новостей нет"), theme::kTitle, view);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  QLabel* text = plainLabel(QStringLiteral("Здесь будут появляться обновления и важные сообщения."),
                            theme::kBody, view);
  text->setAlignment(Qt::AlignCenter);
  setTextColor(text, theme::subtitle());
  column->addWidget(text);
  column->addStretch(1);
  return view;
}

// The retry handler is bound to the card, so it goes away with the card.
QWidget* errorState(const QString& message, std::function<void()> onRetry, QWidget* parent) {
  auto* card = new GlassCard(parent, 18);
  card->setObjectName("newsError");
  card->setBorderColor(theme::withAlpha(theme::formError(), 0.3));
  QVBoxLayout* column = card->contentLayout();
  column->setSpacing(8);
  column->addWidget(
      plainLabel(QStringLiteral("Не удалось загрузить новости"), theme::kHeading, card));
  QLabel* text = plainLabel(message, theme::kBody, card);
  text->setObjectName("newsErrorText");
  setTextColor(text, theme::subtitle());
  column->addWidget(text);
  auto* retry = new TextLink(QStringLiteral("Повторить"), card);
  retry->setObjectName("retry");
  QObject::connect(retry, &QAbstractButton::clicked, card, std::move(onRetry));
  column->addWidget(retry, 0, Qt::AlignLeft);
  return card;
}

}  // namespace

// The time is turned to local time first, so the day shown is the reader's day. Month 3 picks
// kMonths[2], and day 5 of it gives "5" followed by that month word and the year.
QString formatNewsDate(const QDateTime& dateTime) {
  static const char* const kMonths[] = {"янв", "фев", "мар", "апр", "мая", "июн",
                                        "июл", "авг", "сен", "окт", "ноя", "дек"};
  const QDate date = dateTime.toLocalTime().date();
  return QStringLiteral("%1 %2 %3")
      .arg(date.day())
      .arg(QString::fromUtf8(kMonths[date.month() - 1]))
      .arg(date.year());
}

// The match is exact and case-sensitive; any other word, empty included, falls back to
// theme::accent().
QColor newsAccent(const std::string& word) {
  if (word == "purple") return theme::brandStart();
  if (word == "green") return theme::success();
  if (word == "orange") return commerce::orangeAccent();
  return theme::accent();
}

// ---- picture ----

NewsImage::NewsImage(const QString& url, QColor accent, QWidget* parent)
    : QWidget(parent), _accent(std::move(accent)) {
  // The height-for-width policy asks the layout to set the height from the width it gives.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _spinner = new Spinner(20, _accent, this);
  // A cached picture is shown at once, with no spinner and no loading task.
  if (auto cached = ImageLoader::i().cached(url)) {
    _image = *cached;
    _state = State::loaded;
    _spinner->hide();
  } else {
    runLogged(load(url), "news picture", "APP");
  }
}

// `self` is tested after the wait because the card may be gone; a failed load switches to the
// fallback drawing.
QCoro::Task<void> NewsImage::load(QString url) {
  QPointer<NewsImage> self(this);
  std::optional<QImage> image = co_await ImageLoader::i().load(url);
  if (!self) co_return;
  _state = image ? State::loaded : State::failed;
  if (image) _image = *image;
  _spinner->hide();
  update();
}

// The spinner is re-centred on each resize, since the widget's size follows the layout.
void NewsImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  widget_util::centreInParent(_spinner);
}

void NewsImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF r = rect();
  QPainterPath clip;
  // The rounded rectangle reaches one radius below the box and is cut back to the box, so only the
  // top corners stay round: in a box 200 high the rounded shape spans 0 to 220, and its lower
  // corners fall outside.
  clip.addRoundedRect(r.adjusted(0, 0, 0, kImageRadius), kImageRadius, kImageRadius);
  p.setClipPath(clip.intersected([&] {
    QPainterPath box;
    box.addRect(r);
    return box;
  }()));
  switch (_state) {
    case State::loading:
      p.fillRect(r, theme::placeholderFill());
      break;
    case State::loaded: {
      // Scaled to cover the box, centred.
      const QSizeF scaled = QSizeF(_image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
      const QRectF target((r.width() - scaled.width()) / 2, (r.height() - scaled.height()) / 2,
                          scaled.width(), scaled.height());
      p.drawImage(target, _image);
      break;
    }
    case State::failed: {
      // A diagonal wash from 55 % to 20 % of the accent, with a centred icon glyph.
      QLinearGradient g(r.topLeft(), r.bottomRight());
      g.setColorAt(0, theme::withAlpha(_accent, 0.55));
      g.setColorAt(1, theme::withAlpha(_accent, 0.20));
      p.fillRect(r, g);
      p.setPen(theme::text());
      p.setFont(theme::iconFont(44));
      p.drawText(r, Qt::AlignCenter, theme::iconGlyph(QStringLiteral("campaign")));
      break;
    }
  }
}

// ---- update card ----

UpdateHelpCard::UpdateHelpCard(AppContext& ctx, const NewsItem& item, QWidget* parent)
    : GlassCard(parent, 16), _ctx(ctx) {
  // rebuild looks for a running card by this "updateCard_<id>" name.
  setObjectName(QStringLiteral("updateCard_%1").arg(item.id));
  const QColor accent = newsAccent(item.color);
  QVBoxLayout* column = contentLayout();
  column->setSpacing(8);
  column->addWidget(dateRow(QStringLiteral("system_update"), false, accent,
                            dateOr(item.createdAt, QStringLiteral("Обновление")), this));
  QLabel* title = plainLabel(QString::fromStdString(item.title), theme::kItemTitle, this);
  title->setObjectName("newsTitle");
  column->addWidget(title);
  QLabel* text = plainLabel(QStringLiteral("Нажмите кнопку ниже — приложение проверит обновление "
                                           "и предложит установить."),
                            theme::kBody, this);
  setTextColor(text, theme::subtitle());
  column->addWidget(text);
  column->addSpacing(6);
  _button = new GradientButton(QStringLiteral("Проверить обновление"), this);
  _button->setObjectName("checkUpdate");
  _button->setIconName(QStringLiteral("system_update"));
  _button->setOnPressed([this] { act(); });
  column->addWidget(_button);
}

void UpdateHelpCard::act() {
  // One check (and one offer) at a time.
  if (_checking) return;
  // The button stays in its loading state until runCheck ends; the card is passed to runLogged
  // along with the task.
  _checking = true;
  _button->setLoading(true);
  runLogged(runCheck(), "update check", "APP", this);
}

// The context is copied before the first wait, so the offer can still use it after the check. Once
// the card is alive again after the check, both success and failure reset _checking and the
// button.
QCoro::Task<void> UpdateHelpCard::runCheck() {
  QPointer<UpdateHelpCard> self(this);
  std::shared_ptr<UpdateService> updates = _ctx.container.read(updateServiceProvider);
  AppContext ctx = _ctx;
  try {
    std::optional<UpdateCheck> found = co_await updates->check();
    if (!self) co_return;
    if (!found) {
      // No newer version found is reported as a plain notice.
      showMessage(self, QStringLiteral("У вас установлена последняя версия"));
    } else {
      co_await UpdateFlow::prompt(ctx, QPointer<QWidget>(self.data()), *found);
    }
  } catch (const std::exception& error) {
    LogStore::i().add(std::string("update check failed: ") + error.what(), "UPDATE");
    // The failure is logged under "UPDATE", and the message is shown only if the card still
    // exists.
    if (self) showMessage(self, failureText(error), true);
  }
  if (!self) co_return;
  _checking = false;
  _button->setLoading(false);
}

// ---- page ----

NewsScreen::NewsScreen(AppContext& ctx, QWidget* parent)
    : GradientScaffold(QStringLiteral("Новости"), parent),
      _ctx(ctx),
      _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("NewsScreen");
  auto* refreshButton = new IconButton(QStringLiteral("refresh"), 22, this);
  refreshButton->setObjectName("newsRefresh");
  refreshButton->setToolTip(QStringLiteral("Обновить"));
  connect(refreshButton, &QAbstractButton::clicked, this, [this] { refresh(); });
  addAction(refreshButton);
  // F5 does the same as the refresh button, but only while the focus is inside this page.
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] { refresh(); });

  // The scroll area must be the body before rebuild runs, since rebuild casts body() to a
  // QScrollArea.
  setBody(pageScroll(this, "newsScroll"));
  rebuild();
}

// Only invalidates; the watcher then calls rebuild as the state changes.
void NewsScreen::refresh() { _ctx.container.invalidate(newsProvider); }

void NewsScreen::rebuild() {
  // The watch is registered again on each rebuild and gives back the current state.
  const AsyncValue<std::vector<NewsItem>> news =
      _watcher->watch(newsProvider, [this] { rebuild(); });
  auto* scroll = static_cast<QScrollArea*>(body());
  // While a refresh runs the earlier list or error stays until the new answer replaces it.
  const bool failed = news.hasError() && !news.isLoading();
  const bool shown = scroll->widget() != nullptr &&
                     scroll->widget()->objectName() != QStringLiteral("newsLoading");
  if (shown && news.isLoading()) return;
  if (!news.hasValue() && !failed && shown) return;

  // A check still running keeps its card (and its offer) across the new answer.
  QHash<QString, UpdateHelpCard*> checking;
  if (scroll->widget() != nullptr) {
    for (auto* card : scroll->widget()->findChildren<UpdateHelpCard*>()) {
      if (card->isChecking()) checking.insert(card->objectName(), card);
    }
  }

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(theme::kPagePadding, 4, theme::kPagePadding, theme::kPagePadding);
  column->setSpacing(kCardGap);
  if (news.hasValue()) {
    const std::vector<NewsItem>& items = news.value();
    content->setObjectName("newsList");
    markSeen(items);
    if (items.empty()) {
      column->addWidget(emptyState(content));
    } else {
      for (const NewsItem& item : items) {
        if (!item.isUpdate()) {
          column->addWidget(newsCard(item, content));
        } else if (UpdateHelpCard* running =
                       checking.take(QStringLiteral("updateCard_%1").arg(item.id))) {
          // The card is moved into the new content before the old one is replaced, so it outlives
          // it.
          running->setParent(content);
          column->addWidget(running);
        } else {
          column->addWidget(new UpdateHelpCard(_ctx, item, content));
        }
      }
    }
  } else if (failed) {
    content->setObjectName("newsFailed");
    column->addWidget(errorState(
        QString::fromStdString(news.errorMessage()), [this] { refresh(); }, content));
  } else {
    content->setObjectName("newsLoading");
    auto* spinner = new Spinner(28, theme::accent(), content);
    spinner->setObjectName("newsSpinner");
    column->addStretch(1);
    column->addWidget(spinner, 0, Qt::AlignCenter);
  }
  // The closing stretch keeps the cards at the top; for the spinner, the two stretches around it
  // centre it.
  column->addStretch(1);
  replaceContentInPlace(scroll, content);
}

void NewsScreen::markSeen(const std::vector<NewsItem>& items) {
  // The newest id is the largest, whatever the order, and an empty list marks nothing, so 0 is
  // never written.
  if (items.empty()) return;
  int64_t newest = 0;
  for (const NewsItem& item : items) newest = std::max(newest, item.id);
  // After the current frame; the mark only rises, so a repeated call changes nothing.
  QPointer<NewsScreen> self(this);
  Container* container = &_ctx.container;
  // Queued so the mark is made after this rebuild returns; the container is captured as a pointer,
  // and the call is skipped if the page is gone by then.
  QMetaObject::invokeMethod(
      this,
      [self, container, newest] {
        if (!self) return;
        runLogged(container->notifier(newsSeenProvider).markSeen(newest), "news seen mark", "APP");
      },
      Qt::QueuedConnection);
}

}  // namespace kivo
