/*
 * Tests the themed surface widgets by rendering them and reading pixels: GlassCard fill and
 * border, Frosted's blurred and tinted backdrop, AppTabView layout, fade, clearing and Tab order,
 * GradientScaffold's back button, and Skeleton's pulse. Two painters give Frosted a known
 * backdrop: Halves provides a sharp white-black edge, and Spot provides a small square that
 * toggles with a partial repaint. Colour checks allow a tolerance through test::near. Lines of
 * lightness samples are reduced to their steepest step to tell a sharp edge (255) from a blurred
 * one.
 */
#include "app/core/widgets/app_tab_view.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/frosted.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/skeleton.h"
#include "app/core/theme/app_theme.h"
#include "tests/support/screen/themed_application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

#include <gtest/gtest.h>

namespace kivo {
namespace {

// grab() paints the widget afresh into a pixmap, so this works for widgets that were never shown.
QImage render(QWidget& widget) { return widget.grab().toImage(); }

TEST(GlassCard, FillsSolidOrWithTheGradientAndDrawsItsBorder) {
  test::themedApplication();
  GlassCard plain;
  plain.resize(200, 120);
  EXPECT_TRUE(plain.hasSolidFill());
  const QImage plainImage = render(plain);
  // The card's centre (100, 60) shows the plain fill.
  EXPECT_TRUE(test::near(plainImage.pixelColor(100, 60), theme::cardFill()));
  // The default border is the hairline over the card's own fill.
  EXPECT_FALSE(test::near(plainImage.pixelColor(0, 60), theme::cardFill(), 0));

  GlassCard highlighted;
  highlighted.resize(200, 120);
  highlighted.setGradient(theme::accentCardStops());
  highlighted.setBorderColor(QColor(Qt::red));
  EXPECT_FALSE(highlighted.hasSolidFill());
  const QImage image = render(highlighted);
  const QColor centre = image.pixelColor(100, 60);
  // With the gradient, the centre differs from the solid fill by more than 10.
  EXPECT_FALSE(test::near(centre, theme::cardFill(), 10));
  // Top-left and bottom-right follow the gradient's ends.
  EXPECT_GT(image.pixelColor(30, 30).lightness(), image.pixelColor(170, 90).lightness());
  // The left, top and right edge pixels all take the red border colour.
  EXPECT_TRUE(test::near(image.pixelColor(0, 60), QColor(Qt::red)));
  EXPECT_TRUE(test::near(image.pixelColor(100, 0), QColor(Qt::red)));
  EXPECT_TRUE(test::near(image.pixelColor(199, 60), QColor(Qt::red)));
}

// Two halves, white and black (or the other way round), their edge across the middle.
class Halves final : public QWidget {
 public:
  // split picks the cut: Horizontal puts the halves side by side, Vertical stacks them.
  explicit Halves(QWidget* parent, Qt::Orientation split = Qt::Horizontal)
      : QWidget(parent), _split(split) {}
  void swap() {
    _whiteFirst = !_whiteFirst;
    update();
  }

 protected:
  // Fills everything with the second colour, then the first half with the first; in a
  // 320-pixel-wide Horizontal widget the edge falls between x 159 and 160.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect first = _split == Qt::Horizontal ? QRect(0, 0, width() / 2, height())
                                                 : QRect(0, 0, width(), height() / 2);
    p.fillRect(rect(), _whiteFirst ? Qt::black : Qt::white);
    p.fillRect(first, _whiteFirst ? Qt::white : Qt::black);
  }

