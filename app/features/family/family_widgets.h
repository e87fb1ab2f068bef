#pragma once

// The family pages' own pieces: the download row of the credentials sheet and one row of the
// member list.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/core/api/records.h"

class QLabel;

namespace kivo {

class Spinner;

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
