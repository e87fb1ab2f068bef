/*
 * Bottom sheet that lists message actions as one button row each; clicking a row finishes the
 * sheet with that action's key. Rows are focusable buttons with hover and pressed highlights and a
 * focus ring. Enter or Return clicks the focused row, and the sheet turns the Up and Down keys
 * into focus moves between rows.
 */
#include "app/features/support/message_actions_sheet.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/labels.h"

namespace kivo::support_chat {

namespace {

constexpr int kRowRadius = 12;

// One action: its icon in the light accent and its text, the whole row tappable.
class ActionRow final : public QAbstractButton {
 public:
  ActionRow(const SupportMessageAction& action, QWidget* parent) : QAbstractButton(parent) {
    // The action key doubles as the row's object name.
    setObjectName(action.key);
    setText(action.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    FocusLook::follow(this);
    setFixedHeight(MessageActionsSheet::kRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(14);
    QLabel* icon = iconLabel(action.icon, 22, theme::accentLight(), this);
    QLabel* label = plainLabel(action.label, theme::kBodyMedium, this, false);
    setTextColor(label, theme::text());
    // Clicks on the icon or the text fall through to the row, so the whole row presses.
    for (QLabel* part : {icon, label}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    row->addWidget(label, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Highlighted only while hovered or held; WA_Hover makes the row repaint as the pointer enters
    // and leaves.
    if (isDown() || underMouse()) {
      QPainterPath path;
      path.addRoundedRect(box, kRowRadius, kRowRadius);
      painter.fillPath(path, theme::highlight());
    }
    if (FocusLook::shown(this)) FocusLook::paint(painter, box, kRowRadius);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
      click();
      return;
    }
    QAbstractButton::keyPressEvent(event);
  }
};

}  // namespace

MessageActionsSheet::MessageActionsSheet(const std::vector<SupportMessageAction>& actions,
                                         QWidget* parent)
    : BottomSheet(QString(), parent) {
  setObjectName("messageActions");
  setLook(
      {.radius = 24, .handle = {40, 4}, .belowHandle = 10, .top = 10, .side = 10, .bottom = 14});
  QVBoxLayout* rows = contentLayout();
  rows->setSpacing(2);
  for (const SupportMessageAction& action : actions) {
    auto* row = new ActionRow(action, this);
    // The key is captured by value, so the handler does not depend on the actions vector after
    // construction.
    connect(row, &QAbstractButton::clicked, this, [this, key = action.key] { finish(key); });
    rows->addWidget(row);
  }
}

void MessageActionsSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
    // Down moves focus forward and Up moves it backward through the focus chain.
    focusNextPrevChild(event->key() == Qt::Key_Down);
    event->accept();
    return;
  }
  BottomSheet::keyPressEvent(event);
}

}  // namespace kivo::support_chat
