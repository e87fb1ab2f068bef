#pragma once

// The devices registered on the account against its device limit, this installation marked, each
// removable after a confirmation. Pushed from the settings and from the connect flow's device-limit
// prompt.
//
// Every load takes a generation, so a slow reload answering after a newer one never brings a
// removed device back. One removal is asked at a time; a confirmed removal leaves the list at once
// and reloads it, a refusal reloads nothing. The desktop form of pull-to-refresh is the refresh
// button and F5.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/widgets/gradient_scaffold.h"

class QVBoxLayout;
class QScrollArea;

namespace kivo {

class DevicesScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit DevicesScreen(AppContext& ctx, QWidget* parent = nullptr);
  ~DevicesScreen() override;

  static const QString kLoadFailedText;
  static const QString kRemoveFailedText;

  // What the page holds (tests read these; the widgets show the same).
  bool isLoading() const { return _loading; }
  const std::optional<std::vector<AwgDevice>>& devices() const { return _devices; }
  bool isRemoving(const std::string& deviceId) const { return _removing.count(deviceId) > 0; }

  // The Material icon of a platform word; "apple" is drawn by the page itself.
  static QString _iconFor(const std::string& platform);

 private:
  // Each load carries a generation: only the newest one may change the page, so an answer that
  // arrives late never brings back a list that a newer load (or a removal) replaced.
  QCoro::Task<void> _load();
  QCoro::Task<void> _remove(AwgDevice device);
  void _buildBody();
  QWidget* _deviceRow(const AwgDevice& device, QWidget* parent);
  void refresh();

  AppContext _ctx;
  std::optional<std::vector<AwgDevice>> _devices;
  int64_t _limit = 3;
  std::optional<std::string> _currentDeviceId;
  std::optional<QString> _error;
  bool _loading = true;
  uint64_t _generation = 0;
  bool _confirming = false;
  std::set<std::string> _removing;

  QScrollArea* _scroll = nullptr;
  QVBoxLayout* _column = nullptr;
  QWidget* _items = nullptr;
  QWidget* _refreshButton = nullptr;
  QWidget* _refreshSpinner = nullptr;
};

}  // namespace kivo
