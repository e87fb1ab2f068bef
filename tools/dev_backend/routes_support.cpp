// The support chat, its pictures and its scripted operator.

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {
namespace {

using namespace std::chrono_literals;

// Runs each account's support chat: listing, sending and editing messages, unread and typing
// state, image uploads and their downloads, and a scripted operator. `sendMessage` stores the
// user's message and queues a scripted reply with a due time on the chat's `pending` list, then
// wakes `runOperator`. That thread, holding `mutex`, sleeps until the earliest due reply and posts
// it through `answerDue`. `answerSupportNow` flushes every queued reply at once. Uploaded images
// are stored under a random token, and messages carry only that token, which the open attachment
// route resolves.
constexpr size_t kMaxUploadBytes = 5 * 1024 * 1024;
// Bodies are measured in bytes, not characters.
constexpr size_t kMaxBodyBytes = 256 * 1024;  // diagnostics reports travel as messages
// Size the "sample-oversized" download is padded to, well above the 5 MiB upload limit.
constexpr size_t kOversizedBytes = 12 * 1024 * 1024;

// Server time the way the chat sends it: UTC without a zone designator.
std::string serverTime(Clock::time_point time) {
  return formatUtc(time, "%Y-%m-%dT%H:%M:%S.000000");
}

// At most `limit` bytes of `text`, never cutting a UTF-8 sequence.
std::string utf8Prefix(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

const SupportMessageRecord* findMessage(const ChatRecord& chat, int64_t id) {
  for (const auto& m : chat.messages) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

json messageJson(const ChatRecord& chat, const SupportMessageRecord& m) {
  json out = {{"id", m.id},         {"direction", m.direction},
              {"body", m.body},     {"created_at", serverTime(m.createdAt)},
              {"edited", m.edited}, {"read_by_admin", m.readByAdmin}};
  if (m.replyToId) {
    out["reply_to_id"] = *m.replyToId;
    if (const SupportMessageRecord* original = findMessage(chat, *m.replyToId)) {
      // A reply to a message that carries only a picture is previewed as "Изображение". If the
      // original can no longer be found, only `reply_to_id` is sent.
      out["reply_preview"] =
          original->body.empty() ? "Изображение" : utf8Prefix(original->body, 120);
      // "in" messages come from the user, so this tells the client whose message is being quoted.
      out["reply_from_user"] = original->direction == "in";
    }
  }
  if (m.attachmentToken) out["attachment_token"] = *m.attachmentToken;
  return out;
}

SupportMessageRecord& addMessage(State& state, ChatRecord& chat, std::string direction,
                                 std::string body, Clock::time_point at) {
  SupportMessageRecord m;
  m.id = state.nextMessageId++;
  m.direction = std::move(direction);
  m.body = std::move(body);
  m.createdAt = at;
  chat.messages.push_back(std::move(m));
  // The returned reference points into `chat.messages` and is invalidated by the next `push_back`,
  // so callers must finish with it before adding another message.
  return chat.messages.back();
}

std::string scriptedAnswer(ChatRecord& chat, const SupportMessageRecord& incoming) {
  static const char* const kAnswers[] = {
      "Здравствуйте! Уже смотрим, ответим в течение пары минут.",
      "Попробуйте, пожалуйста, переподключиться к другому серверу.",
      "Спасибо, передали вопрос инженерам.",
  };
  // A body containing this substring gets the diagnostics acknowledgement, even when it also
  // carries a picture.
  if (incoming.body.find("иагностик") != std::string::npos) {
    return "Спасибо, отчёт диагностики получили. Изучим и вернёмся с ответом.";
  }
  if (incoming.attachmentToken) return "Спасибо, картинку получили.";
  // `answered` rises only when a rotating answer is used, so the replies cycle first, second,
  // third, first, … regardless of the special cases.
  return kAnswers[chat.answered++ % std::size(kAnswers)];
}

Reply sendMessage(Impl& impl, Call& call) {
  // `operator[]` creates an empty chat for an account that has none, so the first message needs no
  // setup.
  ChatRecord& chat = impl.state.chats[call.account->login];
  const std::string body = call.text("body");
  if (body.size() > kMaxBodyBytes) return detailReply(413, "Сообщение слишком длинное");
  std::optional<int64_t> replyTo;
  std::optional<std::string> token;
  // A `reply_to_id` that is missing or not an integer is ignored. An integer that names no message
  // in this chat gets 404.
  if (auto it = call.body.find("reply_to_id"); it != call.body.end() && it->is_number_integer()) {
    if (!findMessage(chat, it->get<int64_t>())) return detailReply(404, "Сообщение не найдено");
    replyTo = it->get<int64_t>();
  }
  if (auto it = call.body.find("attachment_id"); it != call.body.end() && it->is_number_integer()) {
    auto attachment = impl.state.attachments.find(it->get<int64_t>());
    if (attachment == impl.state.attachments.end()) {
      return detailReply(404, "Вложение не найдено");
    }
    token = attachment->second.token;
  }
  // A blank body is refused only when there is no picture, so an image can be sent with whitespace
  // or no text.
  if (body.find_first_not_of(" \t\r\n") == std::string::npos && !token) {
    return detailReply(422, "Сообщение пустое");
  }
  SupportMessageRecord& m = addMessage(impl.state, chat, "in", body, Clock::now());
  m.replyToId = replyTo;
  m.attachmentToken = token;
  // The reply shows the user's stored message; the operator's answer arrives later as a separate
  // message.
  json answer = messageJson(chat, m);
  // The operator runs unless the "support_operator" switch is set to false; a missing switch
  // counts as on.
  if (impl.switches.value("support_operator", true)) {
    chat.pending.push_back(
        {Clock::now() + impl.options.operatorDelay, scriptedAnswer(chat, m), m.id});
    // Wakes `runOperator` so it recomputes its wait, since the new reply may be due sooner than
    // the one it is sleeping for.
    impl.wake.notify_all();
  }
  return jsonReply(200, answer);
}

Reply editMessage(Impl& impl, Call& call) {
  ChatRecord& chat = impl.state.chats[call.account->login];
  for (auto& m : chat.messages) {
    if (std::to_string(m.id) != call.params[0]) continue;
    // Messages from support have direction "out" and cannot be edited through this route.
    if (m.direction != "in") return detailReply(403, "Можно изменить только своё сообщение");
    const std::string body = call.text("body");
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
      return detailReply(422, "Сообщение пустое");
    }
    m.body = body;
    m.edited = true;
    return jsonReply(200, messageJson(chat, m));
  }
  return detailReply(404, "Сообщение не найдено");
}

bool startsWith(const std::string& bytes, const char* magic, size_t length) {
  return bytes.size() >= length && bytes.compare(0, length, magic, length) == 0;
}

Reply upload(Impl& impl, Call& call) {
  if (!call.request.has_file("file")) return detailReply(422, "Нет файла");
  const httplib::MultipartFormData file = call.request.get_file_value("file");
  // The size limit is checked before the content is inspected, so an oversized file gets 413 even
  // if it is not an image.
  if (file.content.size() > kMaxUploadBytes) {
    return detailReply(413, "Файл слишком большой: не больше 5 МБ");
  }
  std::string type;
  // The type comes from the file's leading signature bytes, not from its name or its declared
  // content type.
  if (startsWith(file.content, "\x89PNG\r\n\x1a\n", 8)) type = "image/png";
  if (startsWith(file.content, "\xff\xd8\xff", 3)) type = "image/jpeg";
  if (type.empty()) return detailReply(415, "Можно прикрепить только картинку PNG или JPEG");
  const int64_t id = impl.state.nextAttachmentId++;
  // The random token, not the numeric id, is what messages carry and what the download route looks
  // up.
  impl.state.attachments[id] = {type, file.content, randomHex(16)};
  return jsonReply(200, {{"attachment_id", id}});
}

Reply attachment(Impl& impl, Call& call) {
  const std::string& token = call.params[0];
  Reply r;
  // The lambda fills the shared `r` and returns a copy, so the oversized case below can call it
  // only to fill `r` and then keep changing it.
  auto media = [&](const char* name, const char* type) {
    r.body = mediaFiles().at(name);
    r.contentType = type;
    return r;
  };
  if (token == "sample-screenshot") return media("screenshot.png", "image/png");
  if (token == "sample-photo") return media("photo.jpg", "image/jpeg");
  if (token == "sample-oversized") {
    media("photo.jpg", "image/jpeg");
    // Padding keeps the file a valid JPEG while making the download 12 MiB.
    r.body.resize(kOversizedBytes, '\0');  // decoders stop at the end-of-image marker
    return r;
  }
  // Uploads are found by a linear scan on the token. Unknown tokens, including "sample-missing",
  // get 404.
  for (const auto& [id, a] : impl.state.attachments) {
    if (a.token != token) continue;
    r.body = a.bytes;
    r.contentType = a.contentType;
    return r;
  }
  return detailReply(404, "Файл не найден");
}

}  // namespace

void seedSupportChat(State& state, Clock::time_point now) {
  // The sample chat belongs to the account with login "active".
  ChatRecord& chat = state.chats["active"];
  // Close to now and to the same time yesterday, so "today" and "yesterday" hold at any hour
  // but the first minute after midnight.
  const auto day = std::chrono::hours(24);
  auto in = [&](const char* body, Clock::time_point at) -> SupportMessageRecord& {
    SupportMessageRecord& m = addMessage(state, chat, "in", body, at);
    m.readByAdmin = true;
    return m;
  };
  // Support messages start out read by the user; the two recent ones that should be unread reset
  // the flag right after they are created.
  auto out = [&](const char* body, Clock::time_point at) -> SupportMessageRecord& {
    SupportMessageRecord& m = addMessage(state, chat, "out", body, at);
    m.readByUser = true;
    return m;
  };
  in("Здравствуйте! Не могу подключиться из отеля.", now - 400 * day);
  out("Добрый день! В некоторых сетях закрыты порты — попробуйте другой сервер.",
      now - 400 * day + 10min);
  SupportMessageRecord& thanks = in("Спасибо, помогло!", now - day - 3min);
  thanks.edited = true;
  // The id is copied because the next `addMessage` may reallocate `chat.messages` and leave
  // `thanks` dangling.
  const int64_t thanksId = thanks.id;
  out("Рады помочь!", now - day - 2min).replyToId = thanksId;
  in("Вот скриншот ошибки", now - day - 1min).attachmentToken = "sample-screenshot";
  out("Так должно выглядеть окно настроек", now - day - 50s).attachmentToken = "sample-photo";
  SupportMessageRecord& news =
      out("Мы обновили серверы в Германии. Если что-то не так — пишите.", now - 40s);
  // Set before the next `addMessage`, since that call may invalidate `news`. Together with
  // `missing`, this leaves two unread support messages.
  news.readByUser = false;
  SupportMessageRecord& missing = out("Этот файл уже удалён", now - 30s);
  missing.attachmentToken = "sample-missing";
  missing.readByUser = false;
  out("Фото в большом разрешении", now - 20s).attachmentToken = "sample-oversized";
  chat.messages.back().readByUser = true;
}

void addSupportRoutes(Impl& impl) {
  impl.add("GET", "/api/support/unread", Access::account, [](Impl& impl, Call& call) {
    int64_t unread = 0;
    // Only support's messages count toward unread; the user's own messages never do.
    for (const auto& m : impl.state.chats[call.account->login].messages) {
      if (m.direction == "out" && !m.readByUser) ++unread;
    }
    return jsonReply(200, {{"unread", unread}});
  });

  // Reading the chat marks support's messages read.
  impl.add("GET", "/api/support/messages", Access::account, [](Impl& impl, Call& call) {
    ChatRecord& chat = impl.state.chats[call.account->login];
    json list = json::array();
    for (auto& m : chat.messages) {
      list.push_back(messageJson(chat, m));
      if (m.direction == "out") m.readByUser = true;
    }
    return jsonReply(200, {{"messages", list}});
  });
  impl.add("POST", "/api/support/messages", Access::account, sendMessage);
  impl.add("PATCH", "/api/support/messages/{id}", Access::account, editMessage);

  impl.add("GET", "/api/support/typing", Access::account, [](Impl& impl, Call& call) {
    // The operator shows as typing while any scripted reply is queued for this chat.
    return jsonReply(200, {{"typing", !impl.state.chats[call.account->login].pending.empty()}});
  });
  impl.add("POST", "/api/support/typing", Access::account, [](Impl& impl, Call& call) {
    // Only the time the user last typed is stored here.
    impl.state.chats[call.account->login].userTypedAt = Clock::now();
    return jsonReply(200, {{"ok", true}});
  });

  impl.add("POST", "/api/support/upload", Access::account, upload);
  // Open: the token itself is the secret, and picture loaders send no bearer.
  impl.add("GET", "/api/support/attachment/{token}", Access::open, attachment);
}

void Impl::runOperator() {
  // The lock is held except while waiting; `wait_until` and `wait` release it while sleeping, so
  // routes can run in the meantime.
  std::unique_lock lock(mutex);
  while (!stopping) {
    std::optional<Clock::time_point> next;
    for (const auto& [login, chat] : state.chats) {
      if (!chat.pending.empty() && (!next || chat.pending.front().due < *next)) {
        next = chat.pending.front().due;
      }
    }
    if (next) {
      // Wakes early on `notify_all`, e.g. when a new message is queued, and the loop then
      // recomputes the earliest due time.
      wake.wait_until(lock, *next);
    } else {
      wake.wait(lock);
    }
    // Also runs after spurious or early wake-ups, when it simply finds nothing due and loops
    // again.
    answerDue(Clock::now());
  }
}

// The caller must hold `mutex`: `runOperator` holds it through its lock, and `answerSupportNow`
// takes it before calling.
size_t Impl::answerDue(Clock::time_point until) {
  const auto now = Clock::now();
  size_t answered = 0;
  for (auto& [login, chat] : state.chats) {
    // Within a chat, replies are popped from the front while due, so they post in the order they
    // were queued.
    while (!chat.pending.empty() && chat.pending.front().due <= until) {
      OperatorReply reply = chat.pending.front();
      chat.pending.pop_front();
      for (auto& m : chat.messages) {
        // Posting an answer marks all of the user's messages in that chat as read by support.
        if (m.direction == "in") m.readByAdmin = true;
      }
      // The answer is stamped with the current time, not its due time, and quotes the message that
      // triggered it.
      addMessage(state, chat, "out", reply.body, now).replyToId = reply.replyToId;
      ++answered;
    }
  }
  return answered;
}

size_t DevBackend::answerSupportNow() {
  std::lock_guard lock(_impl->mutex);
  // Passing the largest time point makes every queued reply due at once, whatever its scheduled
  // time.
  return _impl->answerDue(Clock::time_point::max());
}

}  // namespace kivo::devbackend
