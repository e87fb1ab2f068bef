#pragma once

// The support chat page over a real dev backend, signed in as a sample account, with virtual
// time for the polls and real time for the HTTP answers.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/core/frame/message_bar.h"
#include "app/core/services/image_loader.h"
#include "app/features/support/bubble.h"
#include "app/features/support/chat_image.h"
#include "app/features/support/chat_list.h"
#include "app/features/support/support_chat_screen.h"
#include "tests/support/screen/signed_in_frame.h"
#include "tests/support/screen/screen_harness.h"
#include "tests/support/wait.h"

namespace kivo::supporttest {

using namespace std::chrono_literals;

// Runs the event loop in real time until `done` holds or `limit` passes.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  return test::waitUntil(done, limit);
}

class SupportFixture : public ::testing::Test {
 protected:
  // The scripted operator answers only when a test plays it (answerSupportNow()), so no answer
  // can land between a send and the count that follows it.
  explicit SupportFixture(std::chrono::milliseconds operatorDelay = std::chrono::hours(1))
      : backend(operatorDelay) {
    test::ensureWidgetApplication();
    ImageLoader::i().clear();
  }

  test::ScreenHarness& open(const std::string& login = "active") {
    backend.signIn(login);
    h = std::make_unique<test::ScreenHarness>(backend.frameOptions());
    h->navigator().setRoot(new QWidget);
    h->window().show();
    return *h;
  }

  size_t count(const std::string& method, const std::string& path) const {
    size_t n = 0;
    for (const auto& r : backend.backend->requests()) {
      if (r.method == method && r.path == path) ++n;
    }
    return n;
  }

  bool messageBarShows(const QString& text) const {
    for (MessageBar* bar : h->window().findChildren<MessageBar*>()) {
      if (bar->isShowing() && bar->text() == text) return true;
    }
    return false;
  }

  test::SignedInBackend backend;
  std::unique_ptr<test::ScreenHarness> h;
};

class ChatFixture : public SupportFixture {
 protected:
  using SupportFixture::SupportFixture;

  SupportChatScreen& openChat(const std::string& login = "active") {
    open(login);
    AppContext ctx = h->context();
    chat = new SupportChatScreen(ctx);
    h->navigator().push(chat);
    h->flush();
    EXPECT_TRUE(waitUntil([&] {
      QWidget* empty = h->find("chatEmpty");
      return !chat->messages().empty() || (empty && empty->isVisible());
    }));
    EXPECT_TRUE(waitUntil([&] {
      for (auto* image : h->window().findChildren<support_chat::ChatImage*>()) {
        if (image->isVisible() && image->state() == support_chat::ChatImage::State::loading) {
          return false;
        }
      }
      return true;
    }));
    h->flush();
    return *chat;
  }
  QPlainTextEdit* input() const { return h->find<QPlainTextEdit>("composerInput"); }
  // As typing does: the text goes in at the cursor, one change per call.
  void type(const QString& text) {
    input()->setFocus();
    input()->insertPlainText(text);
    h->flush();
  }
  // The message actions sheet on screen, or nullptr.
  QWidget* actionsShown() const {
    QWidget* sheet = h->find("messageActions");
    return sheet != nullptr && sheet->isVisible() ? sheet : nullptr;
  }
  // Opens a message's actions and taps one of their rows.
  void choose(int64_t id, const char* action) {
    chat->_onLongPress(id);
    h->flush();
    ASSERT_NE(actionsShown(), nullptr);
    ASSERT_TRUE(h->click(QString::fromLatin1(action))) << action;
    h->flush();
  }
  // A click on the first picture the chat shows, in view; false when it shows none.
  bool clickAShownPicture() {
    for (const auto& m : chat->messages()) {
      support_chat::Bubble* b = m.attachmentUrl ? chat->list()->bubble(m.id) : nullptr;
      if (b == nullptr || b->image()->state() != support_chat::ChatImage::State::shown) continue;
      chat->list()->ensureWidgetVisible(b);
      h->flush();
      QWidget* image = b->image();
      QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
      h->flush();
      return true;
    }
    return false;
  }
  const SupportMessage* firstOwnText() const {
    for (const auto& m : chat->messages()) {
      if (m.fromUser() && !m.body.empty() && !m.attachmentUrl) return &m;
    }
    return nullptr;
  }

  QPointer<SupportChatScreen> chat;
};

}  // namespace kivo::supporttest
