/*
 * Drives the support chat screen: it builds a typing line under the title, a four-page stack
 * (spinner, error, empty hint, message list), a reply/edit context bar and a composer, then keeps
 * them in step with the server. The constructor starts one load and two periodic timers. Loads,
 * typing checks, sends and picture uploads are coroutines that write into the screen's fields and
 * then call render, renderContext or renderComposer to redraw from them. Load answers pass through
 * issue tags, so an older or pre-send answer never overwrites a newer list. Each coroutine holds a
 * QPointer to the screen and stops after an await if the screen is gone.
 */
#include "app/features/support/support_chat_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/services/clipboard.h"
#include "app/core/state/provider_container.h"
#include "app/core/state/time_source.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/spinner.h"
#include "app/features/support/message_actions_sheet.h"
#include "app/features/support/chat_list.h"
#include "app/features/support/chat_text.h"
#include "app/features/support/circle_button.h"
#include "app/features/support/composer_edit.h"
#include "app/features/support/image_viewer.h"
#include "app/features/support/support_picture.h"
#include "engine/desktop.h"

namespace kivo {

using support_chat::ChatList;
using support_chat::CircleButton;
using support_chat::ComposerEdit;
using support_chat::hasText;

namespace {

// Values must match the order in which buildUi adds the pages to the stack, since render selects
// pages by these indices.
enum Page { kSpinnerPage, kErrorPage, kEmptyPage, kListPage };

// Text for the context bar: the body with whitespace runs collapsed into single spaces, e.g.
// "see\n  here" becomes "see here", or a photo caption when the body has no text.
QString photoOr(const std::string& body) {
  return hasText(body) ? QString::fromStdString(body).simplified() : QStringLiteral("📷 Фото");
}

// Wraps the navigator's push in a task so a signal handler can hand it to runLogged.
QCoro::Task<void> pushPage(Navigator& navigator, QWidget* page) { co_await navigator.push(page); }

// Page shown when a load succeeded with no messages: a centred icon and hint between two equal
// stretches.
QWidget* emptyState(QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName("chatEmpty");
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(32, 32, 32, 32);
  layout->addStretch(1);
  layout->addWidget(iconLabel(QStringLiteral("forum"), 48, theme::accentLight(), box), 0,
                    Qt::AlignHCenter);
  auto* text = plainLabel(QStringLiteral("Напишите нам — ответим как можно скорее.\nЧат работает "
                                         "прямо здесь, без Telegram."),
                          theme::kBody, box);
  text->setAlignment(Qt::AlignCenter);
  setTextColor(text, theme::subtitle());
  layout->addWidget(text);
  layout->addStretch(1);
  return box;
}

}  // namespace

// Rows come out in the order reply, edit, copy, so a message without text gets only the reply row.
std::vector<SupportMessageAction> supportMessageActions(const SupportMessage& m) {
  std::vector<SupportMessageAction> out;
  out.push_back({QStringLiteral("reply"), QStringLiteral("Ответить"), QStringLiteral("reply")});
  if (m.fromUser() && hasText(m.body)) {
    out.push_back({QStringLiteral("edit"), QStringLiteral("Изменить"), QStringLiteral("edit")});
  }
  if (hasText(m.body)) {
    out.push_back(
        {QStringLiteral("copy"), QStringLiteral("Копировать"), QStringLiteral("content_copy")});
  }
  return out;
}

SupportChatScreen::SupportChatScreen(AppContext& ctx, QWidget* parent)
    : GradientScaffold(QStringLiteral("Чат с поддержкой"), parent), _ctx(ctx) {
  setObjectName("SupportChatScreen");
  buildUi();
  // Runs before any load, so the spinner page shows while the first request is under way, as
  // _loading starts true.
  render();
  QPointer<SupportChatScreen> self(this);
  // The first load also counts as a poll, so poll ticks are skipped until it answers.
  runLogged(_load(true), "support chat load", "support");
  // The timers capture a QPointer rather than this, so a tick after the screen is destroyed does
  // nothing; a tick while the previous request is busy is skipped, not queued.
  _pollTimer = TimeSource::current().every(kPollInterval, [self] {
    if (self && !self->_pollBusy) runLogged(self->_load(), "support chat poll", "support");
  });
  _typingTimer = TimeSource::current().every(kTypingInterval, [self] {
    if (self && !self->_typingBusy) runLogged(self->_checkTyping(), "support typing", "support");
  });
}

SupportChatScreen::~SupportChatScreen() = default;

void SupportChatScreen::buildUi() {
  // The title gets a second line under it while an operator types.
  QLabel* title = titleLabel();
  auto* heading = new QWidget(title->parentWidget());
  auto* headingLayout = new QVBoxLayout(heading);
  headingLayout->setContentsMargins(0, 0, 0, 0);
  headingLayout->setSpacing(0);
  // replaceWidget hands back the layout item that held the title, which the layout no longer owns,
  // so it is deleted here before the title is reparented into the heading column.
  delete title->parentWidget()->layout()->replaceWidget(title, heading);  // the title's old item
  title->setParent(heading);
  // Room as high as the typing line above the title too, so the title stays centred in the bar
  // and still when the line appears.
  auto* balance = new QWidget(heading);
  headingLayout->addWidget(balance);
  headingLayout->addWidget(title);
  _typingLine = plainLabel(QStringLiteral("печатает…"), theme::kCaptionMedium, heading, false);
  _typingLine->setObjectName("typingLine");
  setTextColor(_typingLine, theme::accent());
  // Sized from the typing line's size hint, so the line must be built before this step.
  balance->setFixedHeight(_typingLine->sizeHint().height());
  QSizePolicy keepRoom = _typingLine->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  _typingLine->setSizePolicy(keepRoom);
  _typingLine->hide();
  headingLayout->addWidget(_typingLine);

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _pages = new QStackedWidget(body);
  auto* spinnerPage = new QWidget(_pages);
  auto* spinnerLayout = new QVBoxLayout(spinnerPage);
  spinnerLayout->addWidget(new Spinner(28, theme::accentLight(), spinnerPage), 0, Qt::AlignCenter);
  spinnerPage->setObjectName("chatLoading");
  _pages->addWidget(spinnerPage);
  _error = plainLabel({}, theme::kBody, _pages);
  _error->setObjectName("chatError");
  _error->setAlignment(Qt::AlignCenter);
  _error->setContentsMargins(32, 32, 32, 32);
  setTextColor(_error, theme::hint());
  _pages->addWidget(_error);
  _pages->addWidget(emptyState(_pages));
  _list = new ChatList(_pages);
  _pages->addWidget(_list);
  // Long presses, right-clicks and the menu key on a bubble arrive here with the message id.
  connect(_list, &ChatList::actionsRequested, this, &SupportChatScreen::_onLongPress);
  connect(_list, &ChatList::pictureOpened, this, [this](const QString& url) {
    runLogged(pushPage(_ctx.navigator, new support_chat::ImageViewer(url)), "picture viewer", "support");
  });
  column->addWidget(_pages, 1);

  _context = new QWidget(body);
  _context->setObjectName("contextBar");
  auto* contextRow = new QHBoxLayout(_context);
  contextRow->setContentsMargins(16, 8, 8, 4);
  contextRow->setSpacing(10);
  _contextIcon = iconLabel(QStringLiteral("reply"), 20, theme::accentLight(), _context);
  contextRow->addWidget(_contextIcon);
  auto* contextTexts = new QVBoxLayout;
  contextTexts->setSpacing(0);
  _contextCaption = plainLabel({}, theme::kCaptionStrong, _context, false);
  _contextCaption->setObjectName("contextCaption");
  setTextColor(_contextCaption, theme::accentLight());
  _contextText = new ElidedLabel(_context);
  _contextText->setObjectName("contextText");
  _contextText->setFont(theme::font(theme::kBodySmall));
  setTextColor(_contextText, theme::subtitle());
  contextTexts->addWidget(_contextCaption);
  contextTexts->addWidget(_contextText);
  contextRow->addLayout(contextTexts, 1);
  auto* close = new IconButton(QStringLiteral("close"), 20, _context);
  close->setObjectName("contextClose");
  close->setAccessibleName(QStringLiteral("Отменить"));
  connect(close, &QAbstractButton::clicked, this, &SupportChatScreen::_closeContext);
  contextRow->addWidget(close);
  column->addWidget(_context);

  auto* composer = new QWidget(body);
  composer->setObjectName("composer");
  auto* row = new QHBoxLayout(composer);
  row->setContentsMargins(10, 6, 10, 10);
  row->setSpacing(8);
  _attach = new CircleButton(QStringLiteral("attach_file"), false, composer);
  _attach->setObjectName("attach");
  _attach->setAccessibleName(QStringLiteral("Прикрепить картинку"));
  connect(_attach, &QAbstractButton::clicked, this, [this] {
    // Ignored while a send or an upload is under way, as both share _sending.
    if (!_sending) runLogged(_attachImage(), "support picture send", "support");
  });
  auto* field = new GlassCard(composer, 0);
  field->setObjectName("composerField");
  _input = new ComposerEdit(field);
  field->contentLayout()->addWidget(_input);
  connect(_input, &QPlainTextEdit::textChanged, this, [this] {
    // Programmatic text changes set _settingText, so only the user's own edits report typing.
    if (!_settingText) _onUserType();
  });
  _sendButton = new CircleButton(QStringLiteral("send"), true, composer);
  _sendButton->setObjectName("send");
  _sendButton->setAccessibleName(QStringLiteral("Отправить"));
  connect(_sendButton, &QAbstractButton::clicked, this, [this] {
    if (!_sending) runLogged(_send(), "support send", "support");
  });
  row->addWidget(_attach, 0, Qt::AlignBottom);
  row->addWidget(field, 1, Qt::AlignBottom);
  row->addWidget(_sendButton, 0, Qt::AlignBottom);
  column->addWidget(composer);
  setBody(body);
}

std::optional<int64_t> SupportChatScreen::replyToId() const {
  return _replyTo ? std::optional<int64_t>(_replyTo->id) : std::nullopt;
}

std::optional<int64_t> SupportChatScreen::editingId() const {
  return _editing ? std::optional<int64_t>(_editing->id) : std::nullopt;
}

void SupportChatScreen::render() {
  _typingLine->setVisible(_operatorTyping);
  if (_loading) {
    _pages->setCurrentIndex(kSpinnerPage);
  } else if (_loadError && _messages.empty()) {
    _error->setText(*_loadError);
    _pages->setCurrentIndex(kErrorPage);
  } else if (_messages.empty()) {
    _pages->setCurrentIndex(kEmptyPage);
  } else {
    // The list is given the whole message vector and the current date from the time source on
    // every render.
    _list->setMessages(_messages, TimeSource::current().now().date());
    _list->setTyping(_operatorTyping);
    _pages->setCurrentIndex(kListPage);
  }
  renderContext();
  renderComposer();
}

void SupportChatScreen::renderContext() {
  // Editing takes precedence over a reply target; _perform keeps at most one of the two set.
  const std::optional<SupportMessage>& target = _editing ? _editing : _replyTo;
  _context->setVisible(target.has_value());
  if (!target) return;
  _contextIcon->setText(theme::iconGlyph(_editing ? QStringLiteral("edit") : "reply"));
  _contextCaption->setText(_editing ? QStringLiteral("Изменение сообщения")
                                    : QStringLiteral("Ответ на сообщение"));
  _contextText->setText(photoOr(target->body));
}

void SupportChatScreen::renderComposer() {
  _input->setPlaceholderText(_editing ? QStringLiteral("Изменить сообщение…")
                                      : QStringLiteral("Сообщение"));
  // While editing, the send button shows a check and _send issues an edit instead of a new
  // message.
  _sendButton->setIconName(_editing ? QStringLiteral("check") : "send");
  _sendButton->setBusy(_sending);
}

QCoro::Task<void> SupportChatScreen::_load(bool initial, bool poll) {
  QPointer<SupportChatScreen> self(this);
  // Each load takes the next tag. Example: loads 3 and 4 are issued, 4 answers first and sets
  // _shown to 4; when 3 answers, 3 > 4 fails and its list is dropped. A completed send raises
  // _staleUpTo to the last tag issued, dropping every load already in flight.
  const uint64_t tag = ++_issued;
  // Only poll loads mark the poll busy; the reload after a send passes poll false, so it never
  // holds back timer ticks.
  if (poll) _pollBusy = true;
  std::shared_ptr<ApiService> api = _ctx.container.read(apiServiceProvider);
  try {
    std::vector<SupportMessage> list = co_await api->supportMessages();
    if (!self) co_return;
    // Cleared before the tag check, so a dropped answer still frees the next tick.
    if (poll) _pollBusy = false;
    if (tag > _staleUpTo && tag > _shown) {
      _shown = tag;
      // Both are measured against the old list before it is replaced: a list page not yet shown
      // counts as being at the bottom, otherwise the user must be within 120 px of the end.
      const bool grew = list.size() > _messages.size();
      const bool nearBottom =
          _pages->currentIndex() != kListPage || _list->distanceFromBottom() <= kNearBottomPx;
      _messages = std::move(list);
      _loadError.reset();
      _loading = false;
      render();
      // Every shown load marks the unread count stale so it is fetched again.
      _ctx.container.invalidate(supportUnreadProvider);
      // The first list jumps to the end without animation; later lists scroll, animated, only when
      // messages were added and the user had not scrolled up.
      if (initial) _list->scrollToBottom(false);
      if (!initial && grew && nearBottom) _scrollToBottom();
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    if (poll) _pollBusy = false;
    // Only the initial failure reaches the error page; later failures keep the current list and go
    // to the log.
    if (initial) {
      _loadError = QString::fromUtf8(e.what());
    } else {
      LogStore::i().add(std::string("support chat reload failed: ") + e.what(), "support");
    }
  }
  // After an initial failure nothing above cleared _loading; this moves the stack off the spinner
  // and onto the error page.
  if (self && initial && _loading) {
    _loading = false;
    render();
  }
}

void SupportChatScreen::_scrollToBottom() { _list->scrollToBottom(true); }

QCoro::Task<void> SupportChatScreen::_checkTyping() {
  QPointer<SupportChatScreen> self(this);
  // Holds back the typing timer's ticks until this check answers.
  _typingBusy = true;
  std::shared_ptr<ApiService> api = _ctx.container.read(apiServiceProvider);
  // A failed check counts as not typing, so a shown typing line is hidden when the check errors.
  bool typing = false;
  try {
    typing = co_await api->supportTyping();
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("support typing check failed: ") + e.what(), "support");
  }
  if (!self) co_return;
  _typingBusy = false;
  // No change means nothing to redraw.
  if (typing == _operatorTyping) co_return;
  _operatorTyping = typing;
  _typingLine->setVisible(typing);
  // Off the list page the list is left alone; render passes the flag to it whenever the list page
  // is shown.
  if (_pages->currentIndex() == kListPage) _list->setTyping(typing);
}

void SupportChatScreen::_onUserType() {
  const QDateTime now = TimeSource::current().now();
  // Reports at most once per interval. Example with 3000 ms: keystrokes at 0, 1 s and 3.5 s report
  // at 0 and 3.5 s only, since 1000 ≤ 3000 skips the second. The first keystroke always reports.
  if (_lastTypingPing && _lastTypingPing->msecsTo(now) <= kTypingReportInterval.count()) return;
  _lastTypingPing = now;
  std::shared_ptr<ApiService> api = _ctx.container.read(apiServiceProvider);
  // The report is not awaited, so typing never waits on the network.
  runLogged(api->sendSupportTyping(), "support typing report", "support");
}

QCoro::Task<void> SupportChatScreen::_send() {
  const QString text = _input->toPlainText().trimmed();
  // Whitespace-only input sends nothing; the _sending check also stops a second press during the
  // request.
  if (text.isEmpty() || _sending) co_return;
  QPointer<SupportChatScreen> self(this);
  // Copied before the await, so a reply or edit chosen during the request does not change which
  // message this send targets.
  const std::optional<SupportMessage> editing = _editing;
  const std::optional<SupportMessage> replyTo = _replyTo;
  _sending = true;
  renderComposer();
  std::shared_ptr<ApiService> api = _ctx.container.read(apiServiceProvider);
  std::optional<SupportMessage> stored;
  try {
    if (editing) {
      stored = co_await api->editSupportMessage(editing->id, text.toStdString());
    } else {
      // A new message carries the reply id, if any, and no attachment.
      stored = co_await api->sendSupportMessage(
          text.toStdString(), replyTo ? std::optional<int64_t>(replyTo->id) : std::nullopt,
          std::nullopt);
    }
  } catch (const std::exception& e) {
    // On failure the composer text and the reply or edit target stay, so the user can send again.
    if (self) _snack(QString::fromUtf8(e.what()), true);
  }
  if (!self) co_return;
  if (stored) {
    // The composer and targets are cleared only after the server stored the message.
    _setComposerText({});
    _replyTo.reset();
    _editing.reset();
    // The send button stays busy until the follow-up reload answers.
    co_await _reloadAfterSend(*stored);
    if (!self) co_return;
  }
  _sending = false;
  render();
}

QCoro::Task<void> SupportChatScreen::_attachImage() {
  // Does nothing while a send is busy or when the platform offers no file picker.
  if (_sending || !_ctx.desktop.hasFilePicker()) co_return;
  std::optional<std::string> picked;
  try {
    picked = _ctx.desktop.filePicker().PickImage();
  } catch (const engine::FileRefused& e) {
    _snack(QString::fromUtf8(e.what()), true);
  }
  // An empty pick result ends the task without touching the composer or _sending.
  if (!picked) co_return;
  QPointer<SupportChatScreen> self(this);
  // _sending is set only after a file was picked, so the composer is not shown busy while the
  // picker is open.
  _sending = true;
  renderComposer();
  std::shared_ptr<ApiService> api = _ctx.container.read(apiServiceProvider);
  std::optional<SupportMessage> stored;
  try {
    // Any std::exception from preparing, uploading or sending is shown as an error and leaves the
    // reply target set.
    PreparedPicture picture = prepareSupportPicture(QString::fromStdString(*picked));
    const int64_t attachment =
        co_await api->uploadSupportImage(picture.bytes, picture.fileName, picture.mimeType);
    if (!self) co_return;
    // The reply target is read after the upload, so one chosen while uploading is used.
    const std::optional<int64_t> replyTo =
        _replyTo ? std::optional<int64_t>(_replyTo->id) : std::nullopt;
    // Sent with empty text and the uploaded attachment's id; typed composer text and an edit under
    // way are left alone.
    stored = co_await api->sendSupportMessage({}, replyTo, attachment);
  } catch (const std::exception& e) {
    if (self) _snack(QString::fromUtf8(e.what()), true);
  }
  if (!self) co_return;
  if (stored) {
    _replyTo.reset();
    co_await _reloadAfterSend(*stored);
    if (!self) co_return;
  }
  _sending = false;
  render();
}

// The stored message shows at once; the reload that follows is an ordinary silent poll, so its
// failure is never reported as a failed send, and every load issued before is dropped.
QCoro::Task<void> SupportChatScreen::_reloadAfterSend(SupportMessage stored) {
  // Marks every load issued so far as stale. Example: a poll tagged 7 is in flight without the new
  // message; _staleUpTo becomes 7, so its answer is dropped instead of removing the message just
  // shown.
  _staleUpTo = _issued;
  auto it = std::find_if(_messages.begin(), _messages.end(),
                         [&](const SupportMessage& m) { return m.id == stored.id; });
  // An edit returns an id already in the list and is replaced in place; a new message is appended
  // and scrolled to.
  const bool added = it == _messages.end();
  if (added) {
    _messages.push_back(std::move(stored));
  } else {
    *it = std::move(stored);
  }
  _loading = false;
  render();
  if (added) _scrollToBottom();
  // Not initial, so a failure is only logged; poll false, so the timer is not held.
  co_await _load(false, false);
}

void SupportChatScreen::_onLongPress(int64_t messageId) {
  auto it = std::find_if(_messages.begin(), _messages.end(),
                         [&](const SupportMessage& m) { return m.id == messageId; });
  // An id not in the current list is ignored.
  if (it == _messages.end()) return;
  // The message is passed by value, so the chosen action applies to the message as it was when
  // pressed, even if a poll replaces the list meanwhile.
  runLogged(_chooseAction(*it), "support message actions", "support");
}

QCoro::Task<void> SupportChatScreen::_chooseAction(SupportMessage message) {
  QPointer<SupportChatScreen> self(this);
  auto* sheet = new support_chat::MessageActionsSheet(supportMessageActions(message));
  // The host hands the choice over once the sheet has closed.
  std::optional<QString> action = co_await showBottomSheet<QString>(_ctx.overlays, sheet);
  // A dismissed sheet gives no action and nothing changes.
  if (!self || !action) co_return;
  _perform(*action, message);
}

void SupportChatScreen::_perform(const QString& action, const SupportMessage& message) {
  // Reply and edit exclude each other: choosing one clears the other.
  if (action == QLatin1String("reply")) {
    _replyTo = message;
    _editing.reset();
    _input->setFocus();
  } else if (action == QLatin1String("edit")) {
    _editing = message;
    _replyTo.reset();
    // Set through _setComposerText so loading the old body does not report typing.
    _setComposerText(QString::fromStdString(message.body));
    _input->moveCursor(QTextCursor::End);
    _input->setFocus();
  } else if (action == QLatin1String("copy")) {
    copyText(QString::fromStdString(message.body));
    _snack(QStringLiteral("Скопировано"));
  }
  renderContext();
  renderComposer();
}

void SupportChatScreen::_closeContext() {
  // Cancelling an edit drops the loaded body; cancelling a reply keeps the draft.
  if (_editing) _setComposerText({});
  _replyTo.reset();
  _editing.reset();
  renderContext();
  renderComposer();
}

void SupportChatScreen::_setComposerText(const QString& text) {
  // The textChanged handler checks this flag while setPlainText runs.
  _settingText = true;
  _input->setPlainText(text);
  _settingText = false;
}

void SupportChatScreen::_snack(const QString& text, bool error) {
  // Messages for a hidden screen are dropped, e.g. a send that fails after the user left.
  if (isVisible()) showMessage(this, text, error);
}

}  // namespace kivo
