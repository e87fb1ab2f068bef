/*
 * Tests for the recovery e-mail sheet. openSheet signs in through SettingsFixture and keeps a
 * listener on accountProvider, so the account is loaded before showRecoveryEmailSheet starts. It
 * then stores the task that call returns without awaiting it. The test drives the open sheet by
 * typing and clicking, then inspects the backend's request log, the sheet's labels and the stored
 * snooze preference. outcome() turns the finished task into a bool once and caches it. The last
 * test calls shouldNudgeRecoveryEmail directly, against the preference and the fixture's clock.
 */
#include "app/features/settings/recovery_email_sheet.h"

#include "app/core/state/settings_catalogue.h"
#include "app/core/state/time_source.h"
#include "tests/support/harness/settings_fixture.h"

namespace kivo::settingstest {
namespace {

TEST(RecoveryEmailPattern, OneAddressWithoutBlanksAndWithAPointAfterTheAtSign) {
  const std::pair<const char*, bool> cases[] = {
      {"ann@kivo.test", true},
      {"a.b+c@mail.kivo.test", true},
      {"иван@почта.рф", true},
      {"a@b.c", true},
      {"ann@kivo", false},              // no point after the at-sign
      {"ann@.test", false},             // nothing before the point
      {"ann@kivo.", false},             // nothing after it
      {"@kivo.test", false},            //
      {"ann@@kivo.test", false},        //
      {"ann@kivo@test.ru", false},      //
      {"an n@kivo.test", false},        // ASCII blank inside
      {"ann@kivo.test\n", false},       // anchored at the very end
      {"x\nann@kivo.test", false},      // and at the very start
      {"ann\u00a0b@kivo.test", false},  // no-break space
      {"ann@kivo\u2009x.test", false},  // thin space
      {"ann@kivo.te\u3000st", false},   // ideographic space
      {"", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(matchesEmailPattern(QString::fromUtf8(text)), valid) << text;
  }
}

class RecoveryEmailTest : public SettingsFixture {
 protected:
  // nudge picks the variant with a Later button and its own title. extra replaces providers, which
  // is how a test swaps in its own account.
  RecoveryEmailSheet* openSheet(bool nudge, const std::string& login = "active",
                                std::vector<Override> extra = {}) {
    open(login, {}, std::move(extra));
    ctx = std::make_unique<AppContext>(h().context());
    h().navigator().setRoot(new QWidget);
    // The account is loaded first, as behind the settings page.
    subscription = std::make_unique<ProviderSubscription>(
        h().container().listen(accountProvider, [](const AsyncValue<Account>&) {}));
    EXPECT_TRUE(waitUntil([&] { return h().container().read(accountProvider).hasValue(); }));
    // The task is stored, not awaited, so the sheet stays open while the test types into it.
    result.emplace(showRecoveryEmailSheet(*ctx, nudge));
    h().flush();
    return sheet();
  }
  // Null once the topmost overlay is no longer a RecoveryEmailSheet, for instance after the sheet
  // has closed.
  RecoveryEmailSheet* sheet() const { return dynamic_cast<RecoveryEmailSheet*>(top()); }
  // The value the sheet completed with, once it has.
  std::optional<bool> outcome() {
    // A task can be run only once, so it is moved out and the optional reset. Later calls return
    // the cached value; before the task is ready, the result is nullopt.
    if (!value && result && result->isReady()) {
      value = test::runTask(std::move(*result));
      result.reset();
    }
    return value;
  }
  std::vector<devbackend::LoggedRequest> sent(const std::string& path) const {
    return backend.requestsTo(path);
  }

  std::unique_ptr<AppContext> ctx;
  std::unique_ptr<ProviderSubscription> subscription;
  std::optional<QCoro::Task<bool>> result;
  std::optional<bool> value;
};

TEST_F(RecoveryEmailTest, AnAddressIsSentTrimmedInLowerCaseAndConfirmedWithItsCode) {
  RecoveryEmailSheet* opened = openSheet(false);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(label("sheetTitle"), "Почта аккаунта");
  EXPECT_EQ(find<AppTextField>("recoveryEmail")->text(), "active@kivo.test");
  EXPECT_EQ(label("recoveryExplanation"),
            "Это почта вашего аккаунта: по ней вход и коды для сброса пароля. Чтобы сменить — "
            "подтвердите новый адрес кодом.");
  // Without the nudge there is no Later button, and the code field stays hidden until a code has
  // been sent.
  EXPECT_FALSE(find("recoveryLater")->isVisible());
  EXPECT_FALSE(find("recoveryCode")->isVisible());

  // Refused before anything is sent.
  for (const char* bad : {"new@kivo", "new mail@kivo.test"}) {
    typeText("recoveryEmail", QString::fromUtf8(bad));
    ASSERT_TRUE(h().click("recoveryMain"));
    EXPECT_EQ(label("recoveryError"), "Введите корректный email") << bad;
  }
  // The short wait gives any stray request time to reach the backend's log before the log is
  // checked for emptiness.
  QTest::qWait(50);
  EXPECT_TRUE(sent("/api/auth/email/request").empty());

  typeText("recoveryEmail", "  New.Address@Kivo.TEST ");
  ASSERT_TRUE(h().click("recoveryMain"));
  ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->codeSent(); }));
  ASSERT_EQ(sent("/api/auth/email/request").size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sent("/api/auth/email/request")[0].body),
            (nlohmann::json{{"email", "new.address@kivo.test"}}));
  EXPECT_EQ(label("recoveryExplanation"),
            "Мы отправили код на new.address@kivo.test. Введите его ниже, чтобы подтвердить, что "
            "почта ваша.");
  EXPECT_EQ(label("recoveryError"), "");
  // The address is locked while a code is pending; recoveryChangeAddress is the way back to
  // editing it.
  EXPECT_FALSE(find<AppTextField>("recoveryEmail")->input()->isEnabled());
  EXPECT_TRUE(find("recoveryChangeAddress")->isVisible());
  EXPECT_EQ(find<QAbstractButton>("recoveryMain")->text(), "Подтвердить");

  // The code length rule counts what is left after trimming.
  const std::optional<std::string> code = backend.lastCode("new.address@kivo.test");
  ASSERT_TRUE(code.has_value());
  // " 123 " trims to "123", which the sheet refuses before sending anything.
  typeText("recoveryCode", " 123 ");
  ASSERT_TRUE(h().click("recoveryMain"));
  EXPECT_EQ(label("recoveryError"), "Введите код из письма");
  QTest::qWait(50);
  EXPECT_TRUE(sent("/api/auth/email/confirm").empty());

  // The real code padded with blanks is accepted, and the body carries the code without the
  // blanks.
  typeText("recoveryCode", QString::fromStdString("  " + *code + " "));
  ASSERT_TRUE(h().click("recoveryMain"));
  ASSERT_TRUE(waitUntil([&] { return outcome().has_value(); }));
  EXPECT_EQ(outcome(), true);
  ASSERT_EQ(sent("/api/auth/email/confirm").size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sent("/api/auth/email/confirm")[0].body),
            (nlohmann::json{{"email", "new.address@kivo.test"}, {"code", *code}}));
  // On success the sheet closes and the task completes with true.
  EXPECT_EQ(top(), nullptr);
  // Every view reloads the account with its new address.
  ASSERT_TRUE(waitUntil([&] {
    const AsyncValue<Account> account = h().container().read(accountProvider);
    return account.hasValue() && account.value().email == std::string("new.address@kivo.test");
  }));
}

