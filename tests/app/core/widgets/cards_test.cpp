#include "app/core/widgets/app_tab_view.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/skeleton.h"
#include "app/core/theme/app_theme.h"
#include "tests/support/screen/themed_application.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kivo {
namespace {

QImage render(QWidget& widget) { return widget.grab().toImage(); }

TEST(GlassCard, FillsSolidOrWithTheGradientAndDrawsItsBorder) {
  test::themedApplication();
  GlassCard plain;
  plain.resize(200, 120);
  EXPECT_TRUE(plain.hasSolidFill());
  const QImage plainImage = render(plain);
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
  EXPECT_FALSE(test::near(centre, theme::cardFill(), 10));
  // Top-left and bottom-right follow the gradient's ends.
  EXPECT_GT(image.pixelColor(30, 30).lightness(), image.pixelColor(170, 90).lightness());
  EXPECT_TRUE(test::near(image.pixelColor(0, 60), QColor(Qt::red)));
  EXPECT_TRUE(test::near(image.pixelColor(100, 0), QColor(Qt::red)));
  EXPECT_TRUE(test::near(image.pixelColor(199, 60), QColor(Qt::red)));
}

TEST(AppTabView, ItemsStartBelowTheTopBarAndFadeUnderIt) {
  test::themedApplication();
  QWidget host;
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
  EXPECT_EQ(tab.subtitleLabel(), nullptr);
  QPointer<QLabel> first = plainLabel(QStringLiteral("a"));
  tab.addItem(first);
  tab.itemsLayout()->addSpacing(14);
  tab.clearItems();
  EXPECT_EQ(tab.itemsLayout()->count(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(tab.titleLabel()->text(), QStringLiteral("Инструкции"));
}

TEST(GradientScaffold, BackRunsTheHandlerOrAsksTheNavigator) {
  test::themedApplication();
  GradientScaffold page(QStringLiteral("Устройства"));
  page.resize(400, 600);
  page.show();
  auto* back = page.findChild<QAbstractButton*>(QStringLiteral("back"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("Устройства"));

  QSignalSpy requested(&page, &GradientScaffold::backRequested);
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(requested.count(), 1);

  int handled = 0;
  page.setOnBack([&] { ++handled; });
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(requested.count(), 1);
}

TEST(Skeleton, PulsesOnlyWhileShown) {
  test::themedApplication();
  Skeleton idle;
  idle.contentLayout()->addWidget(new SkeletonBox(150));
  idle.show();
  EXPECT_FALSE(idle.isAnimating());
  EXPECT_DOUBLE_EQ(idle.currentOpacity(), 0.45);

  theme::setAnimationsEnabled(true);
  Skeleton pulsing;
  pulsing.contentLayout()->addWidget(new SkeletonBox(150));
  pulsing.show();
  EXPECT_TRUE(pulsing.isAnimating());
  pulsing.hide();
  EXPECT_FALSE(pulsing.isAnimating());
  pulsing.show();
  EXPECT_TRUE(pulsing.isAnimating());
  // Hiding a parent releases the animation too.
  QWidget parent;
  auto* inner = new Skeleton(&parent);
  parent.show();
  EXPECT_TRUE(inner->isAnimating());
  parent.hide();
  EXPECT_FALSE(inner->isAnimating());
  theme::setAnimationsEnabled(false);
}

TEST(SkeletonBox, TakesTheFullWidthUnlessGivenOne) {
  test::themedApplication();
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* full = new SkeletonBox(150);
  auto* narrow = new SkeletonBox(20, 120, 10);
  layout->addWidget(full);
  layout->addWidget(narrow);
  host.resize(360, 300);
  host.show();
  EXPECT_EQ(full->height(), 150);
  EXPECT_EQ(full->width(),
            360 - layout->contentsMargins().left() - layout->contentsMargins().right());
  EXPECT_EQ(narrow->width(), 120);
  EXPECT_TRUE(test::near(full->grab().toImage().pixelColor(180, 75), theme::placeholderFill()));
}

}  // namespace
}  // namespace kivo
