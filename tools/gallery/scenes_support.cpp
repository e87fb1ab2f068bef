// Scenes of the support area: the chat with every kind of bubble, a message's actions, the reply
// and edit bars, the typing operator, the empty and failed chat, the picture viewer, the
// troubleshooter's steps and checklist sheet, both cards of the support tab, and the diagnostics
// report with its sending.

#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

#include <memory>

#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/state/provider_container.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/features/support/bubble.h"
#include "app/features/support/chat_image.h"
#include "app/features/support/diagnostics_report_screen.h"
#include "app/features/support/image_viewer.h"
#include "app/features/support/support_chat_screen.h"
#include "app/features/support/support_tab.h"
#include "app/features/support/support_troubleshooter_screen.h"
#include "tests/support/screen/signed_in_frame.h"
#include "tools/gallery/gallery.h"
#include "tools/gallery/show_screen.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using support_chat::Bubble;
using support_chat::ChatImage;

// The backend, owned by the scene, and the frame built from its profile; both live until the scene
// ends.
struct Signed {
  test::SignedInBackend* backend;
  test::ScreenFrame* frame;
};

// The operator delay goes to the backend; the three-second default lets scenes settle before any
// reply arrives.
Signed signedIn(gallery::Scene& scene, const std::string& login,
                std::chrono::milliseconds operatorDelay = 3s) {
  auto* backend = scene.keep(std::make_unique<test::SignedInBackend>(operatorDelay));
  backend->signIn(login);
  test::ScreenFrame& frame = scene.frame(backend->profile->overrides());
  // The backend dates its sample conversation by the wall clock.
  const qint64 behind = frame.time().now().msecsTo(QDateTime::currentDateTime());
  if (behind > 0) scene.advance(std::chrono::milliseconds(behind));
  // An empty root, so pushed screens have a page beneath them.
  frame.navigator().setRoot(new QWidget);
  return {backend, &frame};
}

// Only visible pictures count; hidden ones and a chat without pictures never hold the wait.
bool picturesSettled(const test::ScreenFrame& frame) {
  for (ChatImage* image : frame.window().findChildren<ChatImage*>()) {
    if (image->isVisible() && image->state() == ChatImage::State::loading) return false;
  }
  return true;
}

// Pushes the chat without waiting; callers wait for what they need.
SupportChatScreen* pushChat(test::ScreenFrame& frame) {
  AppContext ctx = frame.context();
  auto* chat = new SupportChatScreen(ctx);
  frame.navigator().push(chat);
  return chat;
}

// False both when no widget has the name and when it is hidden.
bool shown(const test::ScreenFrame& frame, const char* name) {
  QWidget* widget = frame.find(QString::fromLatin1(name));
  return widget && widget->isVisible();
}

// Opens a message's actions sheet.
void openActions(test::ScreenFrame& frame, SupportChatScreen* chat, int64_t id) {
  // Calls the handler a long press calls, then flushes so the actions sheet is laid out.
  chat->_onLongPress(id);
  frame.flush();
}

// Runs one action of a message, as a tap on its row does.
void choose(test::ScreenFrame& frame, SupportChatScreen* chat, int64_t id, const char* action) {
  openActions(frame, chat, id);
  // If the sheet has no button with that name, all overlays are closed, so no sheet is left open.
  if (!frame.pressButton(QString::fromLatin1(action))) frame.overlays().closeAll();
  frame.flush();
}

// Waits for the first messages, then for their visible pictures to load, then 100 ms more.
SupportChatScreen* openChat(gallery::Scene& scene, test::ScreenFrame& frame) {
  SupportChatScreen* chat = pushChat(frame);
  scene.waitUntil([&] { return !chat->messages().empty(); });
  scene.waitUntil([&] { return picturesSettled(frame); });
  scene.settle(100ms);
  return chat;
}

KIVO_GALLERY_SCENE("support_chat", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  openChat(scene, *frame);
});

KIVO_GALLERY_SCENE("support_chat_top", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  SupportChatScreen* chat = openChat(scene, *frame);
  chat->list()->verticalScrollBar()->setValue(0);
  scene.settle();
});

