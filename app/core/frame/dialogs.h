#pragma once

// Standard overlays built on OverlayHost: the decision dialog, the non-dismissable progress dialog
// owned by its flow, and the bottom-sheet frame that screens fill with their content.
//
// The decision dialog puts its dismissing buttons first and the confirming one last, filled with
// the accent (a destructive one a red label instead); Return and Enter press the focused button, or
// the last one when none has the focus. With `onConfirm` the confirm is asynchronous: the dialog
// stays open and busy until the work ends and closes only when it succeeded.

#include "app/core/frame/overlay_host.h"
#include "app/core/theme/app_theme.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

namespace kivo {

enum class DialogButtonRole {
  dismiss,      // text button, stands first
  confirm,      // accent, stands last
  destructive,  // red confirm
};

struct DialogButton {
  QString key;  // what the dialog returns when pressed
  QString label;
  DialogButtonRole role = DialogButtonRole::confirm;
};

struct DialogSpec {
  QString title;
  QString text;  // plain text, may be empty
  std::vector<DialogButton> buttons;
  bool dismissible = true;  // Escape / scrim click give none
  QString objectName;       // for tests; "dialog" when empty
  // The button that holds the focus as soon as the dialog opens (a remote's OK then presses
  // it); empty: the dialog itself takes the focus.
  QString focusKey;
  // Optional work run when a button that is not a dismissing one is pressed: the dialog stays
  // open and busy (buttons disabled, Escape and the scrim refused, the pressed button showing a
  // spinner) until the task ends; true then finishes with the button's key, false (or a
  // failure, which is logged) keeps the dialog open for another try.
  std::function<QCoro::Task<bool>(QString key)> onConfirm;
};

// The pressed button's key, or none when dismissed. Enter presses the focused button, or the last
// (confirming) one when no button has the focus.
QCoro::Task<std::optional<QString>> showDecisionDialog(OverlayHost& host, DialogSpec spec);

// A dialog with the standard frame (title, body widget, buttons) whose body the caller supplies.
// The body becomes a child of the returned overlay; pass it to OverlayHost::show.
class DecisionDialog final : public Overlay {
  Q_OBJECT

 public:
  explicit DecisionDialog(DialogSpec spec, QWidget* body = nullptr);
  QVBoxLayout* bodyLayout() const { return _body; }
  // The button with this key, or nullptr.
  QAbstractButton* button(const QString& key) const;
  // While busy every button is disabled, the dialog refuses dismissal and `key`'s button shows
  // a spinner instead of its label.
  void setBusy(bool busy, const QString& key = {});
  bool isBusy() const { return _busy; }
  QWidget* initialFocus() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void press(const QString& key, DialogButtonRole role);
  static QCoro::Task<void> confirm(QPointer<DecisionDialog> self, QString key);
  std::vector<QAbstractButton*> _buttons;  // in the order shown
  std::function<QCoro::Task<bool>(QString key)> _onConfirm;
  bool _dismissibleWhenIdle = true;
  bool _busy = false;
  QVBoxLayout* _body = nullptr;
  QString _focusKey;
};

// A non-dismissable dialog with a text and a bar: indeterminate while the fraction is unknown
// (negative), else 0..1 clamped with "N%". Destroying the handle closes the dialog, so a flow
// that fails or is abandoned still closes it; close() may also be called early.
class ProgressDialog final {
 public:
  static std::unique_ptr<ProgressDialog> open(OverlayHost& host, const QString& title,
                                              const QString& text);
  ~ProgressDialog();

  void setFraction(double fraction);  // < 0: indeterminate
  void setText(const QString& text);
  void close();
  bool isOpen() const;

  QProgressBar* bar() const;  // for tests
  QLabel* percent() const;

 private:
  ProgressDialog() = default;
  struct State;
  std::unique_ptr<State> _state;
};

// A bottom sheet with a drag handle, an optional title and a scrolling content area. Screens put
// their form in contentLayout() and call finish() with the result.
class BottomSheet : public Overlay {
  Q_OBJECT

 public:
  // The measures of a sheet; the defaults are the frame's, a screen may ask for its own.
  struct Look {
    int radius = theme::kCardRadius;
    QSize handle{36, 4};
    int belowHandle = 12;  // from the handle to the title, or to the content without one
    int top = 10;          // above the handle
    int side = 16;         // left and right of the content
    int bottom = 24;       // under the content
    bool fullHeight = false;  // may take the whole window height instead of 90 %
  };

  explicit BottomSheet(const QString& title = {}, QWidget* parent = nullptr);
  QVBoxLayout* contentLayout() const { return _content; }
  void setLook(const Look& look);
  bool fillsHeight() const override { return _look.fullHeight; }

  // The whole content's height at `width`, so the host can size the sheet (up to 90 % of the
  // window, or all of it).
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  // The top of the buttons that end the content (a spacer or any other widget ends the run), so
  // a confirmation on the sheet's own bar leaves them free; the lower edge without such buttons.
  int messageFloor() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The content scrolls only when the host placed the sheet shorter than the content: a bar
  // shown for a moment (the sheet still at its old size while its content grows) would narrow
  // the content, wrap its texts anew and so keep itself, with the last line cut off.
  void placed() override;
  // A change of the content's size has the host place the sheet again.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _header = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _handle = nullptr;
  bool _titled = false;
  QWidget* _contentWidget = nullptr;
  QVBoxLayout* _content = nullptr;
  Look _look;
};

// Shows `sheet` anchored to the bottom edge and gives its result (none when dismissed or of
// another type).
template <class T>
QCoro::Task<std::optional<T>> showBottomSheet(OverlayHost& host, BottomSheet* sheet) {
  return host.showFor<T>(sheet, OverlayPlacement::bottomSheet);
}

}  // namespace kivo
