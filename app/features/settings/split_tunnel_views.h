#pragma once

// The private pieces of the split-tunnel page: route checks, the grouping of the service
// catalogue, and the small views the page is made of (mode option, search field, category
// section, service and route rows).

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/api/records.h"

class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kivo {

class AnimatedNumber;
class IconButton;
class ToggleSwitch;

namespace split_parts {

inline constexpr int kAnimationMs = 180;

// The manual-route text as it is stored (trimmed, lower-cased) when it is an IPv4 or IPv6
// address or CIDR, or a domain name of ASCII labels; none otherwise.
std::optional<std::string> acceptedRoute(const QString& typed);
// Whether a stored route is shown as a domain (neither an IPv4 nor an IPv6 address or CIDR).
bool isDomain(const std::string& route);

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

QLabel* cardTitle(const QString& text, QWidget* parent);
// A card's explaining line: muted, wrapped.
QLabel* mutedText(const QString& text, int pixelSize, QWidget* parent);
// Fades `widget` to `opacity` over the page's animation time (at once while animations are
// off or the widget is hidden); the effect is dropped again at full opacity, so nested effects
// never stack up. `done` runs when the fade reaches its end (not when a newer fade replaces it).
void fadeTo(QWidget* widget, double opacity, std::function<void()> done = {});

// A rounded box with a radio mark, a bold title and a subtitle; a click anywhere selects it.
class ModeOption final : public QAbstractButton {
  Q_OBJECT

 public:
  ModeOption(const QString& title, const QString& subtitle, QWidget* parent);
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _subtitle;
  bool _selected = false;
};

// A search icon, a one-line field ("Поиск сервиса") and a close mark shown only while the
// field holds text.
class SearchField final : public QWidget {
  Q_OBJECT

 public:
  explicit SearchField(QWidget* parent);
  QLineEdit* input() const { return _input; }
  void clear();

 signals:
  void queryChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLineEdit* _input;
  IconButton* _clear;
};

// A service's name and its switch; a click on the row flips the switch.
class ServiceRow final : public QWidget {
  Q_OBJECT

 public:
  ServiceRow(const RoutingService& service, bool selected,
             std::function<void(const std::string& id, bool selected)> onChanged, QWidget* parent);
  void setSelected(bool selected);
  ToggleSwitch* toggle() const { return _switch; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ToggleSwitch* _switch;
};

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

// A manual route: a globe or digits icon, the text (monospace for addresses) and a remove
// button "Удалить".
class RouteRow final : public QWidget {
  Q_OBJECT

 public:
  RouteRow(const std::string& route, std::function<void()> onRemove, QWidget* parent);
};

}  // namespace split_parts
}  // namespace kivo
