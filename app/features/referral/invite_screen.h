#pragma once

// The referral page, pushed from the subscription tab: the rewards, the invitation link and promo
// code to copy and share, an access by e-mail for a friend without the messenger, the invited
// friends with their state, and a new password for a friend's access.
//
// A refresh keeps the list on screen and swaps the content at the same scroll position. Passwords
// and the access text (which holds one) are copied as secrets; the desktop form of sharing puts the
// text on the clipboard.

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/widgets/gradient_scaffold.h"

namespace kivo {

class GradientButton;
class ViewWatcher;
struct Settings;

// The whole trimmed text is one address: something without "@" or blanks, "@", then such text
// with a dot inside.
bool isInviteEmail(const QString& trimmed);
// The text handed on when the link is shared; the promo code stands on the last line.
QString referralShareText(const ReferralOverview& overview);
// The access text of a created invite: where to download, the login and the password.
QString inviteAccessText(const InviteCredentials& credentials, const Settings& settings);

class InviteScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit InviteScreen(AppContext& ctx, QWidget* parent = nullptr);

  bool inviting() const { return _inviting; }

 private:
  void scheduleRender();
  void render();
  QWidget* content(const ReferralOverview& overview);
  void refresh();
  void setInviting(bool inviting);
  void shareLink(const ReferralOverview& overview);
  QCoro::Task<void> createInvite();
  QCoro::Task<void> resetInvite(InvitedFriend friendInfo);

  AppContext& _ctx;
  ViewWatcher* _watcher;
  QWidget* _face = nullptr;
  QPointer<GradientButton> _inviteButton;
  bool _inviting = false;
  bool _renderQueued = false;
};

}  // namespace kivo
