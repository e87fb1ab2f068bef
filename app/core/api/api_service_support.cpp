// Support chat operations. The unread count and the typing indicator never fail, so the chat's
// polls survive any network trouble.

#include <QString>

#include <cmath>

#include "app/core/api/api_service.h"
#include "app/core/api/api_service_internal.h"

namespace kivo {

using api_detail::fail;
using api_detail::okObject;
using json = nlohmann::ordered_json;

// Returns -1 for a 401 and otherwise a count, so callers can tell an unauthorized session from
// zero unread. A missing or null "unread" gives 0, and an integer is returned as it is. A float is
// truncated toward zero, so 3.9 becomes 3 and -2.5 becomes -2.
QCoro::Task<int64_t> ApiService::supportUnread() {
  const auto keep = _keepAlive();
  try {
    Call call = co_await _open(true);
    http::Response r = co_await call.client->get(QStringLiteral("/support/unread"));
    if (r.status == 401) co_return -1;
    if (okObject(r)) {
      auto it = r.json->find("unread");
      if (it == r.json->end() || it->is_null()) co_return 0;
      if (it->is_number_integer()) co_return it->get<int64_t>();
      if (it->is_number_float()) {
        double d = std::trunc(it->get<double>());
        // The ±9.2e18 bound lies just inside the int64 range of about ±9.22e18, so the cast stays
        // defined. A value such as 1e19 falls through to 0.
        if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) co_return static_cast<int64_t>(d);
      }
    }
  } catch (...) {
    // Never fails: every other outcome is read as no unread replies.
  }
  // Reached when the response is rejected by okObject, when "unread" has any other type, when a
  // float is out of range, or after any exception from _open or the request.
  co_return 0;
}

// Unlike the unread count and the typing check, this call has no try, so network and parsing
// errors reach the caller. A missing or null "messages" gives an empty list. A single non-object
// entry fails the whole list.
QCoro::Task<std::vector<SupportMessage>> ApiService::supportMessages() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->get(QStringLiteral("/support/messages"));
  if (okObject(r)) {
    std::vector<SupportMessage> out;
    auto it = r.json->find("messages");
    if (it != r.json->end() && !it->is_null()) {
      if (!it->is_array()) throw RecordTypeError("SupportMessages.messages: expected a list");
      for (const auto& item : *it) {
        if (!item.is_object()) {
          throw RecordTypeError("SupportMessages.messages: expected a list of objects");
        }
        // call.base is passed so that each message with an attachment token gets an absolute
        // attachment address.
        out.push_back(SupportMessage::fromJson(item, call.base));
      }
    }
    co_return out;
  }
  fail(r, "Не удалось загрузить чат", true);
}

// The body is always sent. "reply_to_id" and "attachment_id" are added only when given, so an
// absent one is left out of the payload rather than sent as null.
QCoro::Task<SupportMessage> ApiService::sendSupportMessage(std::string body,
                                                           std::optional<int64_t> replyToId,
                                                           std::optional<int64_t> attachmentId) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  json payload = {{"body", body}};
  if (replyToId) payload["reply_to_id"] = *replyToId;
  if (attachmentId) payload["attachment_id"] = *attachmentId;
  http::Response r =
      co_await call.client->post(QStringLiteral("/support/messages"), std::move(payload));
  if (okObject(r)) co_return SupportMessage::fromJson(*r.json, call.base);
  fail(r, "Не удалось отправить сообщение", true);
}

// The id is formatted by QString::number, so message 42 is patched at "/support/messages/42". The
// response object is parsed as the updated message.
QCoro::Task<SupportMessage> ApiService::editSupportMessage(int64_t messageId, std::string body) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  json payload = {{"body", body}};
  http::Response r = co_await call.client->patch(
      QStringLiteral("/support/messages/") + QString::number(messageId), std::move(payload));
  if (okObject(r)) co_return SupportMessage::fromJson(*r.json, call.base);
  fail(r, "Не удалось изменить сообщение", false);
}

// Returns true only for a boolean true under "typing". A missing key, a non-boolean such as 1 or
// "true", a rejected response or any exception gives false.
QCoro::Task<bool> ApiService::supportTyping() {
  const auto keep = _keepAlive();
  try {
    Call call = co_await _open(true);
    http::Response r = co_await call.client->get(QStringLiteral("/support/typing"));
    if (okObject(r)) {
      auto it = r.json->find("typing");
      co_return it != r.json->end() && it->is_boolean() && it->get<bool>();
    }
  } catch (...) {
    // Never fails: the indicator is simply off.
  }
  co_return false;
}

QCoro::Task<void> ApiService::sendSupportTyping() {
  const auto keep = _keepAlive();
  try {
    Call call = co_await _open(true);
    // The response is not inspected, so only an exception could show a failure, and it is
    // swallowed.
    co_await call.client->post(QStringLiteral("/support/typing"));
  } catch (...) {
    // Never fails: a lost typing ping is harmless.
  }
}

// Sends the bytes as the multipart field "file". The attachment id is read as an integer, or as a
// float truncated within ±9.2e18, and anything else throws RecordTypeError.
QCoro::Task<int64_t> ApiService::uploadSupportImage(QByteArray bytes, std::string fileName,
                                                    std::string mimeType) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::MultipartFile file;
  file.fieldName = "file";
  file.fileName = std::move(fileName);
  file.bytes = std::move(bytes);
  QStringList pieces = QString::fromStdString(mimeType).split(u'/');
  // The content type is set only when the text splits into exactly two pieces on '/': "image/png"
  // is kept, while "png" or "a/b/c" leave it unset.
  if (pieces.size() == 2) file.contentType = mimeType;
  http::Response r =
      co_await call.client->postMultipart(QStringLiteral("/support/upload"), std::move(file));
  if (okObject(r)) {
    auto it = r.json->find("attachment_id");
    if (it != r.json->end() && it->is_number_integer()) co_return it->get<int64_t>();
    if (it != r.json->end() && it->is_number_float()) {
      double d = std::trunc(it->get<double>());
      if (std::isfinite(d) && d > -9.2e18 && d < 9.2e18) co_return static_cast<int64_t>(d);
    }
    // Reached when "attachment_id" is missing, null, not a number, or a float out of range.
    throw RecordTypeError("SupportUpload.attachment_id: expected a number");
  }
  fail(r, "Не удалось загрузить изображение", false);
}

}  // namespace kivo
