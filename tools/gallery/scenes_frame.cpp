// Scenes of the screen frame itself: the standard overlays, the message bar and the async
// view's faces, over a plain page.

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/state/time_source.h"
#include "app/core/frame/async_view.h"
#include "app/core/frame/dialogs.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "tools/gallery/gallery.h"

namespace {

using kivo::gallery::Scene;

// Builds a word-wrapped label in a fixed light colour at the given pixel size and weight.
// Plain-text format keeps any markup in `value` from being rendered. The weight is cast straight
// to QFont::Weight, so callers pass values on that scale, such as 400 or 800.
QLabel* text(const QString& value, int pixelSize, int weight, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(font);
  label->setStyleSheet("color: rgba(244,244,247,255);");
  return label;
}

// A page with a title and a few lines, so the overlays have something to cover.
QWidget* page(const QString& title, QWidget* extra = nullptr) {
  auto* widget = new QWidget;
  auto* layout = new QVBoxLayout(widget);
  // The 48-pixel top margin leaves more room above the title than the 16 pixels on the other
  // sides.
  layout->setContentsMargins(16, 48, 16, 16);
  layout->setSpacing(12);
  layout->addWidget(text(title, 26, 800, widget));
  layout->addWidget(text("Защищённое соединение для всех ваших устройств.", 14, 400, widget));
  // `extra` sits between the text and the stretch, so it appears right under the lines rather than
  // at the bottom.
  if (extra != nullptr) layout->addWidget(extra);
  // The stretch takes up the spare height, which keeps all content pressed to the top of the page.
  layout->addStretch(1);
  return widget;
}

// Shows a two-button dialog, with a dismiss button and a destructive one, over the profile page
// and leaves it open with nothing pressed.
void decisionDialog(Scene& scene) {
  auto& frame = scene.frame();
  frame.navigator().setRoot(page("Профиль"));
  kivo::DialogSpec spec;
  spec.title = "Выйти из аккаунта?";
  spec.text = "VPN отключится, а на этом устройстве нужно будет войти заново.";
  // Each button is a key, a label and a role. In busyDialog, the key "remove" is the name later
  // passed to frame.pressButton.
  spec.buttons = {{"cancel", "Отмена", kivo::DialogButtonRole::dismiss},
                  {"logout", "Выйти", kivo::DialogButtonRole::destructive}};
  spec.objectName = "logoutDialog";
  kivo::showDecisionDialog(frame.overlays(), spec);
}

// The confirming button pressed, its work still running.
void busyDialog(Scene& scene) {
  auto& frame = scene.frame();
  frame.navigator().setRoot(page("Устройства"));
  kivo::DialogSpec spec;
  spec.title = "Отключить устройство?";
  spec.text = "Ноутбук выйдет из аккаунта.";
  spec.buttons = {{"cancel", "Отмена", kivo::DialogButtonRole::dismiss},
                  {"remove", "Отключить", kivo::DialogButtonRole::confirm}};
  // The confirm handler sleeps five minutes on the TimeSource clock before returning true, so
  // after the press the dialog stays in its running state for the whole capture.
  spec.onConfirm = [](QString) -> QCoro::Task<bool> {
    co_await kivo::TimeSource::current().sleepFor(std::chrono::minutes(5));
    co_return true;
  };
  kivo::showDecisionDialog(frame.overlays(), spec);
  // Settling first lets the dialog finish appearing before its confirm button is pressed.
  scene.settle();
  frame.pressButton("remove");
}

void progressDialog(Scene& scene) {
  auto& frame = scene.frame();
  frame.navigator().setRoot(page("Обновление"));
  // The dialog returned by open goes through scene.keep, and the pointer keep returns is used to
  // set the bar to 0.4.
  auto* progress = scene.keep(
      kivo::ProgressDialog::open(frame.overlays(), "Загрузка обновления", "Версия 1.2.9"));
  progress->setFraction(0.4);
}

void bottomSheet(Scene& scene) {
  auto& frame = scene.frame();
  frame.navigator().setRoot(page("Серверы"));
  // The sheet is created without a parent. Each row is parented to the sheet, and the sheet is
  // then handed to the overlay host.
  auto* sheet = new kivo::BottomSheet("Выберите страну");
  for (const char* name : {"Нидерланды", "Германия", "Финляндия", "Казахстан"}) {
    auto* row = new QPushButton(QString::fromUtf8(name), sheet);
    // Each row's object name is its own label, so a step can find a row by that text.
    row->setObjectName(QString::fromUtf8(name));
    row->setStyleSheet(
        "QPushButton { text-align: left; padding: 14px 16px; color: rgba(244,244,247,255);"
        " background: rgba(30,30,42,255); border: none; border-radius: 14px; font-size: 15px; }");
    sheet->contentLayout()->addWidget(row);
  }
  frame.overlays().show(sheet, kivo::OverlayPlacement::bottomSheet);
}

void messageBar(Scene& scene) {
  auto& frame = scene.frame();
  frame.navigator().setRoot(page("Настройки"));
  // This is the plain face of the message bar; messageBarError shows the same bar with the extra
  // flag set.
  frame.navigator().messages().showText("Настройки сохранены");
}

void messageBarError(Scene& scene) {
  auto& frame = scene.frame();
  frame.navigator().setRoot(page("Настройки"));
  // The second argument `true` selects the error face, compared with the one-argument call in
  // messageBar.
  frame.navigator().messages().showText("Сервер недоступен. Проверьте интернет и попробуйте снова.",
                                        true);
}

void errorCard(Scene& scene) {
  auto& frame = scene.frame();
  // The error card's callback does nothing. The card is passed as the page's extra widget, so it
  // sits directly under the text.
  frame.navigator().setRoot(page(
      "Новости",
      kivo::makeErrorCard("Сервер недоступен. Проверьте интернет и попробуйте снова.", [] {})));
}

void skeleton(Scene& scene) {
  auto& frame = scene.frame();
  // The skeleton look of the loading placeholder is placed under the page text.
  frame.navigator().setRoot(
      page("Подписка", kivo::makeLoadingPlaceholder(kivo::LoadingLook::skeleton)));
}

}  // namespace

// Each macro registers a scene function under the name the gallery selects it by.
KIVO_GALLERY_SCENE("frame_decision_dialog", decisionDialog);
KIVO_GALLERY_SCENE("frame_decision_dialog_busy", busyDialog);
KIVO_GALLERY_SCENE("frame_progress_dialog", progressDialog);
KIVO_GALLERY_SCENE("frame_bottom_sheet", bottomSheet);
KIVO_GALLERY_SCENE("frame_message_bar", messageBar);
KIVO_GALLERY_SCENE("frame_message_bar_error", messageBarError);
KIVO_GALLERY_SCENE("frame_error_card", errorCard);
KIVO_GALLERY_SCENE("frame_skeleton", skeleton);
