/*
 * Tests the overlay host that stacks modal dialogs, bottom sheets and progress dialogs over a
 * page, driven through a screen harness that flushes queued events, finds widgets by object name,
 * clicks and presses keys. Each test opens overlays with showDecisionDialog, showBottomSheet or
 * ProgressDialog::open, or with host().show, and keeps any returned task's outcome through
 * test::watch. It then checks the result, where focus lands, what the rendered pixels show and how
 * many overlays remain. The fixture leaves focus on the page's second line edit, so a test can
 * tell a real return of focus from a fallback to the first one.
 */
#include "app/core/frame/overlay_host.h"

#include <gtest/gtest.h>

#include <functional>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/state/time_source.h"
#include "app/core/frame/dialogs.h"
#include "app/core/theme/app_theme.h"
#include "tests/app/core/frame/widget_test_util.h"
#include "tests/support/screen/focus_probe.h"
#include "tests/support/screen/screen_harness.h"

namespace kivo {
namespace {

// Lists the destructive "delete" button before the dismissing "cancel" one, so the ordering test
// can see that the dialog lays out the dismiss button first regardless of spec order. Passing
// false gives the undismissable variant used by the Escape, scrim and closeAll tests.
DialogSpec confirmSpec(bool dismissible = true) {
  DialogSpec spec;
  spec.title = "Удалить устройство?";
  spec.text = "Оно выйдет из аккаунта.";
  spec.buttons = {{"delete", "Удалить", DialogButtonRole::destructive},
                  {"cancel", "Отмена", DialogButtonRole::dismiss}};
  spec.dismissible = dismissible;
  spec.objectName = "confirm";
  return spec;
}

// Builds a page under the harness's navigator before each test and leaves focus on the named
// field, the widget that focus-return tests expect to get back.
class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Before the field in the focus chain, so focus that merely falls back lands here instead.
    layout->addWidget(new QLineEdit(page));
    field = new QLineEdit(page);
    field->setObjectName("field");
    layout->addWidget(field);
    layout->addStretch(1);
    h.navigator().setRoot(page);
    // Flushing first lets the page be placed in the shown window before setFocus is called on its
    // field.
    h.flush();
    field->setFocus();
  }
  OverlayHost& host() { return h.overlays(); }
  // A press on the scrim, far from the centred card.
  void pressScrim() {
    // The point (5, 5) may lie on a child of the host or on the host itself; mapFrom converts it
    // into the target's own coordinates, so the click lands at host (5, 5) either way.
    QWidget* target = host().childAt(5, 5);
    if (target == nullptr) target = &host();
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
                      target->mapFrom(&host(), QPoint(5, 5)));
  }
  test::ScreenHarness h;
  QLineEdit* field = nullptr;
};

TEST_F(OverlayTest, ADialogsButtonsShowTheFocusRingOnlyAfterTheKeyboard) {
  auto out = test::watch(showDecisionDialog(host(), confirmSpec()));
  h.flush();
  auto* remove = h.find<QPushButton>("delete");
  auto* cancel = h.find<QPushButton>("cancel");
  ASSERT_NE(remove, nullptr);
  ASSERT_NE(cancel, nullptr);
  // Checked both ways round, with each button given as the first argument in turn.
  EXPECT_EQ(test::FocusProbe::ringFault(remove, cancel), "");
  EXPECT_EQ(test::FocusProbe::ringFault(cancel, remove), "");
  // Closing and flushing lets the dialog's queued completion run before the fixture is torn down.
  host().closeAll();
  h.flush();
}

TEST_F(OverlayTest, DecisionDialogShowsTitleTextAndButtonsDismissFirst) {
  auto out = test::watch(showDecisionDialog(host(), confirmSpec()));
  auto* dialog = h.find<DecisionDialog>("confirm");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(h.texts().contains("Удалить устройство?"));
  EXPECT_TRUE(h.texts().contains("Оно выйдет из аккаунта."));
  const QStringList buttons = h.buttonTexts();
  // The spec lists "delete" first, so this order can only come from the dialog placing the dismiss
  // role first.
  EXPECT_LT(buttons.indexOf("Отмена"), buttons.indexOf("Удалить")) << buttons.join(", ");
  // Plain text format means markup in a spec's text is shown literally rather than rendered.
  EXPECT_EQ(h.find<QLabel>("dialogText")->textFormat(), Qt::PlainText);

  ASSERT_TRUE(h.click("delete"));
  // h.click evidently lets queued calls run, because done is already true here, unlike the raw
  // QTest click in the queued-call test.
  ASSERT_TRUE(out->done);
  EXPECT_EQ(out->value, QString("delete"));
  EXPECT_EQ(host().count(), 0);
}

