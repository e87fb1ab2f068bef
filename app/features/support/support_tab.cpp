/*
 * Builds the support tab. At the top is one card in a holder widget, followed by one collapsible
 * card per frequently asked question. The top card follows supportUnreadProvider through the
 * watcher. renderTop shows the help card when nothing is unread and the reply card otherwise,
 * rebuilds only when the shown count changes, and then links the new card's controls into the Tab
 * order ahead of the question headers. The buttons on the cards start the chat and troubleshooter
 * pages as logged coroutines, or try to open the support chat in Telegram.
 */
#include "app/features/support/support_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_tab_view.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/turning_chevron.h"
#include "app/features/support/support_chat_screen.h"
#include "app/features/support/support_contact.h"
#include "app/features/support/support_palette.h"
#include "app/features/support/support_troubleshooter_screen.h"
#include "app/features/support/support_widgets.h"

namespace kivo {

namespace {

// Spacing of the tab's item column. The constructor adds 14 - kFaqGap after the top card, so that
// gap is always 14 whatever this value is.
constexpr int kFaqGap = 12;

struct Faq {
  const char* question;
  const char* answer;
};

// The array index goes into each card's object names (faq_N, faqHeader_N, faqAnswer_N). renderTop
// finds headers by those names, so the order here is also the Tab order.
const Faq kFaqs[] = {
    {"Не работает или медленно",
     "Чаще всего помогает сменить сервер подключения (значок «Сервер» на «Главной») и "
     "переподключиться. Если не помогло — отключитесь и подключитесь заново или запустите "
     "помощник выше."},
    {"Telegram то работает, то нет",
     "Если включён VPN, выключите прокси для Telegram: Настройки → Данные и память → Прокси. "
     "Вместе они конфликтуют."},
    {"Оплатил, но подписки нет",
     "Платёж обрабатывается до пары минут. Обновите статус на «Главной», затем добавьте подписку "
     "в приложение. Если не появилась — напишите в поддержку через помощник."},
    {"Как продлить подписку",
     "Откройте вкладку «Подписка», выберите тариф и оплатите — доступ продлится автоматически."},
};

// A round 60 px badge with an icon and, when given, a red count pill on its upper right.
class RoundBadge final : public QWidget {
 public:
  // The widget is 76×64 so the count pill can stick out past the 60 px circle on the right and sit
  // above its top.
  RoundBadge(const QString& icon, std::optional<int64_t> count, QWidget* parent)
      : QWidget(parent), _icon(icon), _count(count) {
    setFixedSize(76, 64);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle is centred horizontally with 2 px above it. At width 76 it spans x 8 to 68.
    const QRectF circle((width() - 60) / 2.0, 2, 60, 60);
    p.setPen(QPen(QColor(255, 255, 255, 0x40), 1));
    p.setBrush(QColor(255, 255, 255, 0x26));
    p.drawEllipse(circle);
    p.setPen(Qt::white);
    p.setFont(theme::iconFont(30));
    p.drawText(circle, Qt::AlignCenter, theme::iconGlyph(_icon));
    // A badge without a count, as on the help card, draws only the circle and the icon.
    if (!_count) return;
    const QString text = QString::number(*_count);
    p.setFont(theme::font(theme::kCaptionStrong));
    // The pill is at least 22 wide, which is round for one digit. Wider text gets 6 px on each
    // side.
    const double w = std::max(22.0, QFontMetricsF(p.font()).horizontalAdvance(text) + 12);
    // With w = 22 the pill spans x 53 to 75, so it stays inside the widget's 76 px and its centre
    // sits 4 px left of the circle's right edge.
    const QRectF pill(circle.right() - w / 2 - 4, 0, w, 22);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(support_palette::unreadPill());
    p.drawRoundedRect(pill, 11, 11);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, text);
  }

