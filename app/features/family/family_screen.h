#pragma once

// The family subscription page, pushed from the subscription tab. It shows the join view (no
// family), the member view, or the owner view with the members, login slots and their credentials,
// chosen from familyProvider and accountProvider. Renewing closes the page and opens the plans
// through the opener its creator gives.
//
// The page keeps the last family answer itself, so a refetch keeps the shown view; the member and
// owner views are rebuilt from it on every change, the old content deleted later and the scroll
// position kept. A removed row keeps its spinner until an answer without it arrives, so it cannot
// be removed twice. The page copies its context, so the caller's may be a temporary.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/widgets/gradient_scaffold.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kivo {

class ApiService;
class AppTextField;
class GradientButton;
class ViewWatcher;

// The member a removal acts on: a login slot by its entry id, anyone else by the user id. The two
// number spaces are apart, so a slot and a user with the same number are different keys.
struct FamilyMemberKey {
  enum class Kind { slot, user };
  Kind kind = Kind::user;
  int64_t value = 0;

  static FamilyMemberKey of(const FamilyMember& member);
  // "slot_12" or "user_12", as used in the row's objectNames.
  QString name() const;
  auto operator<=>(const FamilyMemberKey&) const = default;
};

class FamilyScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  // Opens the plan picker on the page beneath, offering a change of `current` (none: every plan).
  using PlansOpener = std::function<QCoro::Task<void>(AppContext&, std::optional<Subscription>)>;

  FamilyScreen(AppContext& ctx, PlansOpener openPlans, QWidget* parent = nullptr);
  ~FamilyScreen() override;

  enum class View { loading, error, join, member, owner };
  View view() const { return _view; }

 private:
  // The page frame and the choice of view.
  void buildFrame();
  void render();
  void showDynamic(QWidget* content);
  QWidget* joinView();
  QWidget* memberView(const FamilyInfo& family);
  QWidget* ownerView(const FamilyInfo& family, int64_t myId);
  QWidget* errorView(const QString& text);

  // Actions of every view.
  void join();
  QCoro::Task<void> run(std::shared_ptr<ApiService> api, QCoro::Task<void> action,
                        QString successText);
  QCoro::Task<void> leave();
  QCoro::Task<void> deleteFamily();
  QCoro::Task<bool> confirm(QString title, QString text, QString confirmLabel);
  void message(const QString& text, bool error = false);

  // The owner's actions.
  QCoro::Task<void> addMember();
  QCoro::Task<std::optional<QString>> promptName();
  QCoro::Task<void> removeMember(FamilyMember member);
  QCoro::Task<void> openSlotCredentials(FamilyMember member);
  QCoro::Task<void> showCredentialsSheet(QString label, QString login,
                                         std::optional<int64_t> slotId,
                                         std::optional<QString> password);
  void renew();
  bool isRemoving(const FamilyMemberKey& key) const;

  AppContext _ctx;
  PlansOpener _openPlans;
  ViewWatcher* _watcher = nullptr;
  View _view = View::loading;

  // The last answers shown, kept through a refetch.
  std::optional<std::optional<FamilyInfo>> _family;
  QString _familyError;
  bool _familyFailed = false;

  bool _busy = false;
  bool _adding = false;
  std::set<FamilyMemberKey> _removing;
  // Removed members still listed until the family answer without them arrives.
  std::set<FamilyMemberKey> _removed;
  std::set<int64_t> _openingSlots;

  QStackedWidget* _stack = nullptr;
  QWidget* _loadingPage = nullptr;
  QScrollArea* _joinPage = nullptr;
  QScrollArea* _dynamicPage = nullptr;
  AppTextField* _codeInput = nullptr;
  GradientButton* _joinButton = nullptr;
};

}  // namespace kivo
