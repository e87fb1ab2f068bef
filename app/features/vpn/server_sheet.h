#pragma once

// The server picker: the automatic-choice switch and one row per server with its load and ping.
// Finishes with the chosen server's id (int64_t); a change of the switch emits autoChanged and
// leaves closing the sheet to the screen. Rows are made as the list is scrolled towards them, so
// a list of thousands opens as fast as a short one and costs only the rows seen.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/frame/dialogs.h"
#include "app/core/vpn/server_choice.h"

namespace kivo {

class ServerSheet final : public BottomSheet {
  Q_OBJECT

 public:
  ServerSheet(const std::vector<AwgServer>& servers, const std::optional<AwgServer>& selected,
              const PingMap& pings, bool autoOn, QWidget* parent = nullptr);

  // Rows made so far (the first screenfuls at the start).
  int rowsBuilt() const { return _built; }
  // Makes the rows up to `count` (at most all of them).
  void buildRows(int count);

  // Rows made at the start (a little more than the open sheet shows) and at each approach to
  // the end of the list.
  static constexpr int kRowBatch = 16;

 signals:
  void autoChanged(bool value);

 private:
  void buildMoreWhenNearTheEnd();

  std::vector<AwgServer> _servers;
  std::optional<int64_t> _selectedId;
  PingMap _pings;
  bool _autoOn = false;
  int _built = 0;
};

}  // namespace kivo
