/*
 * Splits the service catalogue into categories for the current search text and derives the key the
 * page compares to decide whether a section must be rebuilt.
 */
#include "app/features/settings/service_group.h"

#include <algorithm>

#include "app/core/widgets/qs.h"

namespace kivo::split_parts {

std::vector<ServiceGroup> groupServices(const std::vector<RoutingService>& catalog,
                                        const QString& query) {
  const QString q = query.trimmed().toLower();
  std::vector<ServiceGroup> groups;
  for (const auto& service : catalog) {
    const QString category = service.category ? qs(*service.category) : QStringLiteral("Другое");
    // The linear search keeps the groups in first-appearance order; each service lands in its
    // group's all list whether or not it matches.
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const ServiceGroup& g) { return g.category == category; });
    if (group == groups.end()) {
      groups.push_back(ServiceGroup{category, {}, {}});
      group = groups.end() - 1;
    }
    group->all.push_back(service);
    // The category compared is the service's own, empty when absent, not the "Другое" label; an
    // empty query matches every service.
    const bool matches = q.isEmpty() || qs(service.name).toLower().contains(q) ||
                         qs(service.category.value_or("")).toLower().contains(q);
    if (matches) group->shown.push_back(service);
  }
  groups.erase(std::remove_if(groups.begin(), groups.end(),
                              [](const ServiceGroup& g) { return g.shown.empty(); }),
               groups.end());
  return groups;
}

std::string sectionKey(const ServiceGroup& group, bool expanded) {
  // Parts are joined by newlines; for example an open "Видео" showing ids a and b gives
  // "Видео\n+\na\nb".
  std::string key = group.category.toStdString() + (expanded ? "\n+" : "\n-");
  for (const auto& service : group.shown) key += "\n" + service.id;
  return key;
}

}  // namespace kivo::split_parts
