#include "app/features/subscription/subscription_tab.h"

namespace kivo {

SubscriptionTab::SubscriptionTab(AppContext&, QWidget* parent)
    : AppTabView(QStringLiteral("Подписка"), QString(), parent) {
  setObjectName("SubscriptionTab");
}

}  // namespace kivo