TEST_F(OverlayTest, AFocusedDialogButtonShowsTheRingAndNothingOfTheStylesOwn) {
  DialogSpec spec = confirmSpec();
  spec.buttons = {{"go", "Продолжить", DialogButtonRole::confirm},
                  {"cancel", "Отмена", DialogButtonRole::dismiss}};
  auto out = test::watch(showDecisionDialog(host(), std::move(spec)));
  h.flush();
  auto* dialog = h.find<DecisionDialog>("confirm");
  ASSERT_NE(dialog, nullptr);
  for (const char* key : {"go", "cancel"}) {
    SCOPED_TRACE(key);
    QWidget* button = h.find(key);
    ASSERT_NE(button, nullptr);
    // Inside the ring, clear of its rounded corners: the fill and the label as they were, with
    // no box round the label.
    const int inset = theme::kFocusRingWidth + 2;
    // Example: if the ring width were 2, the rectangle shrinks by 4 px at top and bottom and by 12
    // px at each side, staying off the ring and its rounded corners.
    const int corner = 12;
    const QRect inside = QRect(button->mapTo(dialog, QPoint(0, 0)), button->size())
                             .adjusted(corner, inset, -corner, -inset);
    // Focusing the dialog itself leaves the button unfocused, so the "before" picture has no ring.
    dialog->setFocus(Qt::OtherFocusReason);
    // Lets any focus transition finish so neither picture catches an in-between frame.
    test::finishAnimations();
    const QImage before = dialog->grab(inside).toImage().convertToFormat(QImage::Format_RGB32);
    // Tab itself, which tells the style that the keyboard moves the focus.
    for (int i = 0; i < 4 && !button->hasFocus(); ++i) {
      QTest::keyClick(h.window().focusWidget(), Qt::Key_Tab);
    }
    ASSERT_TRUE(button->hasFocus());
    test::finishAnimations();
    // Proves the ring is really drawn, so an unchanged inside is not just the result of nothing
    // being painted.
    ASSERT_TRUE(test::FocusProbe::heldPixels(button, dialog) >= test::FocusProbe::kVisiblePixels);
    const QImage after = dialog->grab(inside).toImage().convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
      for (int x = 0; x < before.width(); ++x) {
        const QColor a = before.pixelColor(x, y);
        const QColor b = after.pixelColor(x, y);
        // A pixel counts as changed only when some channel moves by 6 or more; smaller differences
        // are tolerated.
        if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                      std::abs(a.blue() - b.blue())}) >= 6) {
          ++changed;
        }
      }
    }
    EXPECT_EQ(changed, 0);
  }
  host().closeAll();
  h.flush();
}

TEST_F(OverlayTest, ADestructiveButtonIsABoldRedLabelOnTheCard) {
  auto out = test::watch(showDecisionDialog(host(), confirmSpec()));
  auto* dialog = h.find<DecisionDialog>("confirm");
  ASSERT_NE(dialog, nullptr);
  QWidget* button = h.find("delete");
  ASSERT_NE(button, nullptr);
  EXPECT_GE(button->font().weight(), QFont::Bold);
  // Drawn as the dialog draws it: the card shows round the label, and the label is red.
  const QImage image =
      dialog->grab(QRect(button->mapTo(dialog, QPoint(0, 0)), button->size())).toImage();
  // Mid-width, 3 px below the button's top edge: above the label, where the card's fill should
  // show through, within 12 per channel.
  const QColor ground = image.pixelColor(image.width() / 2, 3);
  EXPECT_LE(std::abs(ground.red() - theme::cardFill().red()), 12) << ground.name().toStdString();
  EXPECT_LE(std::abs(ground.green() - theme::cardFill().green()), 12);
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Counts strongly red pixels; more than 20 of them means the label's glyphs themselves are
      // drawn in red.
      if (c.red() > 180 && c.green() < 150 && c.blue() < 170) ++red;
    }
  }
  EXPECT_GT(red, 20) << "the label's strokes are red";
  ASSERT_TRUE(h.click("cancel"));
}

