// Every focusable control of the kit shows the keyboard focus plainly, and only where the
// keyboard moved it: a click, a code-given focus without keyboard use and Qt's own move off a
// control a click disabled leave none.

#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/collapsible_section.h"
#include "app/core/widgets/cred_field.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_view.h"
#include "app/core/widgets/radio_mark.h"
#include "app/core/widgets/tap_card.h"
#include "app/core/widgets/text_link.h"
#include "app/core/widgets/toggle_switch.h"
#include "tests/support/screen/focus_probe.h"
#include "tests/support/screen/themed_application.h"

namespace kivo {
namespace {

using test::FocusProbe;

struct Control {
  const char* name;
  std::function<QWidget*(QWidget* parent)> make;
  bool ringOnlyFromKeys = true;  // a field shows the focus however it came
};

QWidget* checkedToggle(QWidget* parent) {
  auto* toggle = new ToggleSwitch(parent);
  toggle->setChecked(true);
  return toggle;
}

QWidget* pageView(QWidget* parent) {
  auto* view = new PageView(parent);
  for (int i = 0; i < 3; ++i) view->addPage(plainLabel(QString::number(i)));
  view->setMinimumHeight(120);
  return view;
}

const Control kControls[] = {
    {"GradientButton",
     [](QWidget* p) { return new GradientButton(QStringLiteral("Войти"), [] {}, p); }},
    {"IconButton", [](QWidget* p) { return new IconButton(QStringLiteral("settings"), 24, p); }},
    {"FlatButton accent",
     [](QWidget* p) { return new FlatButton(theme::accentButton(), QStringLiteral("Сменить"), p); }},
    {"FlatButton amber",
     [](QWidget* p) { return new FlatButton(theme::amberButton(), QStringLiteral("Оформить"), p); }},
    {"FlatButton light",
     [](QWidget* p) { return new FlatButton(theme::lightButton(), QStringLiteral("Далее"), p); }},
    {"FlatButton dark outline",
     [](QWidget* p) {
       return new FlatButton(theme::darkOutlineButton(), QStringLiteral("Обновить"), p);
     }},
    {"FlatButton faint outline",
     [](QWidget* p) {
       return new FlatButton(theme::faintOutlineButton(), QStringLiteral("Ещё"), p);
     }},
    {"FlatButton quiet",
     [](QWidget* p) { return new FlatButton(theme::quietButton(), QStringLiteral("Сброс"), p); }},
    {"FlatButton danger",
     [](QWidget* p) { return new FlatButton(theme::dangerButton(), QStringLiteral("Выйти"), p); }},
    {"FlatButton secondary",
     [](QWidget* p) {
       return new FlatButton(theme::secondaryButton(), QStringLiteral("Диагностика"), p);
     }},
    {"TapCard",
     [](QWidget* p) {
       auto* card = new account::TapCard(p);
       card->contentLayout()->addWidget(plainLabel(QStringLiteral("Устройства")));
       return card;
     }},
    {"CredField",
     [](QWidget* p) { return new CredField(QStringLiteral("Логин"), QStringLiteral("ivan"), p); }},
    {"TextLink", [](QWidget* p) { return new TextLink(QStringLiteral("Забыли пароль?"), p); }},
    {"ToggleSwitch off", [](QWidget* p) { return new ToggleSwitch(p); }},
    {"ToggleSwitch on", checkedToggle},
    {"RadioMark", [](QWidget* p) { return new RadioMark(QStringLiteral("Месяц"), p); }},
    {"CollapsibleSection header",
     [](QWidget* p) {
       auto* section = new CollapsibleSection(QStringLiteral("Раздел"), plainLabel("x"), false, p);
       return section->header();
     }},
    {"PageView", pageView},
    {"AppTextField",
     [](QWidget* p) {
       return new AppTextField(AppTextField::Options{.hint = QStringLiteral("Логин")}, p);
     },
     false},
};

TEST(FocusLook, EveryFocusableControlShowsTheKeyboardFocus) {
  test::themedApplication();
  for (const Control& c : kControls) {
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme::pageBackground());
    window.setPalette(palette);
    auto* column = new QVBoxLayout(&window);
    QWidget* control = c.make(&window);
    // A control made inside another (the section's header) is laid out with its holder.
    QWidget* holder = control->parentWidget() == &window ? control : control->parentWidget();
    column->addWidget(holder);
    column->addStretch(1);
    window.resize(360, 260);
    window.show();
    ASSERT_NE(control->focusPolicy() & Qt::TabFocus, 0) << c.name;

    EXPECT_GE(FocusProbe::changedPixels(control), FocusProbe::kVisiblePixels)
        << c.name << ": Tab gives it the focus, and it must show";
    if (c.ringOnlyFromKeys) {
      EXPECT_LT(FocusProbe::changedPixels(control, Qt::MouseFocusReason), FocusProbe::kNoRing)
          << c.name << ": a click leaves no ring behind";
    }
  }
}

// A window with a plain Tab stop before the control, the control, and a stand-in for an overlay
// that takes the focus and gives it back.
struct Scene {
  QWidget window;
  QWidget* before = nullptr;
  QWidget* control = nullptr;
  QWidget* overlay = nullptr;

