/*
 * Holds the two-stage state of a code sheet and renders all base controls from it. A subclass
 * constructor calls addExplanation, adds its own fields, then calls addControls. render
 * dereferences the labels and the button those calls create, so it must only run after both. The
 * main button calls _request in the first stage and _confirm once the code is sent, and it ignores
 * presses while busy.
 */
#include "app/core/frame/code_sheet.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/text_link.h"
#include "app/core/widgets/gradient_button.h"

namespace kivo {
namespace {

// Room under the form; a desktop has no on-screen keyboard to rise above.
constexpr int kBottomPadding = 20;

}  // namespace

CodeSheet::CodeSheet(const QString& title, Texts texts, Names names, QWidget* parent)
    : BottomSheet(title, parent), _texts(std::move(texts)), _names(names) {
  QVBoxLayout* form = contentLayout();
  form->setSpacing(12);
  const QMargins margins = form->contentsMargins();
  // Only the bottom margin changes; the base sheet's other margins stay.
  form->setContentsMargins(margins.left(), margins.top(), margins.right(), kBottomPadding);
}

QLabel* CodeSheet::addExplanation() {
  _explanation = plainLabel(QString(), theme::kBody, this);
  _explanation->setObjectName(_names.explanation);
  contentLayout()->addWidget(_explanation);
  return _explanation;
}

void CodeSheet::addControls() {
  QVBoxLayout* form = contentLayout();

  _errorLabel = plainLabel(QString(), theme::kBodySmallMedium, this);
  _errorLabel->setObjectName(_names.error);
  setTextColor(_errorLabel, theme::formError());
  form->addWidget(_errorLabel);

  _main = new GradientButton(QString(), this);
  _main->setObjectName(_names.main);
  _main->setOnPressed([this] {
    // Ignoring presses while busy keeps a second request from starting before the first finishes.
    if (_busy) return;
    if (_codeSent) {
      _confirm();
    } else {
      _request();
    }
  });
  form->addWidget(_main);

  _changeLink = new TextLink(_texts.changeLink, this);
  _changeLink->setObjectName(_names.changeLink);
  connect(_changeLink, &QAbstractButton::clicked, this, [this] { changeStage(); });
  form->addWidget(_changeLink, 0, Qt::AlignHCenter);
}

void CodeSheet::render() {
  _explanation->setText(explanation());
  renderFields();
  _errorLabel->setVisible(_errorText.has_value());
  _errorLabel->setText(_errorText.value_or(QString()));
  // The first stage's label is fixed; only the confirm label comes from Texts.
  _main->setText(_codeSent ? _texts.confirm : QStringLiteral("Отправить код"));
  _main->setLoading(_busy);
  _changeLink->setVisible(_codeSent);
  // The link is disabled while busy, and changeStage itself also returns while busy.
  _changeLink->setEnabled(!_busy);
  // The sheet grows with its stage; its host places it anew on a layout request, measuring the
  // form with the fields just shown or hidden.
  contentLayout()->invalidate();
  // Posted rather than sent, so the host re-measures after the fields just shown or hidden have
  // taken effect.
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void CodeSheet::showError(std::optional<QString> text) {
  _errorText = std::move(text);
  render();
}

void CodeSheet::beginBusy() {
  _busy = true;
  _errorText.reset();
  render();
}

void CodeSheet::changeStage() {
  if (_busy) return;
  _codeSent = false;
  // Runs before render, so the subclass can reset its fields and the first stage is drawn with
  // them.
  onChangeStage();
  render();
}

}  // namespace kivo
