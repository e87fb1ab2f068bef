#include "app/features/support/support_troubleshooter_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

#include "app/core/providers.h"
#include "app/core/state/view_watcher.h"
#include "app/core/theme/app_theme.h"
#include "app/core/services/clipboard.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/frame/dialogs.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/features/support/support_contact.h"
#include "app/features/support/support_palette.h"
#include "app/features/support/support_widgets.h"
#include "app/core/tasks/logged_task.h"

namespace kivo {

namespace {

struct ProblemInfo {
  SupportProblem problem;
  const char* key;
  const char* icon;
  QColor (*colour)();
  const char* title;
  const char* subtitle;
};

const ProblemInfo kProblems[] = {
    {SupportProblem::connection, "connection", "wifi_off", &theme::error,
     "Не работает или медленно", "Подключение не идёт, обрывы, низкая скорость"},
    {SupportProblem::telegram, "telegram", "send", &support_palette::telegramBlue,
     "Не работает Telegram", "Telegram то открывается, то нет"},
    {SupportProblem::payment, "payment", "receipt_long", &theme::success,
     "Оплатил, но нет подписки", "Платёж прошёл, доступа нет"},
    {SupportProblem::other, "other", "help_outline", &support_palette::lavender, "Другой вопрос",
     "Чего нет в списке"},
};

const ProblemInfo& info(SupportProblem problem) { return kProblems[static_cast<int>(problem)]; }

const char* const kDefaultHint = "Не помогло? Напишите в поддержку — ответит человек";

// A row that is a button: the icon in a tinted square, title and subtitle, a chevron.
class CategoryCard final : public LayoutButton {
 public:
  CategoryCard(const ProblemInfo& p, QWidget* parent) : LayoutButton(parent), _colour(p.colour()) {
    setObjectName(QStringLiteral("category_%1").arg(QLatin1String(p.key)));
    setCursor(Qt::PointingHandCursor);
    setText(QString::fromUtf8(p.title));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    auto* icon = iconLabel(QString::fromLatin1(p.icon), 22, _colour, this);
    icon->setFixedSize(42, 42);
    icon->setAlignment(Qt::AlignCenter);
    QColor tint = _colour;
    tint.setAlphaF(0.16);
    icon->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 12px;").arg(tint.name(QColor::HexArgb)));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QString::fromUtf8(p.title), theme::kCardTitle, this));
    auto* sub = plainLabel(QString::fromUtf8(p.subtitle), theme::kBodySmall, this);
    setTextColor(sub, theme::hint());
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, theme::hint(), this));
    finishContent();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::hairline(), 1));
    p.setBrush(isDown() ? theme::splash() : theme::cardFill());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kCardRadius,
                      theme::kCardRadius);
  }

 private:
  QColor _colour;
};

// A rounded choice chip; marked ones in violet, the colours crossing over in 150 ms.
class SelectChip final : public QAbstractButton {
 public:
  static constexpr int kChangeMs = 150;

  SelectChip(const QString& label, QWidget* parent)
      : QAbstractButton(parent), _change(new QVariantAnimation(this)) {
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(theme::font(theme::kBodyMedium));
    _change->setDuration(kChangeMs);
    connect(_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      _marked = value.toDouble();
      update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
      _change->stop();
      if (!theme::animationsEnabled() || !isVisible()) {
        _marked = checked ? 1.0 : 0.0;
        update();
        return;
      }
      _change->setStartValue(_marked);
      _change->setEndValue(checked ? 1.0 : 0.0);
      _change->start();
    });
  }
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 32, 38}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor markedFill = theme::accent();
    markedFill.setAlphaF(0.18);
    p.setBrush(blend(theme::placeholderFill(), markedFill));
    p.setPen(QPen(blend(theme::hairline(), theme::accentLight()), 1.0 + 0.5 * _marked));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(blend(theme::subtitle(), theme::accentLight()));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  QColor blend(const QColor& from, const QColor& to) const {
    const auto lerp = [t = float(_marked)](float a, float b) { return a + (b - a) * t; };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
  }

  QVariantAnimation* _change;
  double _marked = 0;  // 0 unmarked .. 1 marked
};

