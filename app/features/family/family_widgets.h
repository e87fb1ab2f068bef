#pragma once

// The family pages' own pieces: the full-width action buttons (red, white, grey), the copyable
// field and download row of the credentials sheet, and one row of the member list.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/core/api/records.h"

class QLabel;

namespace kivo {

class Spinner;

// A full-width 50 px button drawn in one of the family pages' looks. It runs its action only
// when it has one, is enabled and is not loading; while loading a small ring replaces the label.
class FamilyButton final : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Look {
    danger,  // bold red label on a faint red fill inside a red border
    white,   // violet bold label on white; 40 % opaque with a white label while inactive
    ghost,   // grey fill; half transparent while inactive
  };

  FamilyButton(Look look, const QString& label, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setLoading(bool loading);
  bool isLoading() const { return _loading; }
  // No action (an empty function) makes the button inactive.
  void setAction(std::function<void()> action);
  // Active: enabled, with an action and not loading.
  bool isActive() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  Look _look;
  bool _loading = false;
  std::function<void()> _action;
  Spinner* _spinner = nullptr;
};

// A dark box that opens its link when tapped, with a copy button of its own and an open-outside
// mark. The copy button is `copyButton()` (objectName "<row name>Copy").
class DownloadRow final : public QAbstractButton {
  Q_OBJECT

 public:
  DownloadRow(const QString& iconName, const QString& label, QWidget* parent = nullptr);
  QAbstractButton* copyButton() const { return _copy; }

 signals:
  void copyRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* _copy = nullptr;
};

// What a member row shows, worked out from the member and the signed-in account.
struct MemberRowModel {
  QString shownName;     // without " (вы)"
  QString avatarLetter;  // empty for a slot (a person icon is shown)
  bool isMe = false;
  bool canRemove = false;
  bool canOpenCredentials = false;
};
MemberRowModel memberRowModel(const FamilyMember& member, int64_t myId);

// One row of the member list. Its buttons are named after `key` ("memberKey_<key>",
// "memberRemove_<key>"); the spinners stand in for them while busy.
class MemberRow final : public QWidget {
  Q_OBJECT

 public:
  MemberRow(const FamilyMember& member, const MemberRowModel& model, const QString& key,
            QWidget* parent = nullptr);

  void setRemoving(bool removing);
  void setLoadingCredentials(bool loading);

 signals:
  void removeRequested();
  void credentialsRequested();

 private:
  QAbstractButton* _keyButton = nullptr;
  Spinner* _keySpinner = nullptr;
  QAbstractButton* _removeButton = nullptr;
  Spinner* _removeSpinner = nullptr;
};

}  // namespace kivo