// Sends a picture (a photo larger than the upload width) and starts a reply to it.
KIVO_GALLERY_SCENE("support_chat_reply_to_picture", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* backend = signed_.backend;
  auto* frame = signed_.frame;
  SupportChatScreen* chat = openChat(scene, *frame);
  // A 2400×1600 sky gradient saved as a JPEG at quality 90 in the profile's folder; the file
  // picker returns this path on the next "attach" press.
  QImage photo(2400, 1600, QImage::Format_RGB32);
  QPainter painter(&photo);
  QLinearGradient sky(0, 0, 0, 1600);
  sky.setColorAt(0, QColor(0x30, 0x60, 0xC0));
  sky.setColorAt(1, QColor(0xF0, 0xA0, 0x60));
  painter.fillRect(photo.rect(), sky);
  painter.end();
  const QString path = backend->profile->dir.filePath(QStringLiteral("sunset.jpg"));
  photo.save(path, "jpeg", 90);
  frame->engine().filePicker->nextImage = path.toStdString();
  frame->pressButton("attach");
  // Waits for the upload to finish and for its picture to load, so the message list includes the
  // new picture.
  scene.waitUntil([&] { return !chat->isSending(); });
  scene.waitUntil([&] { return picturesSettled(*frame); });
  for (const SupportMessage& m : chat->messages()) {
    // Own messages that carry a picture and no text; a reply is started on each one found, so the
    // last match ends up in the reply bar.
    if (m.fromUser() && m.attachmentUrl && m.body.empty()) {
      choose(*frame, chat, m.id, "reply");
    }
  }
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("support_chat_editing", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  SupportChatScreen* chat = openChat(scene, *frame);
  // The first own text message is edited; break stops at that one.
  for (const SupportMessage& m : chat->messages()) {
    if (m.fromUser() && !m.body.empty()) {
      choose(*frame, chat, m.id, "edit");
      break;
    }
  }
  scene.settle();
});

// The actions of an own text message on their sheet: reply, edit and copy.
KIVO_GALLERY_SCENE("support_chat_actions", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  SupportChatScreen* chat = openChat(scene, *frame);
  // Walks from the newest message back to the latest own text message without a picture, scrolls
  // its bubble to 120 pixels from the top, then opens its actions.
  for (auto it = chat->messages().rbegin(); it != chat->messages().rend(); ++it) {
    if (it->fromUser() && !it->body.empty() && !it->attachmentUrl) {
      frame->scrollToTop(QStringLiteral("bubble_%1").arg(it->id), 120);
      openActions(*frame, chat, it->id);
      break;
    }
  }
  scene.settle(200ms);
});

