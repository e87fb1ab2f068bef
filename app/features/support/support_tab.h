#pragma once

// The support tab of the main shell: the help card (chat, troubleshooter, messenger) or, while
// support has replies the user has not read, the new-replies card; then the frequent questions. It
// follows supportUnreadProvider, which the shell refreshes every 25 s and which is refreshed again
// whenever the chat page closes.
//
// A count held through a refresh stays, so the reply card does not blink while the count is fetched
// again; none or a failure counts as 0. The top card is swapped only when the shown count changes.

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

#include "app/core/frame/app_context.h"
#include "app/core/widgets/app_tab_view.h"

namespace kivo {

class ViewWatcher;

// "Вам пришёл 1 новый ответ", "Вам пришло 3 новых ответа", "Вам пришло 5 новых ответов"
// (n >= 1).
QString supportReplyLine(int64_t count);

class SupportTab final : public AppTabView {
  Q_OBJECT

 public:
  explicit SupportTab(AppContext& ctx, QWidget* parent = nullptr);

  // The count the top card follows: the provider's value, 0 while it has none.
  int64_t unread() const;

 private:
  void renderTop();
  QWidget* helpCard();
  QWidget* replyCard(int64_t count);
  QCoro::Task<void> _openChat();
  QCoro::Task<void> _openHelper();
  void _openTelegram();

  AppContext _ctx;  // a copy: the references it holds outlive the screen
  ViewWatcher* _watcher;
  QWidget* _top = nullptr;
  std::optional<int64_t> _shownCount;  // none: the help card
  bool _rendered = false;
};

}  // namespace kivo
