/*
 * Bottom sheet that asks for the device, whether the app was restarted, and an optional comment,
 * then finishes with the collected ChecklistAnswers. Each chip question writes its answer into
 * _answers through its callback as soon as a chip is tapped. The comment is read from the field
 * only when the submit button is pressed, so the finished answers carry the text as it stands at
 * that moment. A question left untouched keeps whatever value ChecklistAnswers starts with.
 */
#include "app/features/support/checklist_sheet.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/flow_layout.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/labels.h"
#include "app/features/support/select_chip.h"

namespace kivo {

namespace {

// A question with one chip per option; the chosen one stays chosen when tapped again.
QWidget* question(const QString& name, const QString& text, const QStringList& options,
                  std::function<void(const QString&)> onSelect, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(plainLabel(text, theme::kRowTitle, box));
  auto* row = new QWidget(box);
  auto* flow = new FlowLayout(row);
  // Shared by every chip's click handler so each handler can uncheck its siblings; the vector
  // lives as long as any of those handlers does.
  auto chips = std::make_shared<std::vector<SelectChip*>>();
  for (const QString& option : options) {
    auto* chip = new SelectChip(option, row);
    // For example "device_iPhone", which gives each chip a distinct object name.
    chip->setObjectName(name + '_' + option);
    chips->push_back(chip);
    QObject::connect(chip, &QAbstractButton::clicked, box, [chips, chip, option, onSelect] {
      // Only the tapped chip ends up checked, so tapping the chosen one again leaves it chosen and
      // calls onSelect once more with the same option.
      for (SelectChip* c : *chips) c->setChecked(c == chip);
      onSelect(option);
    });
    flow->addWidget(chip);
  }
  column->addWidget(row);
  return box;
}

}  // namespace

ChecklistSheet::ChecklistSheet() {
  setObjectName("checklistSheet");
  setLook({.radius = 24, .handle = {40, 4}, .belowHandle = 18, .side = 20, .bottom = 16,
           .fullHeight = true});
  QVBoxLayout* c = contentLayout();
  c->setSpacing(14);
  c->addWidget(plainLabel(QStringLiteral("Перед отправкой"), theme::kSheetTitle, this));
  auto* lead = plainLabel(QStringLiteral("Пара уточнений — так поддержка ответит быстрее."),
                          theme::kBody, this);
  setTextColor(lead, theme::subtitle());
  c->addWidget(lead);
  c->addWidget(question(
      QStringLiteral("device"), QStringLiteral("Ваше устройство"),
      {QStringLiteral("iPhone"), QStringLiteral("Android"), QStringLiteral("Другое")},
      [this](const QString& o) { _answers.device = o; }, this));
  c->addWidget(question(
      QStringLiteral("restarted"), QStringLiteral("Перезапускали приложение?"),
      {QStringLiteral("Да"), QStringLiteral("Нет")},
      [this](const QString& o) { _answers.restarted = o == QStringLiteral("Да"); }, this));
  c->addWidget(
      plainLabel(QStringLiteral("Что происходит? (необязательно)"), theme::kRowTitle, this));
  auto* field = new GlassCard(this, 0);
  _comment = new QPlainTextEdit(field);
  _comment->setObjectName("comment");
  _comment->setFrameShape(QFrame::NoFrame);
  _comment->setTabChangesFocus(true);
  _comment->setPlaceholderText(QStringLiteral("Например: подключаюсь, но сайты не открываются"));
  _comment->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                              .arg(theme::text().name()));
  _comment->document()->setDocumentMargin(10);
  // The field grows from two to four text lines and scrolls beyond that; each bound adds 24 pixels
  // on top of the line heights.
  const int line = _comment->fontMetrics().lineSpacing();
  _comment->setMinimumHeight(2 * line + 24);
  _comment->setMaximumHeight(4 * line + 24);
  field->contentLayout()->addWidget(_comment);
  c->addWidget(field);
  auto* submit = new GradientButton(QStringLiteral("Отправить в поддержку"), this);
  submit->setObjectName("submitChecklist");
  submit->setIconName(QStringLiteral("send"));
  // The comment is taken here rather than on each edit; finish then hands back the whole record.
  submit->setOnPressed([this] {
    _answers.comment = _comment->toPlainText();
    finish(_answers);
  });
  c->addWidget(submit);
  auto* note = plainLabel(QStringLiteral("Эти данные подставятся в сообщение автоматически"),
                          theme::kCaption, this);
  note->setAlignment(Qt::AlignCenter);
  setTextColor(note, theme::hint());
  c->addWidget(note);
}

}  // namespace kivo
