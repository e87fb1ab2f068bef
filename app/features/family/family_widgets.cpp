/*
 * Builds two pieces of the family pages: the download row and one row of the member list.
 * memberRowModel turns a FamilyMember and the signed-in user id into the row's shown name, avatar
 * letter and what the row may offer. MemberRow lays out its avatar, elided name, an optional slot
 * subtitle and its action buttons from that model. A row only emits removeRequested or
 * credentialsRequested; whoever owns it answers through setRemoving and setLoadingCredentials,
 * which swap a button for its spinner in place. DownloadRow is a clickable box drawn by tap_box,
 * with a copy button whose clicks go to copyRequested.
 */
#include "app/features/family/family_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/core/account/account_name.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/letter_avatar.h"
#include "app/core/widgets/spinner.h"
#include "app/core/widgets/tap_box.h"

namespace kivo {

namespace {

constexpr int kAvatarSize = 36;

}  // namespace

// ---- DownloadRow

DownloadRow::DownloadRow(const QString& iconName, const QString& label, QWidget* parent)
    : QAbstractButton(parent) {
  // The copy button is the one child not passed through tap_box::passive, and its clicks are wired
  // to copyRequested on their own, apart from the row's clicked.
  QHBoxLayout* row = tap_box::setUp(this, label);
  row->setContentsMargins(14, 8, 10, 8);
  row->setSpacing(10);
  row->addWidget(tap_box::passive(iconLabel(iconName, 22, theme::accentLight(), this)));
  QLabel* caption = tap_box::passive(plainLabel(label, theme::kBodyMedium, this));
  row->addWidget(caption, 1);
  auto* copy = new IconButton(QStringLiteral("content_copy"), 20, this);
  copy->setIconColor(theme::subtitle());
  copy->setToolTip(QStringLiteral("Скопировать ссылку"));
  connect(copy, &QAbstractButton::clicked, this, &DownloadRow::copyRequested);
  _copy = copy;
  row->addWidget(copy);
  row->addWidget(tap_box::passive(iconLabel(QStringLiteral("open_in_new"), 20, theme::subtitle(), this)));
  setMinimumHeight(48);
}

// isDown() is passed so tap_box can draw the box differently while the button is held.
void DownloadRow::paintEvent(QPaintEvent*) { tap_box::paint(this, isDown()); }

// ---- MemberRow

MemberRowModel memberRowModel(const FamilyMember& member, int64_t myId) {
  // The checks run in this order, so the first match wins: an owner always shows the owner label
  // even with a username, and a slot shows displayName() even if it has a username.
  MemberRowModel model;
  if (member.isOwner) {
    model.shownName = QStringLiteral("Владелец");
  } else if (member.isSlot) {
    model.shownName = QString::fromStdString(member.displayName());
  } else if (member.username) {
    model.shownName = QStringLiteral("@") + QString::fromStdString(*member.username);
  } else {
    model.shownName = QStringLiteral("Участник");
  }
  // The letter comes from the shown name with every '@' removed, so "@anna" is read as "anna"; an
  // owner or unnamed member takes it from the fixed label, and a slot leaves it empty.
  if (!member.isSlot) {
    QString bare = model.shownName;
    bare.remove(u'@');
    model.avatarLetter = avatarLetter(bare);
  }
  model.isMe = member.userId == myId;
  model.canRemove = !member.isOwner;
  // A slot without an entry id gets no key button, since there is nothing to ask credentials for.
  model.canOpenCredentials = member.isSlot && member.id.has_value();
  return model;
}

MemberRow::MemberRow(const FamilyMember& member, const MemberRowModel& model, const QString& key,
                     QWidget* parent)
    : QWidget(parent) {
  // The key also suffixes the button and spinner names below, so every child of one member shares
  // the same suffix, for example "memberRow_slot_12" and "memberRemove_slot_12".
  setObjectName(QStringLiteral("memberRow_") + key);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(12);
  // A login slot has no name of its own to take a letter from.
  auto* avatar = new LetterAvatar(kAvatarSize, 10, LetterAvatar::Fill::brand,
                                  theme::font(theme::kMemberLetter), theme::text(), this);
  if (member.isSlot) {
    avatar->setIcon(QStringLiteral("person"), 20);
  } else {
    avatar->setText(model.avatarLetter);
  }
  row->addWidget(avatar);

  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  // The " (вы)" suffix is added only to the label; the model keeps the bare name.
  const QString shown = model.isMe ? model.shownName + QStringLiteral(" (вы)") : model.shownName;
  auto* name = new ElidedLabel(this);
  name->setText(shown);
  name->setObjectName("memberRowName");
  name->setFont(theme::font(theme::kRowTitle));
  setTextColor(name, theme::text());
  column->addWidget(name);
  if (member.isSlot) {
    QLabel* subtitle = plainLabel(QStringLiteral("Вход по логину и паролю"), theme::kCaption, this);
    setTextColor(subtitle, theme::hint());
    column->addWidget(subtitle);
  }
  row->addLayout(column, 1);

  // The owner's row ends with a star and creates no spinner, which leaves _removeSpinner null for
  // setRemoving to test.
  if (member.isOwner) {
    row->addWidget(iconLabel(QStringLiteral("star"), 22, theme::warning(), this));
    return;
  }
  // The key button and its spinner sit side by side; the spinner starts hidden and
  // setLoadingCredentials swaps the two.
  if (model.canOpenCredentials) {
    auto* keyButton = new IconButton(QStringLiteral("key"), 22, this);
    keyButton->setObjectName(QStringLiteral("memberKey_") + key);
    keyButton->setToolTip(QStringLiteral("Логин и пароль"));
    keyButton->setIconColor(theme::accentLight());
    connect(keyButton, &QAbstractButton::clicked, this, &MemberRow::credentialsRequested);
    _keyButton = keyButton;
    _keySpinner = new Spinner(18, theme::accentLight(), this);
    _keySpinner->setObjectName(QStringLiteral("memberKeySpinner_") + key);
    _keySpinner->hide();
    row->addWidget(_keyButton);
    row->addWidget(_keySpinner);
  }
  // The remove spinner is made for every row past the owner's return, even when canRemove is false
  // and no remove button follows.
  _removeSpinner = new Spinner(18, theme::error(), this);
  _removeSpinner->setObjectName(QStringLiteral("memberRemoveSpinner_") + key);
  _removeSpinner->hide();
  row->addWidget(_removeSpinner);
  if (model.canRemove) {
    auto* remove = new IconButton(QStringLiteral("remove_circle_outline"), 22, this);
    remove->setObjectName(QStringLiteral("memberRemove_") + key);
    remove->setToolTip(QStringLiteral("Удалить"));
    remove->setIconColor(theme::error());
    connect(remove, &QAbstractButton::clicked, this, &MemberRow::removeRequested);
    _removeButton = remove;
    row->addWidget(remove);
  }
}

// The remove button may be null while the spinner exists, so only the spinner's visibility is
// certain to change.
void MemberRow::setRemoving(bool removing) {
  if (_removeSpinner == nullptr) return;  // the owner's own row
  _removeSpinner->setVisible(removing);
  if (_removeButton != nullptr) _removeButton->setVisible(!removing);
}

// The key spinner is created exactly when the key button is, so one null check covers both.
void MemberRow::setLoadingCredentials(bool loading) {
  if (_keyButton == nullptr) return;
  _keySpinner->setVisible(loading);
  _keyButton->setVisible(!loading);
}

}  // namespace kivo
