#pragma once

// In-window overlays: dialogs, bottom sheets and progress dialogs are child widgets of the
// window over a scrim, never a nested event loop. One host per window covers the whole window.
//
// - `show` awaits an overlay's result: none for Escape, a scrim click (where the overlay allows
//   it), closeAll, or the owner going away. Results are delivered by a queued call, so the
//   awaiting coroutine never resumes inside the click that ended the overlay.
// - Overlays stack: a new one goes on top; Escape and the scrim act on the top one only.
// - Focus stays inside the top overlay (Tab cycles in it) and returns where it was when it closes:
//   to the field of the overlay beneath, or to the page's control through FocusReturn, which
//   also follows a control that went busy or was made anew while the overlay was open.
// - `closeAll` closes every overlay that may be dismissed and those that may not (sign-in changes
//   clear the frame); a flow whose undismissable overlay was closed that way sees none.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <any>
#include <optional>
#include <vector>

namespace kivo {

class FocusReturn;

enum class OverlayPlacement {
  dialog,       // centred card
  bottomSheet,  // anchored to the bottom edge, full width up to a maximum
};

// The content of one overlay. Subclass it (or put content in its layout) and call finish() with
// the result; `dismissible` false refuses Escape and the scrim.
class Overlay : public QWidget {
  Q_OBJECT

 public:
  explicit Overlay(QWidget* parent = nullptr);

  void setDismissible(bool dismissible) { _dismissible = dismissible; }
  bool isDismissible() const { return _dismissible; }

  // Ends the overlay with `result` (none = dismissed). Only the first call counts.
  void finish(std::optional<std::any> result = std::nullopt);
  bool isFinished() const { return _finished; }
  // The widget that takes the focus when the overlay opens; none: the first field, else the
  // overlay itself.
  virtual QWidget* initialFocus() const { return nullptr; }
  // A bottom sheet that may cover the whole window height (others stop at 90 %).
  virtual bool fillsHeight() const { return false; }
  // Called each time the host has placed the overlay (also at the size it had).
  virtual void placed() {}
  // Where a message bar of the overlay's own stands on: its lower edge unless the overlay keeps
  // something there (a sheet's buttons), in its own coordinates.
  virtual int messageFloor() const { return height(); }

 signals:
  void finished(std::optional<std::any> result);

 protected:
  // Tab and Shift+Tab cycle among the overlay's own focusable widgets.
  bool focusNextPrevChild(bool next) override;
  // Presses inside the card never reach the scrim.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool _dismissible = true;
  bool _finished = false;
};

class OverlayHost final : public QWidget {
  Q_OBJECT

 public:
  // Covers `window` (kept to its size) and stays above its other children.
  explicit OverlayHost(QWidget* window);
  ~OverlayHost() override;

  // Takes ownership of `overlay` and shows it on top of the others.
  QCoro::Task<std::optional<std::any>> show(Overlay* overlay,
                                            OverlayPlacement placement = OverlayPlacement::dialog);

  template <class T>
  QCoro::Task<std::optional<T>> showFor(Overlay* overlay,
                                        OverlayPlacement placement = OverlayPlacement::dialog) {
    auto result = co_await show(overlay, placement);
    if (result && result->type() == typeid(T)) co_return std::any_cast<T>(*result);
    co_return std::nullopt;
  }

  // Closes every overlay without a result.
  void closeAll();

  int count() const;
  Overlay* top() const;  // nullptr when none is shown

  // The host covering `widget`'s window, if it has one.
  static OverlayHost* of(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Entry;
  friend struct Entry;
  void layoutEntries();
  void closeEntry(Entry* entry, std::optional<std::any> result);
  void dismissTop();
  // Focus that left the top overlay (none, or a widget beneath) goes back to it.
  void keepFocusInTop();
  std::vector<Entry*> _entries;
  FocusReturn* _focusReturn = nullptr;
};

}  // namespace kivo