TEST_F(OverlayTest, TheResultArrivesByAQueuedCallNotInsideTheClick) {
  auto out = test::watch(showDecisionDialog(host(), confirmSpec()));
  // A raw QTest click runs no queued calls, unlike h.click, so the result cannot have arrived yet.
  QTest::mouseClick(h.find("cancel"), Qt::LeftButton);
  EXPECT_FALSE(out->done);
  EXPECT_EQ(host().count(), 0) << "the overlay closes at once";
  h.flush();
  ASSERT_TRUE(out->done);
  EXPECT_EQ(out->value, QString("cancel"));
}

TEST_F(OverlayTest, EscapeAndTheScrimDismissWithNone) {
  auto byEscape = test::watch(showDecisionDialog(host(), confirmSpec()));
  h.press(Qt::Key_Escape);
  ASSERT_TRUE(byEscape->done);
  EXPECT_FALSE(byEscape->value.has_value());

  auto byScrim = test::watch(showDecisionDialog(host(), confirmSpec()));
  QWidget* card = host().top();
  // A click inside the card must not count as a press on the scrim.
  QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));  // inside: stays
  h.flush();
  EXPECT_FALSE(byScrim->done);
  pressScrim();
  h.flush();
  ASSERT_TRUE(byScrim->done);
  EXPECT_FALSE(byScrim->value.has_value());
}

TEST_F(OverlayTest, AnUndismissableOverlayRefusesEscapeAndTheScrim) {
  auto out = test::watch(showDecisionDialog(host(), confirmSpec(false)));
  h.press(Qt::Key_Escape);
  pressScrim();
  h.flush();
  EXPECT_FALSE(out->done);
  EXPECT_EQ(host().count(), 1);
  // The Escape and scrim presses must not have reached the page's field underneath.
  EXPECT_TRUE(field->text().isEmpty());
  // Even undismissable, the dialog still closes through its own buttons.
  ASSERT_TRUE(h.click("cancel"));
  EXPECT_EQ(out->value, QString("cancel"));
}

TEST_F(OverlayTest, EnterPressesTheLastButton) {
  DialogSpec spec = confirmSpec();
  spec.buttons = {{"cancel", "Отмена", DialogButtonRole::dismiss},
                  {"ok", "Готово", DialogButtonRole::confirm}};
  // Here the confirming button is last in the spec, and Enter must pick it.
  auto out = test::watch(showDecisionDialog(host(), spec));
  h.press(Qt::Key_Return);
  ASSERT_TRUE(out->done);
  EXPECT_EQ(out->value, QString("ok"));
}

TEST_F(OverlayTest, TheFirstFieldOfAFormTakesFocus) {
  auto* body = new QLineEdit;
  body->setObjectName("promo");
  // A body widget passed to the dialog becomes part of its form and should receive initial focus.
  auto* dialog = new DecisionDialog(confirmSpec(), body);
  auto waiting = host().show(dialog);
  EXPECT_EQ(h.window().focusWidget(), body);
  ASSERT_TRUE(h.typeInto("promo", "KIVO2026"));
  h.press(Qt::Key_Return);  // Enter in the field presses the confirming button
  // No overlay left shows that Enter in the field closed the dialog.
  EXPECT_EQ(host().count(), 0);
}

