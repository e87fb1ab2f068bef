// Every focusable control of the kit shows the keyboard focus plainly, and a click leaves none.

#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/collapsible_section.h"
#include "app/core/widgets/credential_field.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_view.h"
#include "app/core/widgets/radio_mark.h"
#include "app/core/widgets/tap_card.h"
#include "app/core/widgets/text_link.h"
#include "app/core/widgets/toggle_switch.h"
#include "tests/support/screen/themed_application.h"
#include "tests/support/screen/focus_probe.h"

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
      EXPECT_LT(FocusProbe::changedPixels(control, Qt::MouseFocusReason), 8)
          << c.name << ": a click leaves no ring behind";
    }
  }
}

}  // namespace
}  // namespace kivo