 private:
  Qt::Orientation _split;
  bool _whiteFirst = true;
};

// The lightness of `image` along the line through `from` in `direction`, `count` pixels.
std::vector<int> lightness(const QImage& image, QPoint from, QPoint direction, int count) {
  std::vector<int> line;
  for (int i = 0; i < count; ++i) {
    line.push_back(image.pixelColor(from + i * direction).lightness());
  }
  return line;
}

// Largest absolute jump between neighbouring samples: {255, 255, 0} gives 255, and a ramp in steps
// of 10 gives 10; fewer than two samples give 0.
int steepestStep(const std::vector<int>& line) {
  int steepest = 0;
  for (size_t i = 1; i < line.size(); ++i) {
    steepest = std::max(steepest, std::abs(line[i] - line[i - 1]));
  }
  return steepest;
}

TEST(Frosted, BlursWhatLiesBeneathUnderItsTint) {
  test::themedApplication();
  // A panel across the edge between the halves, split left-right and top-bottom.
  struct Case {
    Qt::Orientation split;
    QRect panel;
    QPoint outside;  // a point beside the panel just before the edge
    QPoint across;   // one pixel further across the edge
  };
  // Horizontal: the panel spans x 40..279 across the edge at x 160, and outside (140, 30) lies
  // above it, 20 px before the edge. Vertical: the panel spans y 50..159 across the edge at y 100,
  // and outside (290, 80) lies to its right, 20 px above the edge.
  const Case cases[] = {
      {Qt::Horizontal, QRect(40, 60, 240, 80), QPoint(140, 30), QPoint(1, 0)},
      {Qt::Vertical, QRect(60, 50, 200, 110), QPoint(290, 80), QPoint(0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.split);
    QWidget host;
    host.resize(320, 200);
    auto* beneath = new Halves(&host, c.split);
    beneath->setGeometry(host.rect());
    // Transparent tint and no border, so only the blur shows under the panel.
    auto* panel = new Frosted(&host, 0, Qt::transparent, 20);
    panel->setBorderColor(std::nullopt);
    panel->setGeometry(c.panel);
    // Both splits cut the 320 by 200 host through its centre, so the edge point is the same in
    // both cases.
    const QPoint edge = c.split == Qt::Horizontal ? QPoint(160, 100) : QPoint(160, 100);
    // Along the line from the panel's first pixel to its last, across the edge.
    const QPoint start = c.split == Qt::Horizontal ? QPoint(c.panel.left(), edge.y())
                                                   : QPoint(edge.x(), c.panel.top());
    // Samples cover the panel's full extent across the edge: 240 px from x 40, or 110 px from y
    // 50.
    const int length = c.split == Qt::Horizontal ? c.panel.width() : c.panel.height();

    // Beside the panel the edge stays sharp; under it white runs into black over tens of
    // pixels, centred on the edge beneath, and the rims far from the edge keep the colours
    // beneath (no dark fringe).
    QImage image = host.grab().toImage();
    // 40 samples from outside the panel cross the edge with a full 255 jump, so the backdrop
    // beside the panel stays unblurred.
    EXPECT_EQ(steepestStep(lightness(image, c.outside, c.across, 40)), 255);
    const std::vector<int> under = lightness(image, start, c.across, length);
    // Under the panel no step reaches 16, and 20 px either side of the edge the lightness is
    // already below 230 or above 25, so the blur spreads over tens of pixels.
    EXPECT_LT(steepestStep(under), 16);
    EXPECT_LT(image.pixelColor(edge - 20 * c.across).lightness(), 230);
    EXPECT_GT(image.pixelColor(edge + 20 * c.across).lightness(), 25);
    // The first sample below half lightness marks the crossing, which must lie within 2 px of the
    // edge along the line, so the blur is centred and not shifted.
    const auto middle = std::find_if(under.begin(), under.end(), [](int l) { return l < 128; });
    const QPoint crossing = start + static_cast<int>(middle - under.begin()) * c.across;
    EXPECT_NEAR(QPoint::dotProduct(crossing, c.across), QPoint::dotProduct(edge, c.across), 2);
    EXPECT_GT(under.front(), 245);
    EXPECT_LT(under.back(), 10);

    // With blur 0 the full 255 step must come back under the panel.
    panel->setBlur(0);
    image = host.grab().toImage();
    EXPECT_EQ(steepestStep(lightness(image, start, c.across, length)), 255) << "no blur: sharp";
  }

  // The tint lies over the blurred backdrop.
  QWidget host;
  host.resize(320, 200);
  (new Halves(&host))->setGeometry(host.rect());
  auto* tinted = new Frosted(&host, 0, theme::frostedTint(), 20);
  tinted->setBorderColor(std::nullopt);
  tinted->setGeometry(40, 60, 240, 80);
  const QImage image = host.grab().toImage();
  const QColor tint = theme::frostedTint();
  // Expected colour of the tint laid over pure white, blended per channel: with alpha 0.25 and a
  // red of 40, 255 * 0.75 + 40 * 0.25 = 201.25, which rounds to 201.
  const double a = tint.alphaF();
  const QColor whiteUnderTint(qRound(255 * (1 - a) + tint.red() * a),
                              qRound(255 * (1 - a) + tint.green() * a),
                              qRound(255 * (1 - a) + tint.blue() * a));
  // (42, 100) lies just inside the panel's left rim, over the white half and 118 px from the edge,
  // so the blurred backdrop there is still white.
  EXPECT_TRUE(test::near(image.pixelColor(42, 100), whiteUnderTint, 4))
      << image.pixelColor(42, 100).name().toStdString();
}

// Black, with a white square that comes and goes; only the square is repainted.
class Spot final : public QWidget {
 public:
  using QWidget::QWidget;
  // The square spans x 150..169 and y 90..109, inside the panel placed at x 40..279, y 60..139.
  static constexpr QRect kSquare{150, 90, 20, 20};
  void toggle() {
    _lit = !_lit;
    // Only the square is invalidated, so any change beyond it under the panel has to be repainted
    // by the panel itself.
    update(kSquare);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (_lit) p.fillRect(kSquare, Qt::white);
  }

 private:
  bool _lit = false;
};

TEST(Frosted, FollowsAChangeBeneathItOnScreen) {
  test::themedApplication();
  QWidget host;
  host.resize(320, 200);
  auto* beneath = new Spot(&host);
  beneath->setGeometry(host.rect());
  auto* panel = new Frosted(&host, 0, Qt::transparent, 20);
  panel->setBorderColor(std::nullopt);
  panel->setGeometry(40, 60, 240, 80);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // Reads the pixels actually on screen, because grab() would paint everything afresh and hide a
  // repaint that never happened.
  auto onScreen = [&] { return host.screen()->grabWindow(host.winId()).toImage(); };
  QTest::qWait(20);
  // Beside the square, inside the panel: the square's glow reaches there once it is lit, though
  // only the square itself asked for a repaint.
  const QPoint beside = Spot::kSquare.topLeft() - QPoint(12, 0) + QPoint(0, 10);
  EXPECT_LT(onScreen().pixelColor(beside).lightness(), 3);
  beneath->toggle();
  // The waits give the window time to repaint before the screen is read.
  QTest::qWait(50);
  EXPECT_GT(onScreen().pixelColor(beside).lightness(), 8);
  beneath->toggle();
  QTest::qWait(50);
  EXPECT_LT(onScreen().pixelColor(beside).lightness(), 3);
}

TEST(AppTabView, ItemsStartBelowTheTopBarAndFadeUnderIt) {
  test::themedApplication();
  QWidget host;
  // A black window behind a red item, so the fade shows as red turning into black.
  host.setAutoFillBackground(true);
  QPalette palette = host.palette();
  palette.setColor(QPalette::Window, Qt::black);
  host.setPalette(palette);
  auto* tab = new AppTabView(QStringLiteral("Поддержка"), QStringLiteral("Мы на связи"), &host);
  host.resize(400, 600);
  tab->resize(400, 600);
  auto* item = new QWidget;
  item->setAutoFillBackground(true);
  QPalette red = item->palette();
  red.setColor(QPalette::Window, Qt::red);
  item->setPalette(red);
  item->setFixedHeight(1200);
  tab->addItem(item);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

  ASSERT_NE(tab->subtitleLabel(), nullptr);
  // The item's top in viewport coordinates, which is also the scroll value at which the item
  // reaches the top edge.
  const int itemTop = item->mapTo(tab->viewport(), QPoint(0, 0)).y();
  EXPECT_GE(tab->titleLabel()->mapTo(tab->viewport(), QPoint(0, 0)).y(), theme::kTabTopPadding);
  EXPECT_GT(itemTop, tab->subtitleLabel()->mapTo(tab->viewport(), QPoint(0, 0)).y());
  EXPECT_EQ(item->mapTo(tab->viewport(), QPoint(0, 0)).x(), theme::kPagePadding);

  // Scrolled so the item covers the top: gone at the very top, whole below the fade band.
  tab->verticalScrollBar()->setValue(itemTop + 10);
  const QImage image = host.grab().toImage();
  EXPECT_TRUE(test::near(image.pixelColor(200, 5), Qt::black, 8));
  EXPECT_TRUE(test::near(image.pixelColor(200, 80), Qt::red, 8));
  EXPECT_GT(image.pixelColor(200, 40).red(), 20);
  EXPECT_LT(image.pixelColor(200, 40).red(), 250);
}

TEST(AppTabView, ClearItemsKeepsTheTitle) {
  test::themedApplication();
  AppTabView tab(QStringLiteral("Инструкции"));
  // Built with a title only, so there is no subtitle label.
  EXPECT_EQ(tab.subtitleLabel(), nullptr);
  QPointer<QLabel> first = plainLabel(QStringLiteral("a"));
  tab.addItem(first);
  // A spacing item as well, so clearing has to remove non-widget items too.
  tab.itemsLayout()->addSpacing(14);
  tab.clearItems();
  EXPECT_EQ(tab.itemsLayout()->count(), 0);
  // Flushes deferred deletions before checking that the removed label no longer exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(tab.titleLabel()->text(), QStringLiteral("Инструкции"));
}

TEST(AppTabView, TabGoesFromControlToControlAndNeverStopsOnTheTabItself) {
  test::themedApplication();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* tab = new AppTabView(QStringLiteral("Подписка"), {}, &window);
  layout->addWidget(tab);
  std::vector<QWidget*> controls;
  for (int i = 0; i < 3; ++i) {
    // Each control is 240 px high, so the three need more height than the 500 px window gives.
    auto* control = new FlatButton(theme::accentButton(), QString::number(i));
    control->setMinimumHeight(240);
    tab->addItem(control);
    controls.push_back(control);
  }
  window.resize(400, 500);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
  EXPECT_EQ(tab->focusPolicy(), Qt::NoFocus);

  controls[0]->setFocus(Qt::OtherFocusReason);
  // Round the tab and back to the first control: the area, which shows no focus, is skipped.
  for (size_t i = 1; i <= controls.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), controls[i % controls.size()]) << "Tab " << i;
  }
  // Backtab from control 0 goes to the last control.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), controls.back());
}