  explicit Scene(const Control& c) {
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme::pageBackground());
    window.setPalette(palette);
    auto* column = new QVBoxLayout(&window);
    before = plainStop(QStringLiteral("before"));
    column->addWidget(before);
    control = c.make(&window);
    QWidget* holder = control->parentWidget() == &window ? control : control->parentWidget();
    column->addWidget(holder);
    overlay = plainStop(QStringLiteral("overlay"));
    column->addWidget(overlay);
    column->addStretch(1);
    window.resize(360, 320);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window, 2000);
  }

  QWidget* plainStop(const QString& name) {
    auto* stop = new QWidget(&window);
    stop->setObjectName(name);
    stop->setFocusPolicy(Qt::StrongFocus);
    stop->setFixedHeight(24);
    return stop;
  }

  // What the control shows for holding the focus now.
  bool ring() { return FocusProbe::heldPixels(control, overlay) >= FocusProbe::kVisiblePixels; }
  bool none() { return FocusProbe::heldPixels(control, overlay) < FocusProbe::kNoRing; }

  void clickOn(QWidget* target) {
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    QApplication::processEvents();
  }
  // Tab on `from`, which holds the focus.
  void tabFrom(QWidget* from) {
    QTest::keyClick(from, Qt::Key_Tab);
    QApplication::processEvents();
  }
};

constexpr Qt::FocusReason kGivenBackByCode[] = {Qt::OtherFocusReason, Qt::PopupFocusReason,
                                                Qt::ActiveWindowFocusReason};

