/*
 * Lists the account's devices, each with a removal button, and keeps the list in step with the
 * backend. The constructor builds the refresh action and a scroll page whose column holds an items
 * widget above a trailing stretch, then starts the first _load. _load and _remove change the page
 * state (_devices, _error, _loading, _removing) and then call _buildBody, which discards the items
 * widget and rebuilds it from that state, using _deviceRow for each card. Each load carries a
 * generation number, and only the newest writes its result. _remove asks for confirmation, marks
 * the device as being removed, and on success drops it locally and reloads.
 */
#include "app/features/devices/devices_screen.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/dialogs.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/qs.h"
#include "app/core/widgets/spinner.h"

namespace kivo {

const QString DevicesScreen::kLoadFailedText = QStringLiteral("Не удалось загрузить устройства");
const QString DevicesScreen::kRemoveFailedText = QStringLiteral("Не удалось удалить");

namespace {

constexpr const char* kTag = "DEVICES";
constexpr int kIconBox = 40;
// The same size serves the real delete button and the unparented button measured for the removing
// slot, so both come out equal.
constexpr int kDeleteIcon = 22;

// The platform's mark in a small accent-tinted square; "apple" is drawn here, since the icon
// font has no such logo.
class PlatformIcon final : public QWidget {
 public:
  PlatformIcon(QString icon, QWidget* parent) : QWidget(parent), _icon(std::move(icon)) {
    setFixedSize(kIconBox, kIconBox);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(theme::accent(), theme::kTintChosen));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    // "apple" is the value _iconFor gives for both "ios" and "macos". It is painted here instead
    // of drawn as a font glyph.
    if (_icon == QStringLiteral("apple")) {
      // The 20×22 box at (10, 9) leaves 10 px on each side and 9 px above and below in the 40-px
      // tile, so the apple is centred.
      paintApple(p, QRectF(10, 9, 20, 22));
      return;
    }
    p.setPen(theme::accentLight());
    p.setFont(theme::iconFont(22));
    p.drawText(rect(), Qt::AlignCenter, theme::iconGlyph(_icon));
  }

 private:
  static void paintApple(QPainter& p, const QRectF& box) {
    const double w = box.width();
    const double h = box.height();
    QPainterPath body;
    // The body is two ellipses, each 58% of the width and 72% of the height, starting 28% down.
    // The second starts at 42%, so they overlap by 16% of the width. Winding fill plus
    // simplified() merges them into one outline before the bite is cut.
    body.addEllipse(QRectF(box.left(), box.top() + h * 0.28, w * 0.58, h * 0.72));
    body.addEllipse(QRectF(box.left() + w * 0.42, box.top() + h * 0.28, w * 0.58, h * 0.72));
    body.setFillRule(Qt::WindingFill);
    QPainterPath bite;
    // The bite ellipse runs from 78% to 114% of the width, past the body's right edge, so
    // subtracting it cuts a notch out of the right side.
    bite.addEllipse(QRectF(box.left() + w * 0.78, box.top() + h * 0.36, w * 0.36, h * 0.3));
    QPainterPath leaf;
    // The leaf ellipse is centred on the origin, so after the translate the -40° rotation turns it
    // about its own centre. The translate places it 60% across and 12% down.
    leaf.addEllipse(QRectF(-w * 0.13, -h * 0.07, w * 0.26, h * 0.14));
    p.setPen(Qt::NoPen);
    p.setBrush(theme::accentLight());
    p.drawPath(body.simplified().subtracted(bite));
    p.save();
    p.translate(box.left() + w * 0.6, box.top() + h * 0.12);
    p.rotate(-40);
    p.drawPath(leaf);
    p.restore();
  }

  QString _icon;
};

}  // namespace

