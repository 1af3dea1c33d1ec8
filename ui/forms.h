#pragma once
// Forms, the application object and the screen.
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/controls.h"

namespace ui {

class TTimer;
class TMainMenu;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TPosition { poDesigned, poScreenCenter, poMainFormCenter, poOwnerFormCenter, poDefault };
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow };

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TMouseWheelEvent =
    std::function<void(TObject* sender, TShiftState shift, int wheelDelta, TPoint& mousePos, bool& handled)>;

// A window. A form class owns its controls as members and wires their
// events in its constructor; Width and Height are the client size.
// OnDestroy runs once, from DoDestroy(): a form class whose destroy handler
// uses its members calls DoDestroy() first thing in its own destructor (the
// members are gone by the time this base is destroyed, which calls it for
// handlers that were not run yet).
class TForm : public TWinControl {
  UI_CLASS(TForm, TWinControl, "TCustomForm", "TScrollingWinControl")
  explicit TForm(TComponent* owner);
  ~TForm() override;

  TWindowState WindowState = TWindowState::wsNormal;
  TPosition Position = TPosition::poDesigned;
  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
  bool KeyPreview = false;
  TWinControl* ActiveControl = nullptr;
  // Setting it while the form is modal ends the modal loop (after the close
  // query and OnClose agree).
  TModalResult ModalResult = mrNone;
  // The menu bar shown above the client area; the first main menu the form
  // owns takes the place unless the form names another (or none).
  TMainMenu* Menu = nullptr;

  TNotifyEvent OnShow, OnHide, OnResize, OnActivate, OnDestroy;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TMouseWheelEvent OnMouseWheel;

  // Shows the form (OnShow runs each time it becomes visible).
  void Show();
  void Hide();
  // Modal: sets ModalResult to mrCancel. Otherwise asks OnCloseQuery, runs
  // OnClose and hides the form (caFree hides it too and marks it
  // closedToFree(); its creator frees it); closing the main form ends the
  // application.
  void Close();
  // Shows the form and runs a modal loop until ModalResult is set and the
  // close is allowed; the result starts cleared, so a result set before or
  // while the form is being shown does not end the loop.
  TModalResult ShowModal();
  bool CloseQuery();

  // Runs OnDestroy unless it has run.
  void DoDestroy();

  bool Modal() const { return modal_; }
  bool closedToFree() const { return closedToFree_; }
  void setClientSize(int width, int height);

  // The text a transcript keeps for this form: the captions of its visible
  // labels, one per line, in component order.
  virtual std::string transcriptText() const;

  // ---- gestures ----
  // The window's close button.
  void closeByUser();
  // The window was resized to a client size.
  void resizeByUser(int width, int height);
  // The window was minimised, maximised or restored.
  void windowStateByUser(TWindowState state);
  // The mouse wheel at a screen point: OnMouseWheel first; when it leaves
  // the event unhandled, the focused control scrolls one line.
  void mouseWheel(int wheelDelta, TPoint screenPos, TShiftState shift = 0);
  // A key on whatever has the focus (the form itself when nothing has).
  void pressKey(Word key, TShiftState shift = 0);

  // Shortcut lookup of the form's action lists and menus: runs the action
  // or item and answers true when one took the key.
  bool isShortCut(Word key, TShiftState shift);

 private:
  friend class TApplication;
  bool modal_ = false;
  bool closedToFree_ = false;
  bool destroyed_ = false;
};

enum class MsgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class MsgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel, mbAbortRetryIgnore, mbRetryCancel };

class TScreen {
 public:
  int Width = 1024;
  int Height = 768;
  int PixelsPerInch = 96;
  TCursor Cursor() const { return cursor_; }
  // The busy cursor and back: shown at once by a windowing back end.
  void setCursor(TCursor cursor);
  // Every form alive, in creation order.
  const std::vector<TForm*>& forms() const { return forms_; }
  TForm* ActiveForm() const;

 private:
  friend class TForm;
  TCursor cursor_ = TCursor::crDefault;
  std::vector<TForm*> forms_;
};

// An exception the window layer lets pass on to whoever started the
// gesture: not a failure of the program's own handlers but of what drives
// them (a test's responder meeting a modal nobody expected).
class EPassThrough : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TApplication {
 public:
  TForm* MainForm = nullptr;
  std::string Title;

  // Shows the main form and runs the message loop until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Handles what is waiting: posted calls, due timers, window events.
  void ProcessMessages();

  int MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons = MsgButtons::mbOK,
                 MsgType type = MsgType::mtInformation);

  // Runs fn on the window thread at its next round; callable from any thread.
  void post(std::function<void()> fn);

  // What a handler threw out of a person's gesture, a timer or a posted
  // call ends here, as the class library's message loop ends it: the
  // cleanups run (a request half built is dropped), then OnException when
  // set, else ShowException; the program goes on.
  void HandleException(const std::exception& e);
  // The system's message box with the exception's text.
  void ShowException(const std::exception& e);
  std::function<void(const std::exception&)> OnException;
  // Run by every HandleException before the message (kept across tests).
  void addExceptionCleanup(std::function<void()> fn);

  // ---- for back ends ----
  void runPosted();
  // Fires every enabled timer whose interval has passed on the clock's tick
  // count (each at most once per call) and answers how many fired.
  int fireDueTimers();
  // Milliseconds until the next timer is due (-1: no timer runs).
  std::int64_t msUntilNextTimer() const;
  void registerTimer(TTimer* t);
  void unregisterTimer(TTimer* t);
  void resetForTest();

 private:
  bool terminated_ = false;
  std::vector<TTimer*> timers_;
  std::vector<std::function<void()>> exceptionCleanups_;
};

TApplication& Application();
TScreen& Screen();

}  // namespace ui
