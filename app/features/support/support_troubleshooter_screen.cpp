/*
 * Builds the troubleshooter page. It first lists the problem categories; choosing one replaces the
 * list with numbered steps for that problem, and a chip leads back. render rebuilds the whole
 * column from _problem, and setProblem is the only way to change which view is shown. For payment
 * problems, a box in the steps card shows the subscription's current state and is redrawn whenever
 * subscriptionProvider changes. Escalating asks for checklist answers in a bottom sheet, composes
 * the support message, copies it to the clipboard and tries to open Telegram with it.
 */
#include "app/features/support/support_troubleshooter_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/frame/dialogs.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/services/clipboard.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_scroll.h"
#include "app/features/support/category_card.h"
#include "app/features/support/checklist_sheet.h"
#include "app/features/support/select_chip.h"
#include "app/features/support/support_contact.h"

namespace kivo {

namespace {

struct ProblemInfo {
  SupportProblem problem;
  const char* key;
  const char* icon;
  QColor (*colour)();
  const char* subtitle;
};

// info() indexes this array by the enum's integer value, so the rows must stay in enumerator
// order: connection, telegram, payment, other.
const ProblemInfo kProblems[] = {
    {SupportProblem::connection, "connection", "wifi_off", &theme::error,
     "Подключение не идёт, обрывы, низкая скорость"},
    {SupportProblem::telegram, "telegram", "send", &theme::telegramBlue,
     "Telegram то открывается, то нет"},
    {SupportProblem::payment, "payment", "receipt_long", &theme::success,
     "Платёж прошёл, доступа нет"},
    {SupportProblem::other, "other", "help_outline", &theme::lavender,
     "Чего нет в списке"},
};

const ProblemInfo& info(SupportProblem problem) { return kProblems[static_cast<int>(problem)]; }

// Used for every problem except payment, which sets its own hint in _steps.
const char* const kDefaultHint = "Не помогло? Напишите в поддержку — ответит человек";

QLabel* stepTitle(const QString& text, QWidget* parent) {
  return plainLabel(text, theme::kStepHeading, parent);
}

QLabel* stepText(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, theme::kBody, parent);
  setTextColor(label, theme::subtitle());
  return label;
}

// A 26 px number badge aligned to the top of the step text, so it stays on the first line when the
// text wraps.
QWidget* step(int number, const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* badge = plainLabel(QString::number(number), theme::kSmallNumber, row, false);
  badge->setFixedSize(26, 26);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                           .arg(theme::withAlpha(theme::accent(), theme::kTintNumber)
                                    .name(QColor::HexArgb))
                           .arg(theme::kChipRadius));
  setTextColor(badge, theme::accentLight());
  layout->addWidget(badge, 0, Qt::AlignTop);
  layout->addWidget(stepText(text, row), 1);
  return row;
}

}  // namespace

SupportTroubleshooterScreen::SupportTroubleshooterScreen(AppContext& ctx, QWidget* parent)
    : GradientScaffold(QStringLiteral("Помощник"), parent),
      _ctx(ctx),
      _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("SupportTroubleshooterScreen");
  QScrollArea* scroll = pageScroll(this, "troubleshooterScroll");
  // Created without a parent, then handed to the scroll area through replaceContent.
  _content = new QWidget;
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(theme::kPagePadding, 8, theme::kPagePadding, 24);
  _column->setSpacing(12);
  replaceContent(scroll, _content);
  setBody(scroll);
  // Watched for the page's life: the payment card follows it, and the message composed on
  // escalation reads it.
  _watcher->watch(subscriptionProvider, [this] {
    // Only the payment steps create _paymentBox, and render clears it, so any other view ignores
    // subscription changes.
    if (_paymentBox) _paymentStatus(qobject_cast<QVBoxLayout*>(_paymentBox->layout()));
  });
  // With no problem chosen yet, the first render shows the categories.
  render();
}

void SupportTroubleshooterScreen::setProblem(std::optional<SupportProblem> problem) {
  _problem = problem;
  render();
}