TEST(FocusLook, TheRingFollowsTheKeyboardOnlyAndComesBackAsItWent) {
  test::themedApplication();
  for (const Control& c : kControls) {
    if (!c.ringOnlyFromKeys) continue;
    SCOPED_TRACE(c.name);
    {
      Scene s(c);
      // No key used in the window yet: focus given by code shows nothing.
      for (Qt::FocusReason reason : kGivenBackByCode) {
        s.control->setFocus(reason);
        EXPECT_TRUE(s.none()) << "focus given by code, reason " << reason;
        s.before->setFocus(reason);
      }
      s.clickOn(s.control);
      ASSERT_TRUE(s.control->hasFocus());
      EXPECT_TRUE(s.none()) << "a click";
      // An overlay takes the focus and gives it back after the click: still nothing.
      for (Qt::FocusReason reason : kGivenBackByCode) {
        s.overlay->setFocus(Qt::PopupFocusReason);
        QTest::keyClick(s.overlay, Qt::Key_Escape);
        s.control->setFocus(reason);
        EXPECT_TRUE(s.none()) << "after an overlay closed, reason " << reason;
      }
    }
    {
      Scene s(c);
      s.before->setFocus(Qt::OtherFocusReason);
      s.tabFrom(s.before);
      ASSERT_EQ(s.window.focusWidget(), s.control);
      EXPECT_TRUE(s.ring()) << "Tab";
      // Taken by an overlay that Escape closes: the ring comes back with the focus.
      for (Qt::FocusReason reason : kGivenBackByCode) {
        s.overlay->setFocus(Qt::PopupFocusReason);
        QTest::keyClick(s.overlay, Qt::Key_Escape);
        s.control->setFocus(reason);
        EXPECT_TRUE(s.ring()) << "back from an overlay closed by a key, reason " << reason;
      }
      // Closed by a click instead: the control gets its focus back without a ring.
      s.overlay->setFocus(Qt::PopupFocusReason);
      s.clickOn(s.overlay);
      s.control->setFocus(Qt::OtherFocusReason);
      EXPECT_TRUE(s.none()) << "back from an overlay closed by a click";
      // A click on the control that holds the keyboard's ring takes the ring away.
      s.before->setFocus(Qt::OtherFocusReason);
      s.tabFrom(s.before);
      ASSERT_TRUE(s.ring());
      s.clickOn(s.control);
      EXPECT_TRUE(s.none()) << "a click on the focused control";
    }
    {
      // A click disables the control that holds the focus, and Qt passes it on with Tab's
      // reason: that is no keyboard move.
      Scene s(c);
      s.clickOn(s.before);
      ASSERT_TRUE(s.before->hasFocus());
      s.before->setEnabled(false);
      QApplication::processEvents();
      ASSERT_EQ(s.window.focusWidget(), s.control);
      EXPECT_TRUE(s.none()) << "focus passed on from a control a click disabled";
      // The same after a key: the keyboard user sees where the focus went.
      s.before->setEnabled(true);
      s.before->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(s.before, Qt::Key_Space);
      s.before->setEnabled(false);
      QApplication::processEvents();
      ASSERT_EQ(s.window.focusWidget(), s.control);
      EXPECT_TRUE(s.ring()) << "focus passed on after a key";
    }
    {
      // Put on the control afresh by code, as an opening overlay does with its first control:
      // the ring when a key opened it, none when a click did.
      Scene s(c);
      s.before->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(s.before, Qt::Key_Return);
      s.control->setFocus(Qt::PopupFocusReason);
      EXPECT_TRUE(s.ring()) << "first control of an overlay a key opened";
    }
    {
      Scene s(c);
      s.clickOn(s.before);
      s.control->setFocus(Qt::PopupFocusReason);
      EXPECT_TRUE(s.none()) << "first control of an overlay a click opened";
    }
  }
}

TEST(FocusLook, ALinksRingKeepsClearOfItsText) {
  test::themedApplication();
  QWidget window;
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, theme::pageBackground());
  window.setPalette(palette);
  auto* column = new QVBoxLayout(&window);
  auto* link = new TextLink(QStringLiteral("Забыли пароль?"), &window);
  column->addWidget(link, 0, Qt::AlignHCenter);
  column->addStretch(1);
  window.resize(360, 200);
  window.show();
  window.activateWindow();
  (void)QTest::qWaitForWindowActive(&window, 2000);
  auto draw = [&] {
    QApplication::processEvents();
    return window.grab(QRect(link->mapTo(&window, QPoint(0, 0)), link->size()))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  auto visible = [](QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())}) >= FocusProbe::kVisibleStep;
  };
  // The window's activation may have focused the link already.
  link->clearFocus();
  const QImage plain = draw();
  link->setFocus(Qt::TabFocusReason);
  const QImage focused = draw();

  // The text's ink, and the ring's pixels.
  const QColor ground = theme::pageBackground();
  QRect ink;
  std::vector<QPoint> ring;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      if (visible(plain.pixelColor(x, y), ground)) ink |= QRect(x, y, 1, 1);
      if (visible(plain.pixelColor(x, y), focused.pixelColor(x, y))) ring.emplace_back(x, y);
    }
  }
  ASSERT_FALSE(ink.isEmpty());
  ASSERT_GE(static_cast<int>(ring.size()), FocusProbe::kVisiblePixels);
  int gap = std::numeric_limits<int>::max();
  for (const QPoint& p : ring) {
    const int dx = std::max({ink.left() - p.x(), 0, p.x() - ink.right()});
    const int dy = std::max({ink.top() - p.y(), 0, p.y() - ink.bottom()});
    gap = std::min(gap, std::max(dx, dy));
  }
  EXPECT_GE(gap, 4) << "the ring comes within " << gap << " px of the text";
}

}  // namespace
}  // namespace kivo
