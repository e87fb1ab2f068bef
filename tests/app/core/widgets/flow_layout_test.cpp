#include "app/core/widgets/flow_layout.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/screen/themed_application.h"

namespace kivo {
namespace {

// A widget of a fixed size hint, as the chips are.
class Block final : public QWidget {
 public:
  Block(QSize hint, QWidget* parent) : QWidget(parent), _hint(hint) {}
  QSize sizeHint() const override { return _hint; }

 private:
  QSize _hint;
};

TEST(FlowLayout, WrapsItemsAtTheWidthAndTakesTheHeightOfItsLines) {
  test::themedApplication();
  struct Case {
    int width;
    std::vector<QPoint> positions;  // of the 60, 50 and 40 px wide blocks
    int height;
  };
  // 8 px between items and between lines; the middle block is taller than the others.
  const Case cases[] = {
      {200, {{0, 0}, {68, 0}, {126, 0}}, 40},  // one line: 60 + 8 + 50 + 8 + 40 = 166
      {130, {{0, 0}, {68, 0}, {0, 48}}, 78},   // the third does not fit after 118
      {100, {{0, 0}, {0, 38}, {58, 38}}, 78},  // the second wraps; the third follows it
      {30, {{0, 0}, {0, 38}, {0, 86}}, 116},   // narrower than any block: one a line
  };
  for (const Case& c : cases) {
    QWidget host;
    auto* flow = new FlowLayout(&host);
    std::vector<Block*> blocks = {new Block({60, 30}, &host), new Block({50, 40}, &host),
                                  new Block({40, 30}, &host)};
    for (Block* block : blocks) flow->addWidget(block);
    EXPECT_EQ(flow->heightForWidth(c.width), c.height) << c.width;
    flow->setGeometry(QRect(0, 0, c.width, c.height));
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i]->pos(), c.positions[i]) << c.width << " block " << i;
      EXPECT_EQ(blocks[i]->size(), blocks[i]->sizeHint());
    }
  }
}

TEST(FlowLayout, GivesAHostItsHeightForItsWidthAndSkipsHiddenItems) {
  test::themedApplication();
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(0, 0, 0, 0);
  auto* host = new QWidget(&page);
  auto* flow = new FlowLayout(host);
  auto* first = new Block({60, 30}, host);
  auto* hidden = new Block({500, 90}, host);
  auto* last = new Block({60, 30}, host);
  for (QWidget* block :
       {static_cast<QWidget*>(first), static_cast<QWidget*>(hidden), static_cast<QWidget*>(last)}) {
    flow->addWidget(block);
  }
  hidden->hide();
  column->addWidget(host);
  column->addStretch(1);
  // One line of both at its size hint; the hidden block takes no room in it.
  EXPECT_EQ(host->sizeHint(), QSize(128, 30));
  EXPECT_EQ(host->minimumSizeHint(), QSize(60, 30));
  page.resize(100, 300);
  page.show();
  EXPECT_EQ(host->height(), 68);
  EXPECT_EQ(last->pos(), QPoint(0, 38));
}

}  // namespace
}  // namespace kivo