DevicesScreen::DevicesScreen(AppContext& ctx, QWidget* parent)
    : GradientScaffold(QStringLiteral("Мои устройства"), parent), _ctx(ctx) {
  setObjectName("DevicesScreen");

  // Pull-to-refresh on the desktop: a refresh button (a spinner while a reload runs) and F5.
  auto* actions = new QWidget(this);
  auto* actionsRow = new QHBoxLayout(actions);
  actionsRow->setContentsMargins(0, 0, 0, 0);
  auto* refreshButton = new IconButton(QStringLiteral("refresh"), 22, actions);
  refreshButton->setObjectName("refreshDevices");
  refreshButton->setToolTip(QStringLiteral("Обновить"));
  connect(refreshButton, &QAbstractButton::clicked, this, &DevicesScreen::refresh);
  _refreshButton = refreshButton;
  _refreshSpinner = new Spinner(20, theme::accent(), actions);
  _refreshSpinner->setObjectName("refreshSpinner");
  actionsRow->addWidget(_refreshButton);
  actionsRow->addWidget(_refreshSpinner);
  addAction(actions);
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  f5->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f5, &QShortcut::activated, this, &DevicesScreen::refresh);

  _scroll = pageScroll(this, "devicesScroll");
  auto* content = new QWidget(_scroll);
  _column = new QVBoxLayout(content);
  _column->setContentsMargins(theme::kPagePadding, 8, theme::kPagePadding, 24);
  _column->setSpacing(0);
  _column->addStretch(1);
  replaceContent(_scroll, content);
  setBody(_scroll);

  // This first load rebuilds the body before it awaits anything. With no list yet, that first
  // build shows the centred spinner.
  runLogged(_load(), "devices load", kTag);
}

DevicesScreen::~DevicesScreen() = default;

void DevicesScreen::refresh() {
  // One reload at a time from the button: the newest load wins anyway, this only spares requests.
  if (_loading) return;
  runLogged(_load(), "devices reload", kTag);
}

// Platform words are matched exactly, so for example "iOS" gets the generic "devices" icon.
QString DevicesScreen::_iconFor(const std::string& platform) {
  if (platform == "android") return QStringLiteral("android");
  if (platform == "ios" || platform == "macos") return QStringLiteral("apple");
  if (platform == "windows") return QStringLiteral("desktop_windows");
  if (platform == "linux") return QStringLiteral("computer");
  if (platform == "telegram") return QStringLiteral("send");
  return QStringLiteral("devices");
}

QCoro::Task<void> DevicesScreen::_load() {
  // A guarded pointer is taken before the first await. After each resume it tells whether the
  // screen still exists before any member is touched.
  QPointer<DevicesScreen> self(this);
  // Example: load A takes generation 1, then a removal's reload B takes 2. If A answers after
  // that, 1 ≠ 2, so A returns without writing; B later clears _loading and rebuilds.
  const uint64_t generation = ++_generation;
  _loading = true;
  _error.reset();
  // This rebuild shows the loading state: the centred spinner when no list exists, otherwise the
  // current list with the header spinner in place of the refresh button.
  _buildBody();
  try {
    auto api = _ctx.container.read(apiServiceProvider);
    AwgDeviceList list = co_await api->awgDevices();
    // The two requests run one after the other. A throw from either goes to a catch, so nothing is
    // stored unless both succeed.
    std::string current = co_await api->currentDeviceId();
    if (!self || generation != _generation) co_return;
    _devices = std::move(list.devices);
    _limit = list.limit;
    _currentDeviceId = std::move(current);
  } catch (const ApiException& e) {
    if (!self || generation != _generation) co_return;
    // An API error's own message is shown. Any other exception is logged (even for a stale load)
    // and shown as kLoadFailedText.
    _error = QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("devices load failed: ") + e.what(), kTag);
    if (!self || generation != _generation) co_return;
    _error = kLoadFailedText;
  }
  // Reached after a success or a failure of the newest load. On failure, _devices keeps its
  // previous value, so _buildBody goes on showing the old list instead of the error.
  _loading = false;
  _buildBody();
}

