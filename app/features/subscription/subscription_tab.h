#pragma once

// The subscription tab of the main shell: the plan card (current plan, choose a plan, or the load
// failure), the invite entry and the family card, all derived from the subscription, family,
// account, tariff and referral records. It makes no backend call of its own.
//
// Every change queues one rebuild (a change may arrive inside a click on a card being replaced);
// the last value of each record is kept through a refresh, and a failed family, account, tariff or
// referral read counts as absent.

#include <QPointer>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/widgets/app_tab_view.h"

namespace kivo {

class ViewWatcher;

// The plan's title and period ("Месяц", "Год" or none) as the card shows them.
std::pair<QString, std::optional<QString>> planSummary(const Subscription& sub, bool familyMember,
                                                       const std::vector<Tariff>& tariffs);

class SubscriptionTab final : public AppTabView {
  Q_OBJECT

 public:
  explicit SubscriptionTab(AppContext& ctx, QWidget* parent = nullptr);

 private:
  void scheduleRender();
  void render();
  QWidget* planCard(bool familyMember);
  QWidget* inviteEntry();
  QWidget* familyCard(bool familyPlan, bool isOwner, bool familyMember);
  void openPlans(std::optional<Subscription> current);
  void openInvites();
  void openFamily();

  AppContext& _ctx;
  ViewWatcher* _watcher;
  bool _renderQueued = false;
  // The last values seen, so a refresh shows the previous value until the new one arrives.
  std::optional<Subscription> _sub;
  std::optional<std::optional<FamilyInfo>> _family;
  std::optional<Account> _account;
  std::vector<Tariff> _tariffs;
  std::optional<ReferralOverview> _referral;
};

}  // namespace kivo
