#pragma once

// The server picker: the automatic-choice switch and one row per server with its load and ping.
// Finishes with the chosen server's id (int64_t); a change of the switch emits autoChanged and
// leaves closing the sheet to the screen.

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

 signals:
  void autoChanged(bool value);
};

}  // namespace kivo