void DevicesScreen::_buildBody() {
  // The button is swapped for the spinner only while reloading a list that is already shown.
  // During the first load the button stays and the centred spinner appears instead.
  _refreshButton->setVisible(!(_loading && _devices));
  _refreshSpinner->setVisible(_loading && _devices);

  // The old items go later: the click that asked for this may still be running inside them.
  if (_items != nullptr) {
    // Hiding at once keeps the old and new items from showing together until the deferred deletion
    // runs.
    _items->hide();
    _items->deleteLater();
  }
  _items = new QWidget(_scroll->widget());
  _items->setObjectName("devicesItems");
  auto* items = new QVBoxLayout(_items);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(10);
  // The first load's spinner stands in the middle of the page: the items take the room the
  // trailing stretch takes otherwise.
  const bool firstLoad = _loading && !_devices;
  _column->insertWidget(0, _items, firstLoad ? 1 : 0);
  // Every items widget is inserted at index 0, so the constructor's stretch stays the column's
  // last item even while an old widget waits for deletion.
  _column->setStretch(_column->count() - 1, firstLoad ? 0 : 1);

  if (firstLoad) {
    auto* spinner = new Spinner(28, theme::accent(), _items);
    spinner->setObjectName("devicesSpinner");
    items->addWidget(spinner, 0, Qt::AlignCenter);
    return;
  }
  // The error text replaces the list only when no list has ever loaded.
  if (_error && !_devices) {
    // Low on the page, under the refresh button that retries.
    items->addSpacing(120);
    auto* error = plainLabel(*_error, theme::kBody, _items);
    error->setObjectName("devicesError");
    error->setAlignment(Qt::AlignCenter);
    setTextColor(error, theme::subtitle());
    items->addWidget(error);
    return;
  }

  const std::vector<AwgDevice> none;
  const auto& devices = _devices ? *_devices : none;
  // The count comes from devices.size() and _limit; _limit is 3 until a load sets it. With two
  // devices it reads 2 of 3.
  auto* header = plainLabel(QStringLiteral("Подключено ") + QString::number(devices.size()) +
                                QStringLiteral(" из ") + QString::number(_limit) +
                                QStringLiteral(". У каждого устройства свой конфиг — так они не "
                                               "мешают друг другу."),
                            theme::kBodySmall, _items);
  header->setObjectName("devicesHeader");
  setTextColor(header, theme::subtitle());
  items->addWidget(header);
  items->addSpacing(4);
  for (const auto& device : devices) {
    auto* card = new GlassCard(_items, 12);
    // The object names carry the device id, so each card, delete button and removing slot can be
    // found by name.
    card->setObjectName(QStringLiteral("device:") + qs(device.deviceId));
    card->contentLayout()->addWidget(_deviceRow(device, card));
    items->addWidget(card);
  }
  if (devices.empty()) {
    items->addSpacing(24);
    auto* empty = plainLabel(QStringLiteral("Пока нет устройств"), theme::kBody, _items);
    empty->setObjectName("devicesEmpty");
    empty->setAlignment(Qt::AlignCenter);
    setTextColor(empty, theme::subtitle());
    items->addWidget(empty);
  }
}

