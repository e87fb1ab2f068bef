/*
 * Shows one catalogue service with its switch and makes the whole row a click target for that
 * switch. User toggles reach the page through onChanged with the service id, while setSelected
 * lets the page mirror outside changes without being called back.
 */
#include "app/features/settings/service_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/qs.h"
#include "app/core/widgets/toggle_switch.h"

namespace kivo::split_parts {

ServiceRow::ServiceRow(const RoutingService& service, bool selected,
                       std::function<void(const std::string&, bool)> onChanged, QWidget* parent)
    : QWidget(parent), _switch(new ToggleSwitch(this)) {
  setObjectName(QStringLiteral("service:") + qs(service.id));
  setMinimumHeight(kRowHeight);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 0, 0);
  auto* name = plainLabel(qs(service.name), theme::kBody, this);
  wrapInGivenWidth(name);
  setTextColor(name, theme::text());
  row->addWidget(name, 1);
  _switch->setObjectName(QStringLiteral("serviceSwitch:") + qs(service.id));
  _switch->setChecked(selected);
  row->addWidget(_switch);
  connect(_switch, &QAbstractButton::toggled, this,
          [id = service.id, onChanged = std::move(onChanged)](bool on) { onChanged(id, on); });
}

void ServiceRow::setSelected(bool selected) {
  // Signals are blocked so a state set by the page is not reported back to it as a user change.
  const QSignalBlocker quiet(_switch);
  _switch->setChecked(selected);
}

void ServiceRow::mousePressEvent(QMouseEvent* event) {
  // Accepting the left press makes the release come back to this row; presses of other buttons
  // pass on.
  event->setAccepted(event->button() == Qt::LeftButton);
}

void ServiceRow::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release still inside the row counts, so dragging off cancels; click() emits toggled and
  // through it onChanged.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    _switch->click();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

}  // namespace kivo::split_parts
