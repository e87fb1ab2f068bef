/*
 * Builds a tappable credential box. tap_box::setUp gives the button its row layout: a
 * hint-coloured caption sits above the value label, and a copy icon sits at the right. The value
 * label is the only state kept; setValue and value read and write its text. Painting is handed to
 * tap_box::paint with the button's pressed state.
 */
#include "app/core/widgets/cred_field.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/tap_box.h"

namespace kivo {

CredField::CredField(const QString& label, const QString& value, QWidget* parent)
    : QAbstractButton(parent) {
  QHBoxLayout* row = tap_box::setUp(this, label);
  row->setContentsMargins(14, 10, 12, 10);
  row->setSpacing(10);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  QLabel* caption = tap_box::passive(plainLabel(label, theme::kCaptionMedium, this));
  setTextColor(caption, theme::hint());
  column->addWidget(caption);
  _value = tap_box::passive(plainLabel(value, theme::kCredentialValue, this));
  _value->setObjectName("value");
  QFont mono = _value->font();
  // The first listed family that is present is used; the Monospace style hint steers the fallback
  // when none is.
  mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Consolas"),
                    QStringLiteral("monospace")});
  mono.setStyleHint(QFont::Monospace);
  _value->setFont(mono);
  _value->setWordWrap(true);
  column->addWidget(_value);
  row->addLayout(column, 1);
  row->addWidget(tap_box::passive(iconLabel(QStringLiteral("content_copy"), 20, theme::subtitle(), this)));
}

void CredField::setValue(const QString& value) { _value->setText(value); }

QString CredField::value() const { return _value->text(); }

void CredField::paintEvent(QPaintEvent*) { tap_box::paint(this, isDown()); }

}  // namespace kivo
