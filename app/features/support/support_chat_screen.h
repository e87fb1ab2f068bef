#pragma once

// The in-app conversation with support. It polls the messages every 4 s and the operator's
// typing every 3 s (each poll skips a tick while its previous request runs, and an answer
// issued before a send completed is dropped), reports the user's typing at most every 3 s, and
// sends, replies to, edits and copies messages and sends pictures. Every successful load marks
// the unread count stale.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/features/support/chat_list.h"
#include "app/features/support/circle_button.h"
#include "app/features/support/composer_edit.h"

class QLabel;
class QStackedWidget;

namespace kivo {

class ElidedLabel;
class PeriodicTimer;

namespace support_chat {
class ChatList;
class CircleButton;
class ComposerEdit;
}  // namespace support_chat

// One action on a message, a row of its actions sheet.
struct SupportMessageAction {
  QString key;  // "reply", "edit", "copy"; also the row's objectName
  QString label;
  QString icon;
};
// "Ответить" always; "Изменить" for an own message with text; "Копировать" for any with text.
std::vector<SupportMessageAction> supportMessageActions(const SupportMessage& message);

class SupportChatScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPollInterval{4000};
  static constexpr std::chrono::milliseconds kTypingInterval{3000};
  static constexpr std::chrono::milliseconds kTypingReportInterval{3000};
  static constexpr int kNearBottomPx = 120;

  explicit SupportChatScreen(AppContext& ctx, QWidget* parent = nullptr);
  ~SupportChatScreen() override;

  const std::vector<SupportMessage>& messages() const { return _messages; }
  bool isSending() const { return _sending; }
  bool operatorTyping() const { return _operatorTyping; }
  // A message poll or a typing check is waiting for its answer.
  bool isPolling() const { return _pollBusy || _typingBusy; }
  std::optional<int64_t> replyToId() const;
  std::optional<int64_t> editingId() const;
  support_chat::ChatList* list() const { return _list; }

  // The actions of a message, on a sheet from the bottom (a long press, a right-click or the
  // menu key on its bubble).
  void _onLongPress(int64_t messageId);

 protected:
  // Keeps the typing line under the title.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // `poll`: counts as the poll under way, so the next tick is skipped until it ends.
  QCoro::Task<void> _load(bool initial = false, bool poll = true);
  QCoro::Task<void> _checkTyping();
  QCoro::Task<void> _send();
  QCoro::Task<void> _attachImage();
  QCoro::Task<void> _reloadAfterSend(SupportMessage stored);
  QCoro::Task<void> _chooseAction(SupportMessage message);
  void _onUserType();
  void _scrollToBottom();
  void _perform(const QString& action, const SupportMessage& message);
  void _closeContext();
  void _snack(const QString& text, bool error = false);
  void _setComposerText(const QString& text);
  void render();
  void renderContext();
  void renderComposer();
  void buildUi();

  AppContext _ctx;  // a copy: the references it holds outlive the screen
  std::vector<SupportMessage> _messages;
  bool _loading = true;
  bool _sending = false;
  std::optional<QString> _loadError;
  std::optional<SupportMessage> _replyTo;
  std::optional<SupportMessage> _editing;
  bool _operatorTyping = false;
  std::optional<QDateTime> _lastTypingPing;
  std::unique_ptr<PeriodicTimer> _pollTimer;
  std::unique_ptr<PeriodicTimer> _typingTimer;
  // Loads are tagged in the order they are issued; an answer older than the last one shown, or
  // issued before the latest completed send, is dropped.
  uint64_t _issued = 0;
  uint64_t _shown = 0;
  uint64_t _staleUpTo = 0;
  bool _pollBusy = false;
  bool _typingBusy = false;
  bool _settingText = false;

  QLabel* _typingLine = nullptr;
  int _typingTop = 0;  // in the top bar
  QStackedWidget* _pages = nullptr;
  QLabel* _error = nullptr;
  support_chat::ChatList* _list = nullptr;
  QWidget* _context = nullptr;
  QLabel* _contextIcon = nullptr;
  QLabel* _contextCaption = nullptr;
  ElidedLabel* _contextText = nullptr;
  support_chat::ComposerEdit* _input = nullptr;
  support_chat::CircleButton* _attach = nullptr;
  support_chat::CircleButton* _sendButton = nullptr;
};

}  // namespace kivo