 private:
  QString _icon;
  std::optional<int64_t> _count;
};

// Returns the same label so the call can wrap a construction in place.
QLabel* centred(QLabel* label) {
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

// The header row of a question: help icon, the question, a chevron that turns when open.
class FaqHeader final : public LayoutButton {
 public:
  FaqHeader(const QString& question, QWidget* parent) : LayoutButton(parent) {
    setText(question);
    // Whether the button is checked is whether the question is open. Its toggled signal drives
    // both the chevron here and the answer in faqCard.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("help_outline"), 20, theme::accentLight(), this));
    row->addWidget(plainLabel(question, theme::kRowTitle, this), 1);
    _chevron = new TurningChevron(22, theme::hint(), this);
    _chevron->setObjectName("faqChevron");
    row->addWidget(_chevron);
    // Called after every child has been added to the row.
    finishContent();
    connect(this, &QAbstractButton::toggled, _chevron, &TurningChevron::setOpen);
  }

 private:
  TurningChevron* _chevron;
};

// Each card opens and closes on its own, so several answers can be open at once.
QWidget* faqCard(int index, const Faq& faq, QWidget* parent) {
  auto* card = new GlassCard(parent, 16);
  card->setObjectName(QStringLiteral("faq_%1").arg(index));
  auto* header = new FaqHeader(QString::fromUtf8(faq.question), card);
  header->setObjectName(QStringLiteral("faqHeader_%1").arg(index));
  card->contentLayout()->addWidget(header);
  auto* answer = plainLabel(QString::fromUtf8(faq.answer), theme::kBody, card);
  answer->setObjectName(QStringLiteral("faqAnswer_%1").arg(index));
  // A left margin of 30 matches the 20 px help icon plus the row's 10 px spacing, lining the
  // answer up under the question text.
  answer->setContentsMargins(30, 12, 0, 0);
  setTextColor(answer, theme::subtitle());
  // Hidden until the header is first checked.
  answer->hide();
  card->contentLayout()->addWidget(answer);
  QObject::connect(header, &QAbstractButton::toggled, answer,
                   [answer](bool open) { fadeVisible(answer, open); });
  return card;
}

}  // namespace

// Chooses the Russian plural from the last one and two digits. For 3, b = 3 and c = 3, so the
// ending is "ответа". For 12, c = 12 forces "ответов". For 5 or 0, b is outside 2 to 4, which also
// gives "ответов". The singular is special-cased for n == 1 only.
QString supportReplyLine(int64_t n) {
  if (n == 1) return QStringLiteral("Вам пришёл 1 новый ответ");
  const int64_t b = n % 10;
  const int64_t c = n % 100;
  const bool many = b < 2 || b > 4 || c == 12 || c == 13 || c == 14;
  return QStringLiteral("Вам пришло ") + QString::number(n) +
         (many ? QStringLiteral(" новых ответов") : QStringLiteral(" новых ответа"));
}

// The holder goes in first and the question cards after it. The watcher is set up before the first
// renderTop call, so provider changes from then on rebuild the top.
SupportTab::SupportTab(AppContext& ctx, QWidget* parent)
    : AppTabView(QStringLiteral("Поддержка"),
                 QStringLiteral("Поможем с подключением за пару шагов"), parent),
      _ctx(ctx),
      _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("SupportTab");
  _top = new QWidget(this);
  _top->setObjectName("supportTop");
  auto* topLayout = new QVBoxLayout(_top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  // The questions stand as far apart as the cards of the other tabs, a little further from the
  // card above them.
  itemsLayout()->setSpacing(kFaqGap);
  addItem(_top);
  itemsLayout()->addSpacing(14 - kFaqGap);
  // std::size over the array gives the number of questions, which keeps the loop in step with
  // kFaqs.
  for (int i = 0; i < static_cast<int>(std::size(kFaqs)); ++i) addItem(faqCard(i, kFaqs[i], this));
  _watcher->watch(supportUnreadProvider, [this] { renderTop(); });
  // The first call always builds a card because _rendered is still false.
  renderTop();
}

int64_t SupportTab::unread() const {
  const AsyncValue<int64_t> value = _ctx.container.read(supportUnreadProvider);
  // Without a value, for example while loading for the first time or after a failure, the count is
  // 0.
  return value.hasValue() ? value.value() : 0;
}

void SupportTab::renderTop() {
  const int64_t count = unread();
  // Any count below 1 maps to no count, which means the help card.
  const std::optional<int64_t> wanted = count >= 1 ? std::optional<int64_t>(count) : std::nullopt;
  // Repeating a count, such as 3 after 3, leaves the current card and its focus state alone.
  if (_rendered && wanted == _shownCount) return;
  _rendered = true;
  _shownCount = wanted;
  QLayout* layout = _top->layout();
  // Empties the holder. Widgets are handed to deleteLater, so the old card is destroyed once
  // control returns to the event loop.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  QWidget* card = wanted ? replyCard(*wanted) : helpCard();
  layout->addWidget(card);
  // A new card's controls join the focus chain at its end: Tab reaches them before the questions
  // below, as they stand on the page.
  QWidget* previous = nullptr;
  // Keeps the last child of the card that accepts Tab focus; the new card's tab chain starts from
  // there.
  for (QWidget* w : card->findChildren<QWidget*>()) {
    if (w->focusPolicy() & Qt::TabFocus) previous = w;
  }
  // If the card has no focusable child, the loop does not run and the Tab order stays as it was.
  for (int i = 0; previous != nullptr && i < static_cast<int>(std::size(kFaqs)); ++i) {
    QWidget* header = findChild<QWidget*>(QStringLiteral("faqHeader_%1").arg(i));
    if (header == nullptr) break;
    QWidget::setTabOrder(previous, header);
    previous = header;
  }
}

QWidget* SupportTab::helpCard() {
  auto* card = new GlassCard(_top, 20);
  card->setObjectName("helpCard");
  card->setGradient(theme::accentCardStops());
  QVBoxLayout* c = card->contentLayout();
  c->setSpacing(10);
  c->addWidget(new RoundBadge(QStringLiteral("support_agent"), std::nullopt, card), 0,
               Qt::AlignHCenter);
  c->addWidget(
      centred(plainLabel(QStringLiteral("Не работает подключение?"), theme::kCardHeadline, card)));
  auto* text = centred(plainLabel(QStringLiteral("Запустите помощник — подскажет, как починить за "
                                                 "пару шагов. Если не поможет, передаст вопрос "
                                                 "человеку."),
                                  theme::kBody, card));
  setTextColor(text, QColor(255, 255, 255, 0xD9));
  c->addWidget(text);
  c->addSpacing(6);
  // The pressed callback checks that the tab still exists before it starts the chat task.
  QPointer<SupportTab> self(this);
  auto* chat = new GradientButton(QStringLiteral("Написать в поддержку"), card);
  chat->setObjectName("openChat");
  chat->setIconName(QStringLiteral("chat"));
  chat->setOnPressed([self] {
    if (self) runLogged(self->_openChat(), "support chat", "support");
  });
  c->addWidget(chat);
  auto* helper = new FlatButton(theme::outlineButton(), QStringLiteral("Запустить помощник"), card);
  helper->setIcon(QStringLiteral("auto_fix_high"));
  helper->setObjectName("openHelper");
  // Connecting with the tab as context ends the connection when the tab is destroyed.
  connect(helper, &QAbstractButton::clicked, this,
          [this] { runLogged(_openHelper(), "troubleshooter", "support"); });
  c->addWidget(helper);
  // A small text button, white on the card's gradient where the accent would not read.
  auto* telegram = new LayoutButton(card);
  telegram->setObjectName("openTelegram");
  telegram->setText(QStringLiteral("Написать в Telegram"));
  // A white focus ring, because the accent colour would not show against the card's gradient.
  telegram->setFocusRingColour(Qt::white);
  auto* row = new QHBoxLayout(telegram);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(6);
  row->addWidget(iconLabel(QStringLiteral("send"), 16, Qt::white, telegram));
  // The label shows the button's own text, so the two cannot drift apart.
  row->addWidget(plainLabel(telegram->text(), theme::kAction, telegram, false));
  telegram->finishContent();
  connect(telegram, &QAbstractButton::clicked, this, &SupportTab::_openTelegram);
  c->addWidget(telegram, 0, Qt::AlignHCenter);
  return card;
}

// Built like the help card but with a single action. The badge carries `count` and the text line
// comes from supportReplyLine.
QWidget* SupportTab::replyCard(int64_t count) {
  auto* card = new GlassCard(_top, 20);
  card->setObjectName("replyCard");
  card->setGradient(theme::accentCardStops());
  QVBoxLayout* c = card->contentLayout();
  c->setSpacing(10);
  c->addWidget(new RoundBadge(QStringLiteral("mark_chat_unread"), count, card), 0,
               Qt::AlignHCenter);
  c->addWidget(
      centred(plainLabel(QStringLiteral("Поддержка вам ответила"), theme::kCardHeadline, card)));
  auto* line = centred(plainLabel(
      supportReplyLine(count) + QStringLiteral(". Откройте чат, чтобы прочитать и продолжить "
                                               "переписку."),
      theme::kBody, card));
  line->setObjectName("replyLine");
  setTextColor(line, QColor(255, 255, 255, 0xD9));
  c->addWidget(line);
  c->addSpacing(6);
  QPointer<SupportTab> self(this);
  auto* open = new GradientButton(QStringLiteral("Открыть чат"), card);
  open->setObjectName("openChat");
  open->setIconName(QStringLiteral("chat"));
  open->setOnPressed([self] {
    if (self) runLogged(self->_openChat(), "support chat", "support");
  });
  c->addWidget(open);
  return card;
}

// The container reference is taken before suspending, because `this` may be gone by the time the
// coroutine resumes.
QCoro::Task<void> SupportTab::_openChat() {
  QPointer<SupportTab> self(this);
  Container& container = _ctx.container;
  // Resumes when the chat page closes. Invalidating the unread provider afterwards makes the reply
  // card and the shell's badge fetch the count again.
  co_await _ctx.navigator.push(new SupportChatScreen(_ctx));
  // Also when the tab went meanwhile: the shell's badge follows the provider too.
  if (self) container.invalidate(supportUnreadProvider);
}

QCoro::Task<void> SupportTab::_openHelper() {
  co_await _ctx.navigator.push(new SupportTroubleshooterScreen(_ctx));
}

void SupportTab::_openTelegram() {
  // Nothing is shown when Telegram opened, or when the tab is not visible at the moment the
  // attempt fails.
  if (openSupportTelegram(_ctx.desktop, std::nullopt) || !isVisible()) return;
  showMessage(this, QStringLiteral("Не удалось открыть Telegram. Напишите нам в чат приложения."),
              true);
}

}  // namespace kivo
