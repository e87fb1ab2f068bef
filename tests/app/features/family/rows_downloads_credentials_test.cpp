/*
 * Checks the family feature's helpers and its credentials sheet in isolation, plus one page test
 * against a scripted ApiService. memberRowModel and FamilyMemberKey are fed hand-built members;
 * familyShareText and Settings::fromEnvironment get explicit settings and environment variables.
 * CredentialsSheetTest shows a sheet in a bare ScreenHarness with a reset action whose answer the
 * test controls, and CollidingApi keeps removals waiting on a OneShot until the test releases
 * them, so in-flight states can be inspected without timers.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "app/core/api/api_service.h"
#include "app/core/base/one_shot.h"
#include "app/core/base/settings.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/widgets/flat_button.h"
#include "app/features/family/credentials_sheet.h"
#include "app/features/family/family_downloads.h"
#include "app/features/family/family_screen.h"
#include "app/features/family/family_widgets.h"
#include "app/features/subscription/plans_screen.h"
#include "tests/support/screen/screen_harness.h"

namespace kivo {
namespace {

// Builds a member field by field; owner defaults to false, so only the owner cases pass it.
FamilyMember member(int64_t userId, std::optional<int64_t> id, std::optional<std::string> username,
                    std::optional<std::string> label, bool slot, bool owner = false) {
  FamilyMember m;
  m.userId = userId;
  m.id = id;
  m.username = std::move(username);
  m.label = std::move(label);
  m.isSlot = slot;
  m.isOwner = owner;
  return m;
}

// The cases pin the naming rules: a slot shows its label, or its username when the label is empty;
// another member shows @ plus the username whatever its characters, or a generic word without one;
// the owner shows a fixed word. The avatar letter is the first letter upper-cased, ? when it is no
// letter, and empty for slots. Credentials open only for slots that have an id.
TEST(FamilyRows, ShownNameAvatarAndControlsFollowTheKindOfMember) {
  struct Case {
    FamilyMember member;
    QString name;
    QString letter;
    bool isMe, canRemove, canOpenCredentials;
  };
  // Only the first case has userId 7, so only it is the signed-in account.
  const int64_t me = 7;
  const std::vector<Case> cases = {
      {member(7, 1, "boss", std::nullopt, false, true), "Владелец", "В", true, false, false},
      {member(8, 2, "anna", std::nullopt, false), "@anna", "A", false, true, false},
      {member(9, 3, "anna", "", false), "@anna", "A", false, true, false},
      {member(10, std::nullopt, std::nullopt, std::nullopt, false), "Участник", "У", false, true,
       false},
      {member(11, 4, "@@", std::nullopt, false), "@@@", "?", false, true, false},
      {member(12, 5, "ёжик", std::nullopt, false), "@ёжик", "Ё", false, true, false},
      {member(13, 6, "family-1", "Бабушка", true), "Бабушка", "", false, true, true},
      {member(14, std::nullopt, "family-2", "Дед", true), "Дед", "", false, true, false},
      {member(15, 8, "family-3", "", true), "family-3", "", false, true, true},
  };
  for (const Case& c : cases) {
    const MemberRowModel model = memberRowModel(c.member, me);
    EXPECT_EQ(model.shownName, c.name);
    EXPECT_EQ(model.avatarLetter, c.letter) << c.name.toStdString();
    EXPECT_EQ(model.isMe, c.isMe) << c.name.toStdString();
    EXPECT_EQ(model.canRemove, c.canRemove) << c.name.toStdString();
    EXPECT_EQ(model.canOpenCredentials, c.canOpenCredentials) << c.name.toStdString();
  }
}

TEST(FamilyRows, ASlotAndAUserWithTheSameNumberHaveDifferentKeys) {
  // The slot has userId 100 and id 42, the user has userId 42 and id 100; both keys end in 42 and
  // only the prefix keeps them apart.
  const FamilyMemberKey slot = FamilyMemberKey::of(member(100, 42, "s", "Мама", true));
  const FamilyMemberKey user = FamilyMemberKey::of(member(42, 100, "u", std::nullopt, false));
  EXPECT_EQ(slot.name(), "slot_42");
  // Anyone but a slot with an id is removed by the user id.
  EXPECT_EQ(user.name(), "user_42");
  EXPECT_NE(slot, user);
  // A slot without an id falls back to the user key built from its userId 5.
  EXPECT_EQ(FamilyMemberKey::of(member(5, std::nullopt, "x", "Дед", true)).name(), "user_5");
}

TEST(FamilyDownloads, TheShareTextHasTheElevenLinesInOrder) {
  Settings settings;
  settings.downloadHost = "get.example.org";
  settings.testFlightAppUrl = "https://apps.example.org/testflight";
  settings.testFlightInviteUrl = "https://beta.example.org/join/K1";
  // The two Apple lines come straight from the two TestFlight settings, the Android and Windows
  // links from downloadHost with /dl/ paths; two blank lines bring the total to eleven.
  const QString text = familyShareText(familyDownloads(settings), "family-1-ab12", "p@ss 1");
  EXPECT_EQ(text,
            "Приложение Kivo — установи и войди.\n"
            "\n"
            "Скачать:\n"
            "• Apple, шаг 1 — установите TestFlight: https://apps.example.org/testflight\n"
            "• Apple, шаг 2 — откройте Kivo в TestFlight: https://beta.example.org/join/K1\n"
            "• Android: https://get.example.org/dl/kivo.apk\n"
            "• Windows: https://get.example.org/dl/kivo-setup.exe\n"
            "\n"
            "Вход в приложение:\n"
            "Логин: family-1-ab12\n"
            "Пароль: p@ss 1");
  EXPECT_EQ(text.split('\n').size(), 11);
}

TEST(FamilyDownloads, TheDownloadSettingsHaveEnvironmentOverrides) {
  // The host is padded to check trimming, and the app URL is blank to check that a blank value
  // keeps the default.
  qputenv("KIVO_DOWNLOAD_HOST", " dl.example.net ");
  qputenv("KIVO_TESTFLIGHT_INVITE_URL", "https://beta.example.net/join/X");
  qputenv("KIVO_TESTFLIGHT_APP_URL", "   ");
  const Settings overridden = Settings::fromEnvironment();
  // The variables are unset before reading the defaults, so the defaults carry none of the
  // overrides and no later test sees them.
  qunsetenv("KIVO_DOWNLOAD_HOST");
  qunsetenv("KIVO_TESTFLIGHT_INVITE_URL");
  qunsetenv("KIVO_TESTFLIGHT_APP_URL");
  const Settings defaults = Settings::fromEnvironment();
  EXPECT_EQ(overridden.downloadHost, "dl.example.net");
  EXPECT_EQ(overridden.testFlightInviteUrl, "https://beta.example.net/join/X");
  EXPECT_EQ(overridden.testFlightAppUrl, defaults.testFlightAppUrl);  // a blank value counts not
  EXPECT_FALSE(defaults.downloadHost.empty());
  EXPECT_EQ(familyDownloads(overridden)[2].link, "https://dl.example.net/dl/kivo.apk");
}

class CredentialsSheetTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ensureWidgetApplication(); }

  // The sheet is shown as a bottom sheet through the harness's overlays and flushed so that its
  // widgets can be found straight away.
  CredentialsSheet* show(std::optional<QString> password, CredentialsSheet::ResetAction reset) {
    auto* sheet = new CredentialsSheet(frame.desktop(), "Дед", "family-1-old", std::move(password),
                                       std::move(reset), familyDownloads(Settings::current()));
    frame.overlays().show(sheet, OverlayPlacement::bottomSheet);
    frame.flush();
    return sheet;
  }
  void clickReset() {
    frame.clickInView("resetPassword");
  }
  bool shown(const char* name) {
    QWidget* w = frame.find(name);
    return w != nullptr && w->isVisible();
  }

  test::ScreenHarness frame;
};

// Suspends until the test finishes the OneShot, so the reset stays in flight for as long as the
// test needs.
QCoro::Task<FamilySlotCredentials> answerLater(std::shared_ptr<OneShot<FamilySlotCredentials>> s) {
  co_return co_await awaitOneShot(std::move(s));
}

// The co_return makes this a coroutine, so the exception is thrown inside the task's body and
// reaches the sheet when it awaits the task.
QCoro::Task<FamilySlotCredentials> failReset() {
  throw ApiException("Не удалось сбросить пароль");
  co_return FamilySlotCredentials{};
}

TEST_F(CredentialsSheetTest, WithoutThePasswordTheNoteStandsInItsPlaceUntilAReset) {
  auto answer = std::make_shared<OneShot<FamilySlotCredentials>>();
  CredentialsSheet* sheet = show(std::nullopt, [answer] { return answerLater(answer); });
  EXPECT_TRUE(shown("oneTimeNote"));
  EXPECT_FALSE(shown("credPassword"));
  EXPECT_FALSE(shown("copyAll"));
  EXPECT_TRUE(frame.buttonTexts().contains("Сбросить пароль"));

  clickReset();
  EXPECT_TRUE(frame.buttonTexts().contains("Сброс…"));
  EXPECT_FALSE(frame.find<FlatButton>("resetPassword")->isActive());
  // A reset that returns no login keeps the old one.
  answer->finish(FamilySlotCredentials{"", std::string("n3w-pass"), 13, std::nullopt});
  // Flushing lets the sheet resume from its awaited reset and redraw.
  frame.flush();
  EXPECT_FALSE(sheet->isResetting());
  EXPECT_EQ(sheet->login(), "family-1-old");
  EXPECT_EQ(sheet->password(), "n3w-pass");
  EXPECT_FALSE(shown("oneTimeNote"));
  EXPECT_TRUE(shown("credPassword"));
  EXPECT_TRUE(shown("copyAll"));
  EXPECT_TRUE(frame.buttonTexts().contains("Сбросить пароль"));
}

TEST_F(CredentialsSheetTest, AFailedResetSaysWhyAndKeepsWhatWasShown) {
  // The reset fails at once; the password shown before stays and the message bar shows the reason
  // as an error.
  CredentialsSheet* sheet = show(QString("old-pass"), [] { return failReset(); });
  clickReset();
  frame.flush();
  EXPECT_FALSE(sheet->isResetting());
  EXPECT_EQ(sheet->password(), "old-pass");
  EXPECT_EQ(sheet->messages().text(), "Не удалось сбросить пароль");
  EXPECT_TRUE(sheet->messages().isError());
}

TEST_F(CredentialsSheetTest, ASlotWithoutAnIdOffersNoReset) {
  // An empty reset action leaves the sheet without a reset button, while a known password still
  // allows copying everything.
  show(QString("p"), {});
  EXPECT_EQ(frame.find("resetPassword"), nullptr);
  EXPECT_TRUE(shown("copyAll"));
}

// A family whose slot id equals another member's user id, with removals that wait for the test.
class CollidingApi : public ApiService {
 public:
  // Built with null arguments; the overrides below do not use them.
  CollidingApi() : ApiService(nullptr, nullptr) {}
  QCoro::Task<std::optional<FamilyInfo>> familyInfo() override {
    FamilyInfo family;
    family.ownerUserId = 1;
    family.inviteCode = "KIVO-X";
    family.memberCount = 3;
    // The slot's id 42 equals the kid's userId 42, so their keys are slot_42 and user_42.
    family.members = {member(1, 10, "boss", std::nullopt, false, true),
                      member(42, 11, "kid", std::nullopt, false),
                      member(300, 42, "family-9", "Мама", true)};
    co_return family;
  }
  QCoro::Task<Account> me() override {
    Account account;
    account.tgId = 1;
    co_return account;
  }
  // Each removal records its argument and then waits on the one shared release, so both kinds stay
  // pending until the test finishes it.
  QCoro::Task<void> kickMember(int64_t userId) override {
    kicked.push_back(userId);
    co_await awaitOneShot(release);
  }
  QCoro::Task<void> removeFamilyMember(int64_t id) override {
    removed.push_back(id);
    co_await awaitOneShot(release);
  }
  std::shared_ptr<OneShot<bool>> release = std::make_shared<OneShot<bool>>();
  std::vector<int64_t> kicked;
  std::vector<int64_t> removed;
};

TEST(FamilyRemoval, ASlotAndAUserWithTheSameNumberNeverSpinTogether) {
  test::ensureWidgetApplication();
  auto api = std::make_shared<CollidingApi>();
  test::ScreenHarness frame(
      {apiServiceProvider.overrideWithValue(std::static_pointer_cast<ApiService>(api))});
  AppContext ctx = frame.context();
  auto* screen = new FamilyScreen(ctx, openPlans);
  frame.navigator().setRoot(screen);
  frame.flush();
  // A flush is enough because the overridden fetches answer without waiting.
  ASSERT_EQ(screen->view(), FamilyScreen::View::owner);

  // Kicking user_42 must spin only that row; the slot with the same number keeps its remove
  // button, and no slot removal is sent.
  frame.click("memberRemove_user_42");
  frame.click("confirm");
  EXPECT_TRUE(frame.find("memberRemoveSpinner_user_42")->isVisible());
  EXPECT_FALSE(frame.find("memberRemoveSpinner_slot_42")->isVisible());
  EXPECT_TRUE(frame.find("memberRemove_slot_42")->isVisible());
  EXPECT_EQ(api->kicked, std::vector<int64_t>{42});
  EXPECT_TRUE(api->removed.empty());
  // Releasing lets the pending kick finish before the harness and the api go away.
  api->release->finish(true);
  frame.flush();
}

}  // namespace
}  // namespace kivo