QWidget* DevicesScreen::_deviceRow(const AwgDevice& device, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(new PlatformIcon(_iconFor(device.platform), row));

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(8);
  auto* name = plainLabel(qs(device.name), theme::kCardTitle, row);
  name->setObjectName("deviceName");
  setTextColor(name, theme::text());
  nameLine->addWidget(name);
  // The tag is added only when the current device id is known and matches this row's device.
  if (_currentDeviceId && device.deviceId == *_currentDeviceId) {
    auto* tag = plainLabel(QStringLiteral("это устройство"), theme::kBadge, row, false);
    tag->setObjectName("currentDeviceTag");
    setTextColor(tag, theme::success());
    tag->setContentsMargins(8, 2, 8, 2);
    tag->setAutoFillBackground(true);
    QPalette palette = tag->palette();
    // The badge gets its tint from the palette's Window role, which autoFillBackground paints
    // behind the text.
    palette.setColor(QPalette::Window, theme::withAlpha(theme::success(), theme::kTintTile));
    tag->setPalette(palette);
    nameLine->addWidget(tag, 0, Qt::AlignVCenter);
  }
  nameLine->addStretch(1);
  texts->addLayout(nameLine);
  QString details = qs(device.platform);
  // Without an IP, the details line is the platform word alone.
  if (!device.ip.empty()) details += QStringLiteral(" · ") + qs(device.ip);
  auto* second = plainLabel(details, theme::kCaption, row, false);
  second->setObjectName("deviceDetails");
  setTextColor(second, theme::hint());
  texts->addWidget(second);
  layout->addLayout(texts, 1);

  if (isRemoving(device.deviceId)) {
    // In the delete button's place and size, so the card keeps its height.
    auto* slot = new QWidget(row);
    slot->setObjectName(QStringLiteral("removingDevice:") + qs(device.deviceId));
    // An unparented IconButton is built only to read its sizeHint, and it is destroyed at the end
    // of this statement.
    slot->setFixedSize(IconButton(QStringLiteral("delete_outline"), kDeleteIcon).sizeHint());
    auto* slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(new Spinner(20, theme::error(), slot), 0, Qt::AlignCenter);
    layout->addWidget(slot);
  } else {
    auto* remove = new IconButton(QStringLiteral("delete_outline"), kDeleteIcon, row);
    remove->setObjectName(QStringLiteral("removeDevice:") + qs(device.deviceId));
    remove->setToolTip(QStringLiteral("Удалить"));
    remove->setIconColor(theme::error());
    connect(remove, &QAbstractButton::clicked, this,
            [this, device] { runLogged(_remove(device), "device removal", kTag); });
    layout->addWidget(remove);
  }
  return row;
}

QCoro::Task<void> DevicesScreen::_remove(AwgDevice device) {
  QPointer<DevicesScreen> self(this);
  // A device already being removed, or a second confirmation over the first, asks nothing.
  if (_confirming || isRemoving(device.deviceId)) co_return;
  // Whether this is the current device decides which of the two dialog texts is shown.
  const bool current = _currentDeviceId && device.deviceId == *_currentDeviceId;
  DialogSpec spec;
  spec.objectName = "removeDeviceDialog";
  spec.title = QStringLiteral("Удалить устройство?");
  spec.text = current ? QStringLiteral(
                            "Это текущее устройство. После удаления VPN на нём перестанет "
                            "подключаться, пока вы не войдёте снова.")
                      : QStringLiteral("«") + qs(device.name) +
                            QStringLiteral(
                                "» потеряет доступ к VPN. Слот освободится для другого "
                                "устройства.");
  spec.buttons = {{"cancel", QStringLiteral("Отмена"), DialogButtonRole::dismiss},
                  {"remove", QStringLiteral("Удалить"), DialogButtonRole::destructive}};
  // _confirming stays set across the await, so a second click while the dialog is open returns
  // early at the guard above.
  _confirming = true;
  const auto answer = co_await showDecisionDialog(_ctx.overlays, std::move(spec));
  // If the screen was destroyed while the dialog was open, nothing more is done.
  if (!self) co_return;
  _confirming = false;
  if (answer != QStringLiteral("remove") || isRemoving(device.deviceId)) co_return;

  // Marking the device before rebuilding makes its row show the spinner slot in place of the
  // delete button.
  _removing.insert(device.deviceId);
  _buildBody();
  // The failure is kept and handled after the try, once self has been checked, so a destroyed
  // screen is never touched.
  std::optional<QString> failure;
  try {
    auto api = _ctx.container.read(apiServiceProvider);
    co_await api->awgRemoveDevice(device.deviceId);
  } catch (const ApiException& e) {
    failure = QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("device removal failed: ") + e.what(), kTag);
    failure = kRemoveFailedText;
  }
  if (!self) co_return;
  if (failure) {
    // Unmarking and rebuilding brings back the delete button before the message is shown.
    _removing.erase(device.deviceId);
    _buildBody();
    showMessage(this, *failure, true);
    co_return;
  }
  // Gone on the backend: gone here too, whatever an older load still in flight may answer.
  if (_devices) {
    auto& list = *_devices;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const AwgDevice& d) { return d.deviceId == device.deviceId; }),
               list.end());
  }
  // The device is unmarked before the reload. The reload's new generation makes any older load
  // still in flight return without writing.
  _removing.erase(device.deviceId);
  co_await _load();
}

}  // namespace kivo