TEST_F(RecoveryEmailTest, FailuresStayInTheSheetWithTheBackendsText) {
  openSheet(false);
  // Another account's address.
  typeText("recoveryEmail", "trial@kivo.test");
  ASSERT_TRUE(h().click("recoveryMain"));
  ASSERT_TRUE(waitUntil([&] { return !label("recoveryError").isEmpty(); }));
  EXPECT_EQ(label("recoveryError"), "Этот email уже занят");
  EXPECT_FALSE(sheet()->codeSent());
  EXPECT_TRUE(find<AppTextField>("recoveryEmail")->input()->isEnabled());

  typeText("recoveryEmail", "fresh@kivo.test");
  ASSERT_TRUE(h().click("recoveryMain"));
  ASSERT_TRUE(waitUntil([&] { return sheet()->codeSent(); }));
  // A wrong code sent with Enter: the caret is back in the code field for the next try.
  typeText("recoveryCode", "0000");
  h().press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !label("recoveryError").isEmpty(); }));
  EXPECT_EQ(label("recoveryError"), "Неверный или просроченный код");
  EXPECT_EQ(h().window().focusWidget(), find<AppTextField>("recoveryCode")->input());
  // The backend's own words, whatever they are.
  backend.setFault("/api/auth/email/confirm",
                   devbackend::Fault::error(410, "Код устарел — запросите новый"));
  ASSERT_TRUE(h().click("recoveryMain"));
  ASSERT_TRUE(waitUntil([&] { return label("recoveryError") == "Код устарел — запросите новый"; }));
  EXPECT_TRUE(sheet()->codeSent());
  EXPECT_EQ(outcome(), std::nullopt);

  // Back to the address: the code and the error go.
  ASSERT_TRUE(h().click("recoveryChangeAddress"));
  // Going back drops the pending code, the error and the typed code, and unlocks the address
  // field.
  EXPECT_FALSE(sheet()->codeSent());
  EXPECT_EQ(label("recoveryError"), "");
  EXPECT_EQ(find<AppTextField>("recoveryCode")->text(), "");
  EXPECT_TRUE(find<AppTextField>("recoveryEmail")->input()->isEnabled());
}