// The keyboard route to a message's actions: the last message holds the focus.
KIVO_GALLERY_SCENE("support_chat_bubble_focused", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  SupportChatScreen* chat = openChat(scene, *frame);
  // The break is outside the if, so only the newest message is tried; if its bubble is not in the
  // list, nothing gets focus.
  for (auto it = chat->messages().rbegin(); it != chat->messages().rend(); ++it) {
    if (QWidget* bubble = chat->list()->bubble(it->id)) bubble->setFocus(Qt::TabFocusReason);
    break;
  }
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("support_chat_operator_typing", [](gallery::Scene& scene) {
  // With a 60 s operator delay, no answer arrives within the scene; moving the clock by one typing
  // interval lets the typing indicator come on.
  Signed signed_ = signedIn(scene, "active", 60s);
  auto* frame = signed_.frame;
  SupportChatScreen* chat = openChat(scene, *frame);
  auto* input = frame->find<QPlainTextEdit>("composerInput");
  input->setPlainText(QStringLiteral("Не открывается сайт банка,\nостальное работает"));
  frame->pressButton("send");
  scene.waitUntil([&] { return !chat->isSending(); });
  scene.advance(SupportChatScreen::kTypingInterval);
  scene.waitUntil([&] { return chat->operatorTyping(); });
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("support_chat_empty", [](gallery::Scene& scene) {
  // A trial account, for which the scene waits for the empty-chat widget.
  Signed signed_ = signedIn(scene, "trial");
  auto* frame = signed_.frame;
  pushChat(*frame);
  scene.waitUntil([&] { return shown(*frame, "chatEmpty"); });
});

KIVO_GALLERY_SCENE("support_chat_failed", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* backend = signed_.backend;
  auto* frame = signed_.frame;
  // The fault is set before the chat opens, so its first message load fails with a 500.
  backend->backend->setFault("/api/support/messages",
                             devbackend::Fault::error(500, "Не удалось загрузить чат"));
  pushChat(*frame);
  scene.waitUntil([&] { return shown(*frame, "chatError"); });
});

KIVO_GALLERY_SCENE("support_image_viewer", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  SupportChatScreen* chat = openChat(scene, *frame);
  for (const SupportMessage& m : chat->messages()) {
    // Opens the viewer for each operator picture whose text contains the given word.
    if (m.attachmentUrl && !m.fromUser() && m.body.find("настроек") != std::string::npos) {
      frame->navigator().push(
          new support_chat::ImageViewer(QString::fromStdString(*m.attachmentUrl)));
    }
  }
  scene.settle(300ms);
});

// The problem is set after the push; nullopt leaves the helper on its list of categories.
SupportTroubleshooterScreen* openHelper(gallery::Scene& scene, test::ScreenFrame& frame,
                                        std::optional<SupportProblem> problem) {
  AppContext ctx = frame.context();
  auto* helper = new SupportTroubleshooterScreen(ctx);
  frame.navigator().push(helper);
  helper->setProblem(problem);
  scene.settle(300ms);
  return helper;
}

KIVO_GALLERY_SCENE("support_helper_categories", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  openHelper(scene, *frame, std::nullopt);
});

KIVO_GALLERY_SCENE("support_helper_connection", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  openHelper(scene, *frame, SupportProblem::connection);
});

KIVO_GALLERY_SCENE("support_helper_telegram", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  openHelper(scene, *frame, SupportProblem::telegram);
});

KIVO_GALLERY_SCENE("support_helper_payment_active", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  openHelper(scene, *frame, SupportProblem::payment);
  // The status widget appears once the subscription is known.
  scene.waitUntil([&] { return frame->find("statusActive") != nullptr; });
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("support_helper_payment_inactive", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "nosub");
  auto* frame = signed_.frame;
  openHelper(scene, *frame, SupportProblem::payment);
  // The nosub account has no status widget to wait for, so the scene waits for the subscription
  // value.
  scene.waitUntil([&] { return frame->container().read(subscriptionProvider).hasValue(); });
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("support_helper_other", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  openHelper(scene, *frame, SupportProblem::other);
});

KIVO_GALLERY_SCENE("support_helper_checklist", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  openHelper(scene, *frame, SupportProblem::connection);
  // Escalating opens the checklist sheet; the scene then picks a device, answers the restart
  // question and fills in the comment.
  frame->pressButton("escalate");
  scene.settle(100ms);
  frame->pressButton("device_Android");
  frame->pressButton("restarted_Да");
  if (auto* comment = frame->find<QPlainTextEdit>("comment")) {
    comment->setPlainText(QStringLiteral("Подключаюсь, но сайты не открываются"));
  }
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("support_tab_help", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "trial");
  auto* frame = signed_.frame;
  AppContext ctx = frame->context();
  // The support tab as root. The help scene waits for the unread count before opening the second
  // FAQ entry.
  auto* tab = new SupportTab(ctx);
  frame->navigator().setRoot(tab);
  scene.waitUntil([&] { return frame->container().read(supportUnreadProvider).hasValue(); });
  frame->pressButton("faqHeader_1");
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("support_tab_replies", [](gallery::Scene& scene) {
  Signed signed_ = signedIn(scene, "active");
  auto* frame = signed_.frame;
  AppContext ctx = frame->context();
  auto* tab = new SupportTab(ctx);
  frame->navigator().setRoot(tab);
  // The reply card is the sign that the active account's replies have loaded.
  scene.waitUntil([&] { return frame->find("replyCard") != nullptr; });
  scene.settle(100ms);
});

}  // namespace
}  // namespace kivo

// ---- the diagnostics report

