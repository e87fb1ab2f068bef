#pragma once

// The main shell's top bar and bottom navigation.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/core/account/account_name.h"
#include "app/core/api/records.h"
#include "app/core/widgets/frosted.h"

class QLabel;

namespace kivo {

class Container;
class IconButton;
class ViewWatcher;

// The badge text of an unread count: none at 0 or below, "1".."9", then "9+".
std::optional<QString> badgeText(int64_t count);

class ShellTopBar final : public QWidget {
  Q_OBJECT

 public:
  ShellTopBar(Container& container, QWidget* parent = nullptr);
  void refresh();

  QString shownName() const;
  QString statusText() const;
  bool bellDotShown() const;

 signals:
  void settingsPressed();
  void newsPressed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ViewWatcher* _watcher;
  QLabel* _avatar;
  QLabel* _name;
  QLabel* _statusDot;
  QLabel* _status;
  IconButton* _bell;
  QWidget* _bellDot;
  IconButton* _settings;
  std::optional<Account> _account;
  std::optional<Subscription> _subscription;
  int64_t _newestNews = 0;
};

class ShellNavButton final : public QAbstractButton {
  Q_OBJECT

 public:
  // An `outlined` name equal to `filled` draws that glyph's edge (the icon font has no outlined
  // shield, book or bolt of its own).
  ShellNavButton(QString outlined, QString filled, QString label, QWidget* parent = nullptr);
  void setSelected(bool selected);
  void setBadge(int64_t count);
  QString badge() const { return _badge; }
  bool isSelected() const { return _selected; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _outlined, _filled;
  bool _selected = false;
  QString _badge;
};

// The floating navigation: four buttons on a frosted, rounded panel.
class ShellBottomNav final : public Frosted {
  Q_OBJECT

 public:
  explicit ShellBottomNav(QWidget* parent = nullptr);
  void setIndex(int index);
  void setUnread(int64_t count);
  ShellNavButton* button(int index) const { return _buttons[static_cast<size_t>(index)]; }

 signals:
  void tabPressed(int index);

 private:
  std::vector<ShellNavButton*> _buttons;
};

}  // namespace kivo
