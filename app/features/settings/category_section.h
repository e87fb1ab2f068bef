#pragma once

// A category of the split-tunnel page's service catalogue.

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/features/settings/service_group.h"

namespace kivo::split_parts {

class ServiceRow;

// A category: the header (name, count or badge of selected services, chevron) and, while
// expanded, one row per shown service.
class CategorySection final : public QWidget {
  Q_OBJECT

 public:
  CategorySection(const ServiceGroup& group, const std::vector<std::string>& selectedIds,
                  bool expanded, std::function<void(const std::string&, bool)> onToggle,
                  QWidget* parent);
  // Header tap (the page decides whether the section opens).
  QAbstractButton* header() const;
  void setExpanded(bool expanded);
  bool isExpanded() const { return _expanded; }
  std::string key() const { return sectionKey(_group, _expanded); }
  // The category's selected services, those hidden by a search included.
  int selectedCount() const;
  // Puts the badge and the switches in line with the selection.
  void setSelection(const std::vector<std::string>& selectedIds);

 private:
  class Header;
  Header* _header;
  QWidget* _body;
  std::vector<ServiceRow*> _rows;
  ServiceGroup _group;
  bool _expanded;
};

}  // namespace kivo::split_parts