TEST_F(OverlayTest, AnAsyncConfirmKeepsTheDialogOpenAndBusyUntilItsWorkEnds) {
  int runs = 0;
  bool succeed = false;
  bool fail = false;
  DialogSpec spec = confirmSpec();
  // Each attempt waits one second of the harness's time; fail makes it throw and succeed decides
  // the value, so three clicks cover the refused, failing and accepted paths.
  spec.onConfirm = [&](QString key) -> QCoro::Task<bool> {
    EXPECT_EQ(key, "delete");
    ++runs;
    co_await TimeSource::current().sleepFor(std::chrono::seconds(1));
    if (fail) throw std::runtime_error("Сервер недоступен");
    co_return succeed;
  };
  auto out = test::watch(showDecisionDialog(host(), spec));
  auto* dialog = h.find<DecisionDialog>("confirm");

  ASSERT_TRUE(h.click("delete"));
  // While the work runs, the dismiss button is disabled and a child named "spinner" sits inside
  // the pressed button.
  EXPECT_TRUE(dialog->isBusy());
  EXPECT_FALSE(h.find("cancel")->isEnabled());
  EXPECT_NE(h.find("delete")->findChild<QWidget*>("spinner"), nullptr);
  h.press(Qt::Key_Escape);
  h.press(Qt::Key_Return);
  EXPECT_EQ(host().count(), 1) << "busy: neither Escape nor Enter acts";
  // Advancing the harness's clock by the coroutine's one second lets the first attempt finish and
  // return false.
  h.advance(std::chrono::seconds(1));
  EXPECT_FALSE(out->done) << "the work said no: the dialog stays for another try";
  EXPECT_FALSE(dialog->isBusy());
  // After a refused attempt the button shows its label again in place of the spinner.
  EXPECT_EQ(static_cast<QPushButton*>(h.find("delete"))->text(), "Удалить");

  fail = true;
  ASSERT_TRUE(h.click("delete"));
  h.advance(std::chrono::seconds(1));
  EXPECT_FALSE(out->done) << "a failure keeps it open too";

  fail = false;
  succeed = true;
  ASSERT_TRUE(h.click("delete"));
  h.advance(std::chrono::seconds(1));
  ASSERT_TRUE(out->done);
  EXPECT_EQ(out->value, QString("delete"));
  // Three clicks, three runs: a failed attempt is not retried on its own.
  EXPECT_EQ(runs, 3);
}

TEST_F(OverlayTest, ADismissingButtonSkipsTheConfirmWork) {
  int runs = 0;
  DialogSpec spec = confirmSpec();
  spec.onConfirm = [&](QString) -> QCoro::Task<bool> {
    ++runs;
    co_return true;
  };
  auto out = test::watch(showDecisionDialog(host(), spec));
  ASSERT_TRUE(h.click("cancel"));
  ASSERT_TRUE(out->done);
  EXPECT_EQ(out->value, QString("cancel"));
  // A dismiss-role button closes the dialog without starting onConfirm.
  EXPECT_EQ(runs, 0);
}

TEST_F(OverlayTest, FocusStaysInsideTheTopOverlayAndReturnsWhenItCloses) {
  ASSERT_EQ(h.window().focusWidget(), field);
  auto out = test::watch(showDecisionDialog(host(), confirmSpec()));
  Overlay* dialog = host().top();
  // With only buttons and no field, the dialog itself takes focus.
  EXPECT_EQ(h.window().focusWidget(), dialog) << "buttons only: the dialog itself takes focus";
  for (int i = 0; i < 5; ++i) {
    h.press(Qt::Key_Tab);
    // Five Tabs is more than the dialog's two buttons, so focus would have wrapped out of a dialog
    // that did not hold it.
    EXPECT_TRUE(dialog->isAncestorOf(h.window().focusWidget())) << "after Tab " << i + 1;
  }
  h.press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(dialog->isAncestorOf(h.window().focusWidget()));

  h.press(Qt::Key_Escape);
  // Focus goes back to the field it left, not to the first line edit that a plain fallback would
  // pick.
  EXPECT_EQ(h.window().focusWidget(), field);
}

