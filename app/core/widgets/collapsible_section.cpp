/*
 * Builds a section whose checkable header button holds the expanded state. The header's checked
 * flag decides whether the body is visible, and isExpanded and setExpanded only read and write
 * that flag. The header and body are stacked with no margins or spacing. Any toggle of the header,
 * whether by click, keyboard or setExpanded, shows or hides the body and re-emits the new state as
 * expandedChanged.
 */
#include "app/core/widgets/collapsible_section.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kivo {

namespace {

constexpr int kHeaderHeight = 48;

class SectionHeader final : public QAbstractButton {
 public:
  SectionHeader(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    FocusLook::follow(this);
    setFont(theme::font(theme::kRowTitle));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  // Wide enough for the title plus two icon widths and 8 px of slack; the height is always
  // kHeaderHeight.
  QSize sizeHint() const override {
    return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * theme::kIconSize + 8,
            kHeaderHeight};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The title gives up the icon width plus 8 px on the right, so a long title is elided before
    // it reaches the chevron.
    const QRect textArea = rect().adjusted(0, 0, -(theme::kIconSize + 8), 0);
    if (FocusLook::shown(this)) FocusLook::paint(painter, rect(), theme::kButtonRadius);
    painter.setPen(theme::text());
    painter.setFont(font());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textArea.width()));
    painter.setPen(theme::hint());
    painter.setFont(theme::iconFont(theme::kIconSize + 4));
    painter.drawText(QRect(width() - theme::kIconSize - 4, 0, theme::kIconSize + 4, height()),
                     Qt::AlignCenter,
                     theme::iconGlyph(isChecked() ? QStringLiteral("expand_less")
                                                  : QStringLiteral("expand_more")));
  }
};

}  // namespace

CollapsibleSection::CollapsibleSection(const QString& title, QWidget* body, bool expanded,
                                       QWidget* parent)
    : QWidget(parent), _header(new SectionHeader(title, this)), _body(body) {
  _header->setObjectName(QStringLiteral("sectionHeader"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_header);
  layout->addWidget(_body);
  // Set before the toggled connection exists, so building the section never emits expandedChanged.
  _header->setChecked(expanded);
  _body->setVisible(expanded);
  connect(_header, &QAbstractButton::toggled, this, [this](bool checked) {
    _body->setVisible(checked);
    emit expandedChanged(checked);
  });
}

bool CollapsibleSection::isExpanded() const { return _header->isChecked(); }

// Goes through the header so the body and expandedChanged follow; setting the state it already has
// fires no toggled signal and emits nothing.
void CollapsibleSection::setExpanded(bool expanded) { _header->setChecked(expanded); }

}  // namespace kivo
