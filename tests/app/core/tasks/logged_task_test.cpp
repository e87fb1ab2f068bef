#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/api/api_exception.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/tasks/logged_task.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

std::exception_ptr thrown(auto error) { return std::make_exception_ptr(std::move(error)); }

// What a failed step shows and logs: the backend's own words pass unlogged; a fault of the client
// is logged and may hide behind the screen's own text, never behind an empty one.
TEST(FailureText, BackendWordsPassOtherFailuresAreLoggedBehindTheScreensText) {
  test::ensureCoreApplication();
  struct Case {
    const char* what;
    std::exception_ptr error;
    std::optional<QString> otherText;
    QString shown;
    const char* logged;  // nullptr: nothing logged
  };
  const Case cases[] = {
      {"backend refusal", thrown(ApiException("Неверный логин или пароль")), std::nullopt,
       "Неверный логин или пароль", nullptr},
      {"backend refusal with a screen text", thrown(ApiException("Сессия истекла")),
       QStringLiteral("Не удалось получить код"), "Сессия истекла", nullptr},
      {"client fault", thrown(std::runtime_error("socket closed")), std::nullopt, "socket closed",
       "sign-in failed: socket closed"},
      {"client fault with a screen text", thrown(std::runtime_error("bad token")),
       QStringLiteral("Не удалось войти. Попробуйте ещё раз."),
       "Не удалось войти. Попробуйте ещё раз.", "sign-in failed: bad token"},
      {"not an exception", thrown(42), std::nullopt, "Неизвестная ошибка", "sign-in failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogStore::i().clear();
    EXPECT_EQ(failureText(c.error, "sign-in", "AUTH", c.otherText), c.shown);
    const auto& lines = LogStore::i().lines();
    if (c.logged == nullptr) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines.back().find(c.logged), std::string::npos) << lines.back();
      EXPECT_NE(lines.back().find("AUTH"), std::string::npos) << lines.back();
    }
  }
  LogStore::i().clear();
}

}  // namespace
}  // namespace kivo
