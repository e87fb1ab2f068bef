#pragma once

// The news page: the backend's banners in the order sent, each as a card (picture, date, title,
// text) or, for the "update" kind, as a card whose button checks for a newer build and offers it
// through the update flow. Showing a loaded list raises the seen mark to its highest id, which
// clears the bell's dot. The desktop form of pull-to-refresh is the refresh button and F5.
//
// While a refresh runs the shown list stays; the answer replaces it at the same scroll position,
// and an update card whose check is still running moves into the new list, so its check and offer
// go on.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QPointer>

#include <optional>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/spinner.h"

class QLabel;

namespace kivo {

class GradientButton;
class Spinner;
class ViewWatcher;

// "5 мая 2026": the day, the short month name and the year, in local time.
QString formatNewsDate(const QDateTime& dateTime);
// The accent of a news item's colour word; the brand accent for any word not known.
QColor newsAccent(const std::string& colorWord);

// A news picture: 16:9, covering its box, top corners rounded; a dark box with a spinner while
// it loads and the accent gradient with a megaphone when it cannot be loaded.
class NewsImage final : public QWidget {
  Q_OBJECT

 public:
  enum class State { loading, loaded, failed };

  NewsImage(const QString& url, QColor accent, QWidget* parent = nullptr);
  State state() const { return _state; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width * 9 / 16; }
  QSize sizeHint() const override { return {320, 180}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> load(QString url);

  QColor _accent;
  QImage _image;
  State _state = State::loading;
  Spinner* _spinner = nullptr;
};

// The card of an "update" item: its button checks for a newer build, one check at a time, and
// offers it through the update flow.
class UpdateHelpCard final : public GlassCard {
  Q_OBJECT

 public:
  UpdateHelpCard(AppContext& ctx, const NewsItem& item, QWidget* parent = nullptr);
  void act();
  bool isChecking() const { return _checking; }

 private:
  QCoro::Task<void> runCheck();

  AppContext _ctx;
  bool _checking = false;
  GradientButton* _button = nullptr;
};

class NewsScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit NewsScreen(AppContext& ctx, QWidget* parent = nullptr);

  void refresh();

 private:
  void rebuild();
  void markSeen(const std::vector<NewsItem>& items);

  AppContext _ctx;
  ViewWatcher* _watcher = nullptr;
};

}  // namespace kivo