void SupportTroubleshooterScreen::render() {
  // Removes the previous view. Its widgets are handed to deleteLater, so a button whose click
  // caused this render is destroyed only after its handler returns.
  while (QLayoutItem* item = _column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // Cleared before the rebuild, so the watcher never writes into a box from the old view that is
  // waiting to be deleted.
  _paymentBox = nullptr;
  if (_problem) {
    _steps(*_problem);
  } else {
    _categories();
  }
  // The stretch keeps the cards at the top of the scroll area when they are shorter than the page.
  _column->addStretch(1);
}

void SupportTroubleshooterScreen::_categories() {
  auto* intro = new GlassCard(_content);
  intro->setObjectName("troubleshooterIntro");
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addWidget(iconLabel(QStringLiteral("support_agent"), 28, theme::accentLight(), intro), 0,
                 Qt::AlignTop);
  row->addWidget(plainLabel(QStringLiteral("Опишите, что случилось — подскажу, как починить за "
                                           "пару шагов. Если не поможет, передам вопрос человеку."),
                            theme::kBody, intro),
                 1);
  intro->contentLayout()->addLayout(row);
  _column->addWidget(intro);
  for (const ProblemInfo& p : kProblems) {
    auto* card = new CategoryCard(QString::fromLatin1(p.icon), p.colour(),
                                  supportProblemTitle(p.problem), QString::fromUtf8(p.subtitle),
                                  _content);
    card->setObjectName(QStringLiteral("category_%1").arg(QLatin1String(p.key)));
    const SupportProblem problem = p.problem;
    // The problem is captured by value for each card, so each click selects its own category.
    connect(card, &QAbstractButton::clicked, this, [this, problem] { setProblem(problem); });
    _column->addWidget(card);
  }
}

void SupportTroubleshooterScreen::_steps(SupportProblem problem) {
  // A small chip, not a toggle.
  auto* back = new SelectChip(QStringLiteral("← Другая проблема"), _content);
  back->setCheckable(false);
  back->setObjectName("otherProblem");
  connect(back, &QAbstractButton::clicked, this, [this] { setProblem(std::nullopt); });
  _column->addWidget(back, 0, Qt::AlignLeft);

  auto* card = new GlassCard(_content);
  card->setObjectName(QStringLiteral("steps_%1").arg(QLatin1String(info(problem).key)));
  QVBoxLayout* c = card->contentLayout();
  c->setSpacing(14);
  c->addWidget(stepTitle(supportProblemTitle(problem), card));
  // Stays empty for the other problem, so the composed message then has no "already tried" line.
  QString tried;
  QString hint = QString::fromUtf8(kDefaultHint);
  // Numbers the steps from 1 on each call and adds them to the steps card in order.
  auto steps = [&](std::initializer_list<const char*> texts) {
    int n = 0;
    for (const char* t : texts) c->addWidget(step(++n, QString::fromUtf8(t), card));
  };
  switch (problem) {
    case SupportProblem::connection:
      steps(
          {"Смените сервер подключения: на «Главной» нажмите карточку «Сервер», выберите "
           "другой и переподключитесь.",
           "Переподключитесь: нажмите большую кнопку, чтобы отключиться, затем включите снова.",
           "Не помогло — перезапустите приложение и попробуйте ещё раз."});
      tried = QStringLiteral("смена сервера подключения, переподключение, перезапуск приложения");
      break;
    case SupportProblem::telegram:
      steps(
          {"Если включён VPN, прокси для Telegram лучше выключить — вместе они часто "
           "конфликтуют. Откройте Telegram → Настройки → Данные и память → Прокси → отключите "
           "прокси.",
           "Перезапустите Telegram и проверьте связь. Если пользуетесь Telegram-прокси из "
           "раздела «Инструкции» — он, наоборот, нужен когда VPN выключен."});
      tried = QStringLiteral("выключение прокси для Telegram, перезапуск");
      break;
    case SupportProblem::payment: {
      // The box is parented to the card and filled immediately; after that, the subscription
      // watcher refills it in place.
      _paymentBox = new QWidget(card);
      auto* box = new QVBoxLayout(_paymentBox);
      box->setContentsMargins(0, 0, 0, 0);
      box->setSpacing(14);
      c->addWidget(_paymentBox);
      _paymentStatus(box);
      tried = QStringLiteral("проверку статуса подписки");
      // Only payment replaces the default hint.
      hint = QStringLiteral("Платёж прошёл, а подписки нет? Напишите в поддержку");
      break;
    }
    case SupportProblem::other:
      c->addWidget(stepText(QStringLiteral("Инструкции по установке на разных устройствах — во "
                                           "вкладке «Инструкция». Если нужного ответа там нет, "
                                           "напишите нам — поможем разобраться."),
                            card));
      break;
  }
  c->addSpacing(4);
  auto* hintLabel = plainLabel(hint, theme::kBodySmall, card);
  hintLabel->setObjectName("escalateHint");
  setTextColor(hintLabel, theme::hint());
  c->addWidget(hintLabel);
  auto* escalate = new GradientButton(QStringLiteral("Написать в поддержку"), card);
  escalate->setObjectName("escalate");
  escalate->setIconName(QStringLiteral("send"));
  // `tried` is captured by value because the local string ends with this method.
  escalate->setOnPressed(
      [this, tried] { runLogged(_escalate(tried), "support escalation", "support"); });
  c->addWidget(escalate);
  _column->addWidget(card);
}

void SupportTroubleshooterScreen::_paymentStatus(QVBoxLayout* box) {
  // Empties the box before filling it again, so repeated provider changes never stack status rows.
  while (QLayoutItem* item = box->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const AsyncValue<Subscription> value = _ctx.container.read(subscriptionProvider);
  // A refresh keeps what the card showed until the new answer arrives.
  const bool active = value.hasValue() && value.value().isActive();
  auto* status = new QWidget(_paymentBox);
  // The object name doubles as the selector in the stylesheet below, so the border and fill apply
  // to this widget only and not to its child labels.
  status->setObjectName(active ? "statusActive" : "statusInactive");
  QColor tint = active ? theme::success() : theme::error();
  const QColor fill = theme::withAlpha(tint, theme::kTintStatus);
  status->setStyleSheet(
      QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
          .arg(status->objectName(), fill.name(QColor::HexArgb), tint.name(QColor::HexArgb))
          .arg(theme::kTileRadius));
  // A plain QWidget paints a stylesheet background only with this attribute set.
  status->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(status);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  row->addWidget(iconLabel(active ? QStringLiteral("check_circle") : "error", 20, tint, status), 0,
                 Qt::AlignTop);
  QString text = QStringLiteral("Сейчас подписка не активна.");
  if (active) {
    text = QStringLiteral("Подписка активна");
    // The expiry date is added only when the record has one, for example "Подписка активна до
    // 01.02.2025.".
    if (value.value().expire) text += QStringLiteral(" до ") + _fmtDate(*value.value().expire);
    text += '.';
  }
  auto* label = plainLabel(text, theme::kBodyStrong, status);
  label->setObjectName("statusText");
  row->addWidget(label, 1);
  box->addWidget(status);
  // An active subscription ends with connection advice. Otherwise the box also gets a button that
  // invalidates subscriptionProvider, and the watcher then redraws the box.
  if (active) {
    box->addWidget(stepText(QStringLiteral("Подписка активна. Откройте «Главная» и нажмите большую "
                                           "кнопку, чтобы подключиться. Если кнопка недоступна — "
                                           "перезапустите приложение."),
                            _paymentBox));
    return;
  }
  box->addWidget(stepText(QStringLiteral("Оплата могла ещё обрабатываться — это занимает до пары "
                                         "минут. Обновите статус ниже."),
                          _paymentBox));
  auto* refresh = new FlatButton(theme::outlineButton(), QStringLiteral("Обновить статус"),
                                 _paymentBox);
  refresh->setIcon(QStringLiteral("refresh"));
  refresh->setButtonHeight(46);
  refresh->setObjectName("refreshStatus");
  connect(refresh, &QAbstractButton::clicked, this,
          [this] { _ctx.container.invalidate(subscriptionProvider); });
  box->addWidget(refresh);
}

QCoro::Task<void> SupportTroubleshooterScreen::_escalate(QString tried) {
  QPointer<SupportTroubleshooterScreen> self(this);
  std::optional<ChecklistAnswers> answers = co_await _ctx.overlays.showFor<ChecklistAnswers>(
      new ChecklistSheet, OverlayPlacement::bottomSheet);
  // The page may have closed while the sheet was open, and empty answers mean no message is
  // composed.
  if (!self || !answers) co_return;
  const AsyncValue<Subscription> value = _ctx.container.read(subscriptionProvider);
  std::optional<Subscription> subscription;
  // A value read during a reload is left out, so the message mentions the subscription only when
  // the answer is settled.
  if (value.hasValue() && !value.isLoading()) subscription = value.value();
  const QString message = composeSupportMessage(_problem, *answers, subscription, tried);
  // Copied before Telegram is tried, so the text can be pasted by hand if opening fails.
  copyText(message);
  co_await _openTelegramWithText(message);
}

QCoro::Task<void> SupportTroubleshooterScreen::_openTelegramWithText(QString message) {
  const bool opened = openSupportTelegram(_ctx.desktop, message);
  // The outcome is reported only while the page is visible; the error flag is set when opening
  // failed.
  if (isVisible()) {
    showMessage(
        this,
        opened ? QStringLiteral("Сообщение готово — осталось отправить его в Telegram")
               : QStringLiteral("Не удалось открыть Telegram. Текст скопирован — вставьте вручную"),
        !opened);
  }
  co_return;
}

}  // namespace kivo
