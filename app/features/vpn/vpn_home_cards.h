#pragma once

// The pieces of the VPN home screen, shared by its display and its connect flow sources.

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/core/theme/text_styles.h"
#include "app/core/widgets/flag_tile.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/spinner.h"

class QLabel;
class QVBoxLayout;

class QVariantAnimation;

namespace kivo {

class Spinner;
class GradientButton;

// Sets a label's font (a text style) and text colour from the theme.
void styleLabel(QLabel* label, theme::TextStyle style, const QColor& color);

// A label for outside or changing text, named for tests, in the theme's font and `color`.
QLabel* namedLabel(const char* name, theme::TextStyle style, const QColor& color, QWidget* parent,
                   bool wrap = true);
// A thin horizontal line in the hairline colour.
QWidget* makeDivider(QWidget* parent);


// The big round button: green when connected, a spinner while busy, the accent otherwise.
// While not tappable it ignores clicks and keys but keeps the focus, so a second press of the
// keyboard lands on it again rather than on whatever Qt would pass a disabled button's focus to.
class PowerButton final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit PowerButton(QWidget* parent = nullptr);
  void setState(bool connected, bool busy, bool tappable);
  bool isConnectedLook() const { return _connected; }
  bool isBusyLook() const { return _busy; }
  bool isTappable() const { return _tappable; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  // The halo's colour and the strength of its glow and ring; changes glide between two.
  struct Halo {
    QColor colour;
    double glow = 0;
    double ring = 0;
  };
  Halo shownHalo() const;

  bool _connected = false;
  bool _busy = false;
  bool _tappable = true;
  Spinner* _spinner;
  Halo _haloFrom;
  Halo _haloTo;
  double _haloProgress = 1;
  QVariantAnimation* _haloAnimation;
};

// A glass card that reacts to a click as a whole.
class TappableCard : public GlassCard {
  Q_OBJECT

 public:
  explicit TappableCard(QWidget* parent = nullptr, int padding = 16);

 signals:
  void tapped();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _pressed = false;
};

// Everything the screen updates on a render.
struct VpnHomeParts {
  QWidget* trialBanner = nullptr;
  QLabel* trialTitle = nullptr;
  QAbstractButton* trialPlans = nullptr;
  PowerButton* power = nullptr;
  QLabel* title = nullptr;
  QLabel* subtitle = nullptr;
  QWidget* noDataCard = nullptr;
  QWidget* connInfo = nullptr;
  QLabel* connTime = nullptr;
  QLabel* connRx = nullptr;
  QLabel* connTx = nullptr;
  QWidget* connIpRow = nullptr;
  QLabel* connIp = nullptr;
  TappableCard* serverCard = nullptr;
  QLabel* serverFlag = nullptr;
  QLabel* serverName = nullptr;
  QLabel* serverSubtitle = nullptr;
  QLabel* autoTag = nullptr;
  QLabel* usageBytes = nullptr;
};

// Builders; each returns its widget and fills the matching members of `parts`.
QWidget* makeTrialBanner(VpnHomeParts& parts, QWidget* parent);
QWidget* makeNoDataCard(std::function<void()> onChangeServer, std::function<void()> onDiagnostics,
                        QWidget* parent);
QWidget* makeConnInfoCard(VpnHomeParts& parts, QWidget* parent);
TappableCard* makeServerCard(VpnHomeParts& parts, QWidget* parent);
QWidget* makeUsageCard(VpnHomeParts& parts, QWidget* parent);

}  // namespace kivo
