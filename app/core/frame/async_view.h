#pragma once

// Shows one FutureProvider's AsyncValue: a skeleton (or spinner) while the first value loads, the
// error card ("Не удалось загрузить", the failure's text, "Повторить" which invalidates the
// provider) on failure, the data otherwise. A refresh keeps the shown data until the new value
// arrives, so names and badges never blink; an error after data keeps the data too unless
// `showErrorOverData` is set.
//
//   auto* view = new AsyncView<Subscription>(ctx.container, subscriptionProvider, this);
//   view->setBuilder([](const Subscription& s, QWidget* old) { ...return a widget or update old });

#include "app/core/state/async_value.h"
#include "app/core/state/provider_container.h"

#include <QColor>
#include <QStackedLayout>
#include <QWidget>

#include <functional>
#include <optional>
#include <memory>

namespace kivo {

enum class LoadingLook { skeleton, spinner, none };

// The card shown for a failed load; `onRetry` runs on "Повторить". `border`, when given, tints
// the card's edge.
QWidget* makeErrorCard(const QString& errorText, std::function<void()> onRetry,
                       QWidget* parent = nullptr, std::optional<QColor> border = std::nullopt);
// Two pulsing placeholder boxes (150 and 300 px) or a centred spinner.
QWidget* makeLoadingPlaceholder(LoadingLook look, QWidget* parent = nullptr);

// Non-template core: the three faces and the switching between them.
class AsyncViewBase : public QWidget {
  Q_OBJECT

 public:
  explicit AsyncViewBase(QWidget* parent = nullptr);
  void setShowErrorOverData(bool on) { _errorOverData = on; }

  bool showsData() const;
  bool showsError() const;
  bool showsLoading() const;

 protected:
  void showLoading();
  void showError(const QString& text, std::function<void()> retry);
  // `content` replaces the shown data widget unless it is the same widget.
  void showData(QWidget* content);
  QWidget* dataWidget() const { return _data; }
  bool _errorOverData = false;

 private:
  QStackedLayout* _stack = nullptr;
  QWidget* _data = nullptr;
  QWidget* _loading = nullptr;
  QWidget* _error = nullptr;
  LoadingLook _look = LoadingLook::skeleton;
};

template <class T>
class AsyncView final : public AsyncViewBase {
 public:
  // Returns the widget to show for `value`: `current` is the widget shown now (nullptr at
  // first), which the builder may update in place and return.
  using Builder = std::function<QWidget*(const T& value, QWidget* current)>;

  AsyncView(Container& container, const FutureProvider<T>& provider, QWidget* parent = nullptr)
      : AsyncViewBase(parent), _container(container), _provider(provider) {}

  void setBuilder(Builder builder) {
    _builder = std::move(builder);
    if (!_subscription) {
      _subscription = std::make_unique<ProviderSubscription>(
          _container.listen(_provider, [this](const AsyncValue<T>& value) { apply(value); }));
    }
    apply(_container.read(_provider));
  }

  void refresh() { _container.invalidate(_provider); }

 private:
  void apply(const AsyncValue<T>& value) {
    if (value.hasValue()) {
      showData(_builder(value.value(), dataWidget()));
      return;
    }
    // A failed refresh keeps the shown data unless asked otherwise; retries still pending show
    // as loading.
    const bool failed = value.hasError() && !value.isLoading();
    if (failed && (dataWidget() == nullptr || _errorOverData)) {
      showError(QString::fromStdString(value.errorMessage()), [this] { refresh(); });
      return;
    }
    if (dataWidget() == nullptr) showLoading();
  }

  Container& _container;
  const FutureProvider<T>& _provider;
  Builder _builder;
  std::unique_ptr<ProviderSubscription> _subscription;
};

}  // namespace kivo