// Chips side by side, wrapping onto a new line when the width runs out; 8 px between them.
class ChipFlow final : public QWidget {
 public:
  explicit ChipFlow(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void add(QWidget* chip) {
    _chips.push_back(chip);
    updateGeometry();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  QSize sizeHint() const override {
    int width = 0;
    for (QWidget* chip : _chips) width += chip->sizeHint().width() + kGap;
    return {std::max(0, width - kGap), heightForWidth(width)};
  }
  // The height follows the width through heightForWidth; the minimum is one line.
  QSize minimumSizeHint() const override {
    QSize least;
    for (QWidget* chip : _chips) least = least.expandedTo(chip->sizeHint());
    return least;
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  static constexpr int kGap = 8;
  // Lays the chips out at `width` (moving them when asked) and gives the height they take.
  int place(int width, bool move) const {
    int x = 0;
    int y = 0;
    int line = 0;
    for (QWidget* chip : _chips) {
      const QSize size = chip->sizeHint();
      if (x > 0 && x + size.width() > width) {
        x = 0;
        y += line + kGap;
        line = 0;
      }
      if (move) chip->setGeometry(x, y, size.width(), size.height());
      x += size.width() + kGap;
      line = std::max(line, size.height());
    }
    return y + line;
  }
  std::vector<QWidget*> _chips;
};

// A question with one chip per option; the chosen one stays chosen when tapped again.
QWidget* question(const QString& name, const QString& text, const QStringList& options,
                  std::function<void(const QString&)> onSelect, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(plainLabel(text, theme::kRowTitle, box));
  auto* row = new ChipFlow(box);
  auto chips = std::make_shared<std::vector<SelectChip*>>();
  for (const QString& option : options) {
    auto* chip = new SelectChip(option, row);
    chip->setObjectName(name + '_' + option);
    chips->push_back(chip);
    QObject::connect(chip, &QAbstractButton::clicked, box, [chips, chip, option, onSelect] {
      for (SelectChip* c : *chips) c->setChecked(c == chip);
      onSelect(option);
    });
    row->add(chip);
  }
  column->addWidget(row);
  return box;
}

// The checklist before the message is composed; finishes with ChecklistAnswers.
class ChecklistSheet final : public BottomSheet {
 public:
  ChecklistSheet() {
    setObjectName("checklistSheet");
    setLook({.radius = 24, .handle = {40, 4}, .belowHandle = 18, .side = 20, .bottom = 16,
             .fullHeight = true});
    QVBoxLayout* c = contentLayout();
    c->setSpacing(14);
    c->addWidget(plainLabel(QStringLiteral("Перед отправкой"), theme::kSheetTitle, this));
    auto* lead = plainLabel(QStringLiteral("Пара уточнений — так поддержка ответит быстрее."),
                            theme::kBody, this);
    setTextColor(lead, theme::subtitle());
    c->addWidget(lead);
    c->addWidget(question(
        QStringLiteral("device"), QStringLiteral("Ваше устройство"),
        {QStringLiteral("iPhone"), QStringLiteral("Android"), QStringLiteral("Другое")},
        [this](const QString& o) { _answers.device = o; }, this));
    c->addWidget(question(
        QStringLiteral("restarted"), QStringLiteral("Перезапускали приложение?"),
        {QStringLiteral("Да"), QStringLiteral("Нет")},
        [this](const QString& o) { _answers.restarted = o == QLatin1String("Да"); }, this));
    c->addWidget(
        plainLabel(QStringLiteral("Что происходит? (необязательно)"), theme::kRowTitle, this));
    auto* field = new GlassCard(this, 0);
    _comment = new QPlainTextEdit(field);
    _comment->setObjectName("comment");
    _comment->setFrameShape(QFrame::NoFrame);
    _comment->setTabChangesFocus(true);
    _comment->setPlaceholderText(QStringLiteral("Например: подключаюсь, но сайты не открываются"));
    _comment->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                                .arg(theme::text().name()));
    _comment->document()->setDocumentMargin(10);
    const int line = _comment->fontMetrics().lineSpacing();
    _comment->setMinimumHeight(2 * line + 24);
    _comment->setMaximumHeight(4 * line + 24);
    field->contentLayout()->addWidget(_comment);
    c->addWidget(field);
    auto* submit = new GradientButton(QStringLiteral("Отправить в поддержку"), this);
    submit->setObjectName("submitChecklist");
    submit->setIconName(QStringLiteral("send"));
    submit->setOnPressed([this] {
      _answers.comment = _comment->toPlainText();
      finish(_answers);
    });
    c->addWidget(submit);
    auto* note = plainLabel(QStringLiteral("Эти данные подставятся в сообщение автоматически"),
                            theme::kCaption, this);
    note->setAlignment(Qt::AlignCenter);
    setTextColor(note, theme::hint());
    c->addWidget(note);
  }

 private:
  ChecklistAnswers _answers;
  QPlainTextEdit* _comment;
};

QLabel* stepTitle(const QString& text, QWidget* parent) {
  return plainLabel(text, theme::kStepHeading, parent);
}

QLabel* stepText(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, theme::kBody, parent);
  setTextColor(label, theme::subtitle());
  return label;
}

QWidget* step(int number, const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* badge = plainLabel(QString::number(number), theme::kSmallNumber, row, false);
  badge->setFixedSize(26, 26);
  badge->setAlignment(Qt::AlignCenter);
  QColor tint = theme::accent();
  tint.setAlphaF(0.2);
  badge->setStyleSheet(
      QStringLiteral("background: %1; border-radius: 8px;").arg(tint.name(QColor::HexArgb)));
  setTextColor(badge, theme::accentLight());
  layout->addWidget(badge, 0, Qt::AlignTop);
  layout->addWidget(stepText(text, row), 1);
  return row;
}

}  // namespace

QString supportProblemTitle(SupportProblem problem) {
  return QString::fromUtf8(info(problem).title);
}

