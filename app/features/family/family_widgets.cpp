#include "app/features/family/family_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/spinner.h"
#include "app/core/account_name.h"
#include "app/core/widgets/tap_box.h"

namespace kivo {

namespace {

constexpr int kFamilyButtonHeight = 50;
constexpr int kAvatarSize = 36;

// One line cut with an ellipsis; text() stays the whole text.
class ElidedLabel final : public QLabel {
 public:
  ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width()));
  }
};

}  // namespace

// ---- FamilyButton

FamilyButton::FamilyButton(Look look, const QString& label, QWidget* parent)
    : QAbstractButton(parent), _look(look) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(theme::font(theme::kButtonLabelSmall));
  const QColor ring = look == Look::danger ? theme::error() : theme::accent();
  _spinner = new Spinner(20, look == Look::ghost ? theme::text() : ring, this);
  _spinner->hide();
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A copy: the action may replace the button's action while it runs.
    if (!isActive()) return;
    std::function<void()> action = _action;
    action();
  });
  refresh();
}

void FamilyButton::setLabel(const QString& label) {
  setText(label);
  update();
}

void FamilyButton::setLoading(bool loading) {
  _loading = loading;
  refresh();
}

void FamilyButton::setAction(std::function<void()> action) {
  _action = std::move(action);
  refresh();
}

bool FamilyButton::isActive() const { return isEnabled() && !_loading && _action != nullptr; }

QSize FamilyButton::sizeHint() const { return {200, kFamilyButtonHeight}; }

void FamilyButton::refresh() {
  _spinner->setVisible(_loading);
  setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void FamilyButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) refresh();
}

void FamilyButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}

void FamilyButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool active = isActive();
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kButtonRadius,
                      theme::kButtonRadius);
  QColor label;
  switch (_look) {
    case Look::danger:
      painter.fillPath(path, theme::withAlpha(theme::error(), isDown() ? 0.18 : 0.10));
      painter.setPen(QPen(theme::withAlpha(theme::error(), 0.55), 1));
      painter.drawPath(path);
      label = theme::error();
      break;
    case Look::white:
      painter.setOpacity(active ? 1.0 : 0.4);
      painter.fillPath(path, isDown() ? theme::text().darker(108) : theme::text());
      painter.setOpacity(1.0);
      label = active ? theme::accent() : theme::text();
      break;
    case Look::ghost:
      painter.setOpacity(active ? 1.0 : 0.5);
      painter.fillPath(path, isDown() ? theme::hairline().lighter(150) : theme::placeholderFill());
      painter.setPen(QPen(theme::hairline(), 1));
      painter.drawPath(path);
      label = theme::text();
      break;
  }
  if (hasFocus()) {
    painter.setPen(QPen(theme::withAlpha(theme::text(), 0.45), 1));
    painter.drawPath(path);
  }
  if (_loading) return;
  painter.setPen(label);
  painter.setFont(font());
  painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter, text());
}

// ---- DownloadRow

DownloadRow::DownloadRow(const QString& iconName, const QString& label, QWidget* parent)
    : QAbstractButton(parent) {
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

void DownloadRow::paintEvent(QPaintEvent*) { tap_box::paint(this, isDown()); }

// ---- MemberAvatar

MemberAvatar::MemberAvatar(bool slot, const QString& letter, QWidget* parent)
    : QWidget(parent), _slot(slot), _letter(letter) {
  setFixedSize(kAvatarSize, kAvatarSize);
}

void MemberAvatar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 10, 10);
  painter.fillPath(path, theme::brandGradient(QRectF(rect())));
  painter.setPen(theme::text());
  if (_slot) {
    painter.setFont(theme::iconFont(20));
    painter.drawText(rect(), Qt::AlignCenter, theme::iconGlyph(QStringLiteral("person")));
  } else {
    painter.setFont(theme::font(theme::kMemberLetter));
    painter.drawText(rect(), Qt::AlignCenter, _letter);
  }
}

// ---- MemberRow

MemberRowModel memberRowModel(const FamilyMember& member, int64_t myId) {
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
  if (!member.isSlot) {
    QString bare = model.shownName;
    bare.remove(u'@');
    model.avatarLetter = avatarLetter(bare);
  }
  model.isMe = member.userId == myId;
  model.canRemove = !member.isOwner;
  model.canOpenCredentials = member.isSlot && member.id.has_value();
  return model;
}

MemberRow::MemberRow(const FamilyMember& member, const MemberRowModel& model, const QString& key,
                     QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("memberRow_") + key);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(12);
  row->addWidget(new MemberAvatar(member.isSlot, model.avatarLetter, this));

  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  const QString shown = model.isMe ? model.shownName + QStringLiteral(" (вы)") : model.shownName;
  auto* name = new ElidedLabel(shown, this);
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

  if (member.isOwner) {
    row->addWidget(iconLabel(QStringLiteral("star"), 22, theme::warning(), this));
    return;
  }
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

void MemberRow::setRemoving(bool removing) {
  if (_removeSpinner == nullptr) return;  // the owner's own row
  _removeSpinner->setVisible(removing);
  if (_removeButton != nullptr) _removeButton->setVisible(!removing);
}

void MemberRow::setLoadingCredentials(bool loading) {
  if (_keyButton == nullptr) return;
  _keySpinner->setVisible(loading);
  _keyButton->setVisible(!loading);
}

}  // namespace kivo
