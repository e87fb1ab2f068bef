#pragma once

// The split-tunnel page's view of the service catalogue: its categories for a search text.

#include <QString>

#include <string>
#include <vector>

#include "app/core/api/records.h"

namespace kivo::split_parts {

// One category of the catalogue as the page shows it for a search text.
struct ServiceGroup {
  QString category;                   // "Другое" for services without one
  std::vector<RoutingService> all;    // every service of the category, in catalogue order
  std::vector<RoutingService> shown;  // those that match the search
};
// The categories in the order of their first appearance, those without a shown service left
// out. `query` is used trimmed and lower-cased; names and categories are compared lower-cased
// over the whole of Unicode (the names are Cyrillic).
std::vector<ServiceGroup> groupServices(const std::vector<RoutingService>& catalog,
                                        const QString& query);

// The key of a section as shown: its category, whether it is open and its shown services; the
// page rebuilds the sections only when these change and updates them in place otherwise.
std::string sectionKey(const ServiceGroup& group, bool expanded);

}  // namespace kivo::split_parts