namespace {

using kivo::gallery::frameFor;
using kivo::gallery::FrameOptions;
using kivo::gallery::HeldApi;
using kivo::gallery::kActive;
using kivo::gallery::Scene;
using kivo::test::ScreenFrame;

// The log store is cleared first, so the report shows exactly these five lines whatever earlier
// scenes logged.
void sampleLog() {
  auto& log = kivo::LogStore::i();
  log.clear();
  log.add("connect requested, server 3 (Нидерланды)", "VPN");
  log.add("config received, 2 split routes", "VPN");
  log.add("tunnel started", "VPN");
  log.add("reachability ok — data flowing", "NET");
  log.add("disconnect requested", "VPN");
}

// The subscription as the VPN home keeps it, so the report carries its line.
void watchSubscription(Scene& scene, ScreenFrame& frame) {
  // The listener does nothing, but keeping it for the whole scene keeps the subscription provider
  // alive.
  auto& container = frame.container();
  scene.keep(std::make_unique<kivo::ProviderSubscription>(
      container.listen(kivo::subscriptionProvider, [](const auto&) {})));
  scene.waitUntil([&] { return container.read(kivo::subscriptionProvider).hasValue(); });
}

// Fills the log, builds the frame and loads the subscription before building the screen, then
// waits until the report is ready.
kivo::DiagnosticsReportScreen* diagnostics(Scene& scene, const FrameOptions& options = kActive) {
  sampleLog();
  auto& frame = frameFor(scene, options);
  watchSubscription(scene, frame);
  auto ctx = frame.context();
  auto* screen = new kivo::DiagnosticsReportScreen(ctx);
  frame.navigator().setRoot(screen);
  frame.flush();
  scene.waitUntil([screen] { return screen->isReportReady(); });
  return screen;
}

void diagnosticsReport(Scene& scene) { diagnostics(scene); }

void diagnosticsSending(Scene& scene) {
  // hold keeps the send unanswered, so the screen stays in its sending state.
  FrameOptions options = kActive;
  options.held = HeldApi::Mode::hold;
  diagnostics(scene, options);
  scene.frame().pressButton("sendReport");
}

void diagnosticsFailed(Scene& scene) {
  // refuse fails the send at once; settle shows the error.
  FrameOptions options = kActive;
  options.held = HeldApi::Mode::refuse;
  diagnostics(scene, options);
  scene.frame().pressButton("sendReport");
  scene.settle();
}

void diagnosticsCleared(Scene& scene) {
  // Clears the report, then settles so the cleared state is drawn.
  diagnostics(scene);
  scene.frame().pressButton("clearReport");
  scene.settle();
}

// Sent: the page closes and the page beneath tells so.
void diagnosticsSent(Scene& scene) {
  sampleLog();
  auto& frame = frameFor(scene, kActive);
  // A plain settings page is the root, so the report, once sent and popped, reveals it.
  auto* beneath = new kivo::GradientScaffold(QStringLiteral("Настройки"));
  beneath->setBody(new QWidget);
  frame.navigator().setRoot(beneath);
  auto ctx = frame.context();
  auto* screen = new kivo::DiagnosticsReportScreen(ctx);
  // The guarded pointer becomes null if the page is deleted after popping.
  QPointer<kivo::DiagnosticsReportScreen> page(screen);
  scene.keep(
      std::make_unique<QCoro::Task<std::optional<std::any>>>(frame.navigator().push(screen)));
  scene.waitUntil([page] { return page && page->isReportReady(); });
  frame.pressButton("sendReport");
  // The send succeeds against the backend, and depth 0 means the report has closed.
  scene.waitUntil([&] { return frame.navigator().depth() == 0; });
  scene.settle();
}

}  // namespace

// Registration names for the diagnostics report scenes.
KIVO_GALLERY_SCENE("splitdev_diagnostics", diagnosticsReport);
KIVO_GALLERY_SCENE("splitdev_diagnostics_sending", diagnosticsSending);
KIVO_GALLERY_SCENE("splitdev_diagnostics_failed", diagnosticsFailed);
KIVO_GALLERY_SCENE("splitdev_diagnostics_cleared", diagnosticsCleared);
KIVO_GALLERY_SCENE("splitdev_diagnostics_sent", diagnosticsSent);