TEST_F(OverlayTest, FocusGoesBackToTheSheetsFieldWhenADialogOverItCloses) {
  struct Case {
    const char* how;
    std::function<void()> close;
  };
  // Two ways of closing the upper dialog, each run with a fresh sheet.
  const Case cases[] = {
      {"Escape", [&] { h.press(Qt::Key_Escape); }},
      {"its button", [&] { ASSERT_TRUE(h.click("cancel")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto* sheet = new BottomSheet("Вход");
    auto* login = new QLineEdit(sheet);
    auto* password = new QLineEdit(sheet);
    sheet->contentLayout()->addWidget(login);
    sheet->contentLayout()->addWidget(password);
    auto out = test::watch(showBottomSheet<int>(host(), sheet));
    ASSERT_EQ(h.window().focusWidget(), login);
    // The second field, not the one the sheet starts in.
    h.press(Qt::Key_Tab);
    ASSERT_EQ(h.window().focusWidget(), password);
    auto dialog = test::watch(showDecisionDialog(host(), confirmSpec()));
    // The dialog's own buttons or the dialog itself must now hold focus.
    ASSERT_TRUE(host().top()->isAncestorOf(h.window().focusWidget()) ||
                h.window().focusWidget() == host().top());
    c.close();
    h.flush();
    EXPECT_TRUE(dialog->done);
    EXPECT_EQ(host().top(), sheet);
    EXPECT_EQ(h.window().focusWidget(), password);
    // Escape now closes the sheet, leaving the host empty for the next case.
    h.press(Qt::Key_Escape);
    EXPECT_TRUE(out->done);
  }
}

// The control a sheet was opened from is made anew and stays busy a while after the sheet
// closes: the focus waits on the nearest control of its card, then goes back to it. Also where
// the host covers a view inside the window (the module's root view), not the window itself.
TEST_F(OverlayTest, FocusFollowsTheControlASheetCameFromThroughARebuildAndItsBusySpell) {
  // Runs once with the host covering the whole window and once covering an inner view.
  for (const bool inner : {false, true}) {
    SCOPED_TRACE(inner ? "a view inside the window" : "the window");
    // A window of its own rather than the harness's, so keys and focus go through
    // QApplication::focusWidget.
    QWidget window;
    window.resize(400, 720);
    QWidget* view = &window;
    if (inner) {
      view = new QWidget(&window);
      view->setObjectName("rootView");
      (new QVBoxLayout(&window))->addWidget(view);
    }
    auto* pages = new QStackedWidget(view);
    pages->setObjectName("pages");
    (new QVBoxLayout(view))->addWidget(pages);
    auto* page = new QWidget(pages);
    page->setObjectName("page");
    pages->addWidget(page);
    auto* column = new QVBoxLayout(page);
    // Builds a card with "open" and "other" buttons; busy disables "open", which a disabled widget
    // cannot take focus.
    auto makeCard = [&](bool busy) {
      auto* card = new QWidget(page);
      card->setObjectName("card");
      auto* row = new QHBoxLayout(card);
      for (const char* name : {"open", "other"}) {
        auto* button = new QPushButton(name, card);
        button->setObjectName(name);
        row->addWidget(button);
      }
      card->findChild<QWidget*>("open")->setEnabled(!busy);
      column->addWidget(card);
      return card;
    };
    QWidget* card = makeCard(false);
    auto* overlays = new OverlayHost(view);
    window.show();
    window.activateWindow();
    // Without an active window, setFocus and key events would not take effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    card->findChild<QWidget*>("open")->setFocus(Qt::TabFocusReason);

    auto out = test::watch(showBottomSheet<int>(*overlays, new BottomSheet("Доступ")));
    // The page is built anew under the sheet, its control busy.
    delete card;
    card = makeCard(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    h.flush();
    ASSERT_TRUE(out->done);
    EXPECT_EQ(QApplication::focusWidget(), card->findChild<QWidget*>("other"));
    card->findChild<QWidget*>("open")->setEnabled(true);
    h.flush();
    EXPECT_EQ(QApplication::focusWidget(), card->findChild<QWidget*>("open"));
  }
}

TEST_F(OverlayTest, FocusReturnsToThePageWhenTheOverlayItCameFromClosedFirst) {
  // The lower overlay, whose button holds focus when the upper dialog opens.
  auto lower = ProgressDialog::open(host(), "Проверка", "");
  auto* busyButton = new QPushButton("Стоп", host().top());
  busyButton->setObjectName("stop");
  busyButton->show();
  busyButton->setFocus();
  auto upper = test::watch(showDecisionDialog(host(), confirmSpec()));
  // Resetting the handle closes the progress dialog while it is still covered by the decision
  // dialog.
  lower.reset();  // the flow under the dialog ends first
  h.press(Qt::Key_Escape);
  EXPECT_EQ(host().count(), 0);
  // The overlay that focus came from is gone, so focus falls through to the page's field.
  EXPECT_EQ(h.window().focusWidget(), field);
}

TEST_F(OverlayTest, FocusThatFallsOutOfTheSheetComesBackSoKeysNeverReachThePage) {
  struct Case {
    const char* how;
    std::function<void(QWidget* box, QLineEdit* code)> drop;
  };
  // Two ways focus can leave the field without another sheet widget taking it.
  const Case cases[] = {
      {"the field clears its focus", [](QWidget*, QLineEdit* code) { code->clearFocus(); }},
      {"the field's box is disabled", [](QWidget* box, QLineEdit*) { box->setEnabled(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto* sheet = new BottomSheet("Промокод");
    auto* box = new QWidget(sheet);
    auto* code = new QLineEdit(box);
    (new QVBoxLayout(box))->addWidget(code);
    sheet->contentLayout()->addWidget(box);
    sheet->contentLayout()->addWidget(new QPushButton("Оплатить", sheet));
    auto out = test::watch(showBottomSheet<int>(host(), sheet));
    ASSERT_EQ(h.window().focusWidget(), code);
    c.drop(box, code);
    h.flush();
    // After a flush the sheet itself holds focus, so nothing on the page can receive keys.
    EXPECT_EQ(h.window().focusWidget(), sheet);
    for (int i = 0; i < 3; ++i) {
      h.press(Qt::Key_Tab);
      EXPECT_TRUE(sheet->isAncestorOf(h.window().focusWidget())) << "after Tab " << i + 1;
    }
    h.press(Qt::Key_Escape);
    EXPECT_TRUE(out->done);
    EXPECT_EQ(host().count(), 0);
  }
}

TEST_F(OverlayTest, ShiftTabLeavesAFieldThatHandsItsFocusToAnInnerEdit) {
  auto* sheet = new BottomSheet("Сброс пароля");
  QLineEdit* edits[2] = {};
  // Each frame is focusable but hands focus to its edit through a focus proxy.
  for (QLineEdit*& edit : edits) {
    // A field as the form's fields are made: a focusable frame whose edit takes its focus.
    auto* frame = new QWidget(sheet);
    frame->setFocusPolicy(Qt::StrongFocus);
    edit = new QLineEdit(frame);
    (new QVBoxLayout(frame))->addWidget(edit);
    frame->setFocusProxy(edit);
    sheet->contentLayout()->addWidget(frame);
  }
  auto out = test::watch(showBottomSheet<int>(host(), sheet));
  edits[1]->setFocus(Qt::TabFocusReason);
  // Shift+Tab must move to the previous edit, not stop on the frame whose proxy is the current
  // edit.
  h.press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(h.window().focusWidget(), edits[0]);
  h.press(Qt::Key_Tab);
  EXPECT_EQ(h.window().focusWidget(), edits[1]);
}

TEST_F(OverlayTest, OverlaysStackAndEscapeClosesOnlyTheTopOne) {
  auto lower = test::watch(showDecisionDialog(host(), confirmSpec()));
  DialogSpec second = confirmSpec();
  second.objectName = "second";
  auto upper = test::watch(showDecisionDialog(host(), second));
  ASSERT_EQ(host().count(), 2);
  EXPECT_EQ(host().top()->objectName(), "second");
  QWidget* lowerButton = h.find("confirm")->findChild<QWidget*>("delete");
  // The harness reports the lower dialog's button as covered while the upper dialog is on top.
  EXPECT_TRUE(h.unusableReason(lowerButton).startsWith("covered")) << "under the upper one";
  h.press(Qt::Key_Escape);
  EXPECT_TRUE(upper->done);
  EXPECT_FALSE(lower->done);
  EXPECT_EQ(host().top()->objectName(), "confirm");
}

TEST_F(OverlayTest, CloseAllEndsEveryOverlayAlsoUndismissableOnes) {
  auto progress = ProgressDialog::open(host(), "Подключение", "");
  auto out = test::watch(showDecisionDialog(host(), confirmSpec(false)));
  ASSERT_EQ(host().count(), 2);

  host().closeAll();
  // closeAll removes the overlays at once; the awaiting task is completed only after the flush.
  EXPECT_EQ(host().count(), 0);
  EXPECT_FALSE(progress->isOpen());
  h.flush();
  ASSERT_TRUE(out->done);
  EXPECT_FALSE(out->value.has_value());
  // With no overlays left, the host itself is hidden.
  EXPECT_FALSE(host().isVisible());
}

TEST_F(OverlayTest, TheHostGoingAwayCompletesAwaitingFlowsWithNone) {
  auto* window = new QWidget;
  // The host is a child of its own window, so deleting the window deletes the host too.
  auto* own = new OverlayHost(window);
  auto out = test::watch(showDecisionDialog(*own, confirmSpec(false)));
  delete window;
  // Destruction does not complete the task synchronously; the value arrives with the next flush.
  EXPECT_FALSE(out->done);
  h.flush();
  ASSERT_TRUE(out->done);
  EXPECT_FALSE(out->value.has_value());
}

TEST_F(OverlayTest, ABottomSheetGivesTheValueItFinishesWith) {
  auto* sheet = new BottomSheet("Протокол");
  auto* choice = new QPushButton("WireGuard", sheet);
  choice->setObjectName("wireguard");
  // The sheet's value comes from finish, called here from the button's click.
  QObject::connect(choice, &QPushButton::clicked, sheet, [sheet] { sheet->finish(2); });
  sheet->contentLayout()->addWidget(choice);
  auto out = test::watch(showBottomSheet<int>(host(), sheet));
  // A sheet is aligned with the bottom edge of the window.
  EXPECT_EQ(host().top()->geometry().bottom(), h.window().rect().bottom());
  EXPECT_TRUE(h.texts().contains("Протокол"));
  ASSERT_TRUE(h.click("wireguard"));
  ASSERT_TRUE(out->done);
  EXPECT_EQ(out->value, 2);
}

TEST_F(OverlayTest, TheHostCoversTheWindowAndPlacesItsOverlays) {
  auto waiting = host().show(new BottomSheet("Выбор"), OverlayPlacement::bottomSheet);
  // The host spans the whole window.
  EXPECT_EQ(host().geometry(), h.window().rect());
  QWidget* sheet = host().top();
  EXPECT_EQ(sheet->geometry().bottom(), h.window().rect().bottom());
  // A bottom sheet takes the full width of the 400 px wide window.
  EXPECT_EQ(sheet->width(), 400);

  auto dialog = host().show(new DecisionDialog(confirmSpec()));
  QWidget* card = host().top();
  // A dialog card is at most 360 px wide and centred in the window.
  EXPECT_LE(card->width(), 360);
  EXPECT_NEAR(card->geometry().center().x(), 200, 1);
  EXPECT_NEAR(card->geometry().center().y(), 360, 1);
}

TEST_F(OverlayTest, ProgressDialogShowsTheFractionAndClosesWithItsHandle) {
  auto progress = ProgressDialog::open(host(), "Загрузка", "Файл журнала");
  ASSERT_TRUE(progress->isOpen());
  EXPECT_FALSE(host().top()->isDismissible());
  // A progress dialog is undismissable, so Escape leaves it open.
  h.press(Qt::Key_Escape);
  EXPECT_TRUE(progress->isOpen());

  struct Case {
    double fraction;
    bool indeterminate;
    QString percent;
  };
  // Negative fractions mean indeterminate (bar maximum 0, no percent shown); others are clamped
  // and rounded, e.g. 0.996 shows "100%" and 1.7 is capped at "100%".
  for (const Case& c :
       {Case{-1, true, ""}, Case{0, false, "0%"}, Case{0.4, false, "40%"},
        Case{0.996, false, "100%"}, Case{1.7, false, "100%"}, Case{-0.01, true, ""}}) {
    progress->setFraction(c.fraction);
    EXPECT_EQ(progress->bar()->maximum() == 0, c.indeterminate) << c.fraction;
    // A hidden percent label is treated as empty text, so indeterminate cases expect "".
    EXPECT_EQ(progress->percent()->isVisible() ? progress->percent()->text() : QString(), c.percent)
        << c.fraction;
  }
  progress->setText("Почти готово");
  EXPECT_TRUE(h.texts().contains("Почти готово"));

  // Resetting the handle is how the progress dialog is closed.
  progress.reset();
  EXPECT_EQ(host().count(), 0);
}

}  // namespace
}  // namespace kivo
