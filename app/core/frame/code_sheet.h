#pragma once

// A bottom sheet that proves something with a code in two stages: a field the code is asked for
// ("Отправить код"), then the code (and whatever goes with it) confirmed by the same main button.
// The base owns the stage, the busy state, the explanation, the error line, the main button and the
// link back to the first stage; a subclass adds its fields and the two requests.
//
// The sheet measures its height as if the scroll bar stood beside the form: the second stage grows
// it while open, the bar shows for a moment, the texts wrap narrower, and a sheet measured at the
// full width would then keep the bar and lose its bottom row.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include "app/core/frame/dialogs.h"

class QLabel;

namespace kivo {

class GradientButton;
class TextLink;

class CodeSheet : public BottomSheet {
  Q_OBJECT

 public:
  bool codeSent() const { return _codeSent; }
  bool isBusy() const { return _busy; }

 protected:
  struct Texts {
    QString confirm;     // the main button once the code is sent
    QString changeLink;  // the link back to the first stage
  };
  struct Names {
    const char* explanation;
    const char* error;
    const char* main;
    const char* changeLink;
  };

  CodeSheet(const QString& title, Texts texts, Names names, QWidget* parent);

  // Adds the explanation at the top; call before the subclass's fields.
  QLabel* addExplanation();
  // Adds the error line, the main button and the link back; call after the subclass's fields.
  void addControls();

  virtual QCoro::Task<void> _request() = 0;
  virtual QCoro::Task<void> _confirm() = 0;
  virtual QString explanation() const = 0;
  // Shows, hides and enables the subclass's own widgets for the stage.
  virtual void renderFields() = 0;
  // Called when the user goes back to the first stage, before the sheet renders.
  virtual void onChangeStage() {}

  void render();
  // Shows `text` as the error (none hides the line) and renders.
  void showError(std::optional<QString> text);
  // Enters the busy state with the error cleared, and renders.
  void beginBusy();

  bool _codeSent = false;
  bool _busy = false;
  std::optional<QString> _errorText;

 private:
  void changeStage();

  const Texts _texts;
  const Names _names;
  QLabel* _explanation = nullptr;
  QLabel* _errorLabel = nullptr;
  GradientButton* _main = nullptr;
  TextLink* _changeLink = nullptr;
};

}  // namespace kivo