TEST(GradientScaffold, BackRunsTheHandlerOrAsksTheNavigator) {
  test::themedApplication();
  GradientScaffold page(QStringLiteral("Устройства"));
  page.resize(400, 600);
  page.show();
  // The back button is found by its object name.
  auto* back = page.findChild<QAbstractButton*>(QStringLiteral("back"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("Устройства"));

  QSignalSpy requested(&page, &GradientScaffold::backRequested);
  QTest::mouseClick(back, Qt::LeftButton);
  // Without a handler, a click emits backRequested.
  EXPECT_EQ(requested.count(), 1);

  int handled = 0;
  page.setOnBack([&] { ++handled; });
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(handled, 1);
  // Once a handler is set it runs instead, and backRequested is not emitted again.
  EXPECT_EQ(requested.count(), 1);
}

TEST(Skeleton, PulsesOnlyWhileShown) {
  test::themedApplication();
  Skeleton pulsing;
  pulsing.contentLayout()->addWidget(new SkeletonBox(150));
  EXPECT_FALSE(pulsing.isAnimating());
  // 0.45 is the resting opacity, before any pulse.
  EXPECT_DOUBLE_EQ(pulsing.currentOpacity(), 0.45);
  pulsing.show();
  EXPECT_TRUE(pulsing.isAnimating());
  pulsing.hide();
  EXPECT_FALSE(pulsing.isAnimating());
  EXPECT_DOUBLE_EQ(pulsing.currentOpacity(), 0.45);  // back at rest
  pulsing.show();
  EXPECT_TRUE(pulsing.isAnimating());
  // Hiding a parent releases the animation too.
  QWidget parent;
  auto* inner = new Skeleton(&parent);
  parent.show();
  EXPECT_TRUE(inner->isAnimating());
  parent.hide();
  EXPECT_FALSE(inner->isAnimating());
}

TEST(SkeletonBox, TakesTheFullWidthUnlessGivenOne) {
  test::themedApplication();
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* full = new SkeletonBox(150);
  // This box is given a width of 120, so it keeps that width instead of stretching.
  auto* narrow = new SkeletonBox(20, 120, 10);
  layout->addWidget(full);
  layout->addWidget(narrow);
  host.resize(360, 300);
  host.show();
  EXPECT_EQ(full->height(), 150);
  // The full-width box fills the layout's contents width: 360 minus the left and right margins.
  EXPECT_EQ(full->width(),
            360 - layout->contentsMargins().left() - layout->contentsMargins().right());
  EXPECT_EQ(narrow->width(), 120);
  // (180, 75) lies in the middle of the box, which is painted with the placeholder fill.
  EXPECT_TRUE(test::near(full->grab().toImage().pixelColor(180, 75), theme::placeholderFill()));
}

}  // namespace
}  // namespace kivo