QString _fmtDate(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

QString composeSupportMessage(std::optional<SupportProblem> problem,
                              const ChecklistAnswers& answers,
                              const std::optional<Subscription>& subscription,
                              const QString& tried) {
  QString m;
  m += QStringLiteral("Проблема: ") +
       (problem ? supportProblemTitle(*problem) : QStringLiteral("—")) + '\n';
  m +=
      QStringLiteral("Устройство: ") + answers.device.value_or(QStringLiteral("не указано")) + '\n';
  if (answers.restarted) {
    m += QStringLiteral("Перезапускал приложение: ") +
         (*answers.restarted ? QStringLiteral("да") : QStringLiteral("нет")) + '\n';
  }
  if (subscription) {
    if (subscription->isActive()) {
      m += QStringLiteral("Подписка: активна");
      if (subscription->expire) m += QStringLiteral(" до ") + _fmtDate(*subscription->expire);
      if (subscription->daysLeft) {
        m += QStringLiteral(" (") + QString::number(*subscription->daysLeft) +
             QStringLiteral(" дн.)");
      }
      m += '\n';
    } else {
      m += QStringLiteral("Подписка: не активна\n");
    }
  }
  if (!tried.isEmpty()) m += QStringLiteral("Уже пробовал: ") + tried + '\n';
  const QString comment = answers.comment.trimmed();
  if (!comment.isEmpty()) m += QStringLiteral("Комментарий: ") + comment + '\n';
  m += QStringLiteral("Источник: приложение\n");
  return m;
}

SupportTroubleshooterScreen::SupportTroubleshooterScreen(AppContext& ctx, QWidget* parent)
    : GradientScaffold(QStringLiteral("Помощник"), parent),
      _ctx(ctx),
      _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("SupportTroubleshooterScreen");
  QScrollArea* scroll = pageScroll(this, "troubleshooterScroll");
  _content = new QWidget;
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(theme::kPagePadding, 8, theme::kPagePadding, 24);
  _column->setSpacing(12);
  replaceContent(scroll, _content);
  setBody(scroll);
  // Watched for the page's life: the payment card follows it, and the message composed on
  // escalation reads it.
  _watcher->watch(subscriptionProvider, [this] {
    if (_paymentBox) _paymentStatus(qobject_cast<QVBoxLayout*>(_paymentBox->layout()));
  });
  render();
}

void SupportTroubleshooterScreen::setProblem(std::optional<SupportProblem> problem) {
  _problem = problem;
  render();
}

void SupportTroubleshooterScreen::render() {
  while (QLayoutItem* item = _column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  _paymentBox = nullptr;
  if (_problem) {
    _steps(*_problem);
  } else {
    _categories();
  }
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
    auto* card = new CategoryCard(p, _content);
    const SupportProblem problem = p.problem;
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
  QString tried;
  QString hint = QString::fromUtf8(kDefaultHint);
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
      _paymentBox = new QWidget(card);
      auto* box = new QVBoxLayout(_paymentBox);
      box->setContentsMargins(0, 0, 0, 0);
      box->setSpacing(14);
      c->addWidget(_paymentBox);
      _paymentStatus(box);
      tried = QStringLiteral("проверку статуса подписки");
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
  escalate->setOnPressed(
      [this, tried] { runLogged(_escalate(tried), "support escalation", "support"); });
  c->addWidget(escalate);
  _column->addWidget(card);
}

void SupportTroubleshooterScreen::_paymentStatus(QVBoxLayout* box) {
  while (QLayoutItem* item = box->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const AsyncValue<Subscription> value = _ctx.container.read(subscriptionProvider);
  // A refresh keeps what the card showed until the new answer arrives.
  const bool active = value.hasValue() && value.value().isActive();
  auto* status = new QWidget(_paymentBox);
  status->setObjectName(active ? "statusActive" : "statusInactive");
  QColor tint = active ? theme::success() : theme::error();
  QColor fill = tint;
  fill.setAlphaF(0.14);
  status->setStyleSheet(
      QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
          .arg(status->objectName(), fill.name(QColor::HexArgb), tint.name(QColor::HexArgb)));
  status->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(status);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  row->addWidget(iconLabel(active ? QStringLiteral("check_circle") : "error", 20, tint, status), 0,
                 Qt::AlignTop);
  QString text = QStringLiteral("Сейчас подписка не активна.");
  if (active) {
    text = QStringLiteral("Подписка активна");
    if (value.value().expire) text += QStringLiteral(" до ") + _fmtDate(*value.value().expire);
    text += '.';
  }
  auto* label = plainLabel(text, theme::kBodyStrong, status);
  label->setObjectName("statusText");
  row->addWidget(label, 1);
  box->addWidget(status);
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
  if (!self || !answers) co_return;
  const AsyncValue<Subscription> value = _ctx.container.read(subscriptionProvider);
  std::optional<Subscription> subscription;
  if (value.hasValue() && !value.isLoading()) subscription = value.value();
  const QString message = composeSupportMessage(_problem, *answers, subscription, tried);
  copyText(message);
  co_await _openTelegramWithText(message);
}

QCoro::Task<void> SupportTroubleshooterScreen::_openTelegramWithText(QString message) {
  const bool opened = openSupportTelegram(_ctx.desktop, message);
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