TEST_F(RecoveryEmailTest, TheNudgeOffersLaterWhichSnoozesForThreeDays) {
  Account bare;
  bare.tgId = 7;
  bare.username = "ivan";
  // The overridden account has no e-mail, so the field starts empty and the nudge's title and
  // explanation are shown.
  openSheet(true, "active", {accountProvider.overrideWith([bare](Ref) -> QCoro::Task<Account> {
              Account copy = bare;
              co_return copy;
            })});
  EXPECT_EQ(label("sheetTitle"), "Привяжите почту");
  EXPECT_EQ(label("recoveryExplanation"),
            "Привяжите почту к аккаунту — на неё можно войти и получить код для сброса пароля. "
            "Для подтверждения пришлём код.");
  EXPECT_EQ(find<AppTextField>("recoveryEmail")->text(), "");
  ASSERT_TRUE(h().click("recoveryLater"));
  ASSERT_TRUE(waitUntil([&] { return outcome().has_value(); }));
  EXPECT_EQ(outcome(), false);
  const int64_t now = TimeSource::current().now().toMSecsSinceEpoch();
  // 259200000 ms is 3 × 24 × 3600 × 1000, three days after the time source's now. Exact equality
  // holds only if that clock has not moved since the tap.
  EXPECT_EQ(h().prefs()->getInt(settings::recoveryEmailSnoozeUntil.name), now + 259200000);
  EXPECT_TRUE(sent("/api/auth/email/request").empty());
}

TEST_F(RecoveryEmailTest, ADismissedSheetGivesFalseAndSnoozesNothing) {
  openSheet(true);
  // Escape completes the sheet with false, and the snooze key is never written.
  h().press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return outcome().has_value(); }));
  EXPECT_EQ(outcome(), false);
  EXPECT_FALSE(h().prefs()->getInt(settings::recoveryEmailSnoozeUntil.name).has_value());
}

TEST_F(RecoveryEmailTest, TheNudgeIsDueWithoutAnAddressOnceTheSnoozeHasRunOut) {
  open("");
  Container& container = h().container();
  // Builds an account with only the e-mail set.
  auto account = [](std::optional<std::string> email) {
    Account a;
    a.email = std::move(email);
    return a;
  };
  const int64_t now = TimeSource::current().now().toMSecsSinceEpoch();
  struct Case {
    const char* what;
    std::optional<std::string> email;
    std::optional<int64_t> snoozeUntil;
    bool due;
  };
  // A blank or empty address counts as none. A snooze ending at now is already over, so the nudge
  // is due only while snoozeUntil is later than now.
  const Case cases[] = {
      {"no address, never snoozed", std::nullopt, std::nullopt, true},
      {"blank address", std::string(" \t "), std::nullopt, true},
      {"empty address", std::string(), std::nullopt, true},
      {"snoozed into the future", std::nullopt, now + 1, false},
      {"snooze ends now", std::nullopt, now, true},
      {"snooze ended", std::nullopt, now - 1, true},
      {"has an address", std::string("a@b.c"), std::nullopt, false},
      {"has an address, snooze over", std::string("a@b.c"), int64_t{0}, false},
  };
  for (const Case& c : cases) {
    // Every case sets or removes the preference itself, so no value carries over from the case
    // before.
    if (c.snoozeUntil) {
      test::runTask(h().prefs()->setInt(settings::recoveryEmailSnoozeUntil.name, *c.snoozeUntil));
    } else {
      test::runTask(h().prefs()->remove(settings::recoveryEmailSnoozeUntil.name));
    }
    EXPECT_EQ(shouldNudgeRecoveryEmail(container, account(c.email)), c.due) << c.what;
  }
  // Three days on the time source end a snooze made now.
  test::runTask(h().prefs()->setInt(settings::recoveryEmailSnoozeUntil.name, now + 259200000));
  // 72 h less one second leaves the snooze one second in the future. The next second reaches it
  // exactly, which counts as over, as the "snooze ends now" case shows.
  h().advance(std::chrono::hours(72) - 1s);
  EXPECT_FALSE(shouldNudgeRecoveryEmail(container, account(std::nullopt)));
  h().advance(1s);
  EXPECT_TRUE(shouldNudgeRecoveryEmail(container, account(std::nullopt)));
}

}  // namespace
}  // namespace kivo::settingstest
