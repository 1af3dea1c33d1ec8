/*
 * Carries the windows, the application object and the choice of back end. Forms add themselves to
 * the screen's list when constructed and leave it when destroyed; showing, closing and modal loops
 * work on their flags and tell the back end. The application keeps the timers, the posted
 * functions and the exception handling that a back end's loop relies on. Whatever needs a display
 * or a wait goes through backend(), which creates a headless one on first use if none was set.
 */
#include "ui/forms.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "ui/actions.h"
#include "ui/backend.h"
#include "ui/clipboard.h"
#include "ui/dialogs.h"
#include "ui/internal.h"
#include "ui/headless.h"
#include "ui/internal.h"
#include "ui/stdctrls.h"

namespace ui {

// ---- TForm ---------------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TWinControl(owner, std::string()) {
  setParent(nullptr);
  Visible = false;
  Width = 400;
  Height = 300;
  TabStop = false;
  ParentFont = false;
  // ActiveForm searches this list from its end, so the place in it matters.
  Screen().forms_.push_back(this);
}

TForm::~TForm() {
  // Fires OnDestroy while the form is still whole; its flag keeps the event from firing twice if
  // DoDestroy ran earlier.
  DoDestroy();
  if (Application().MainForm == this) Application().MainForm = nullptr;
  std::erase(Screen().forms_, this);
}

void TForm::Show() {
  // A form already on show is only reported to the back end again: no events, no new placement.
  if (Visible) {
    backend().formShown(*this);
    return;
  }
  if (WindowState == TWindowState::wsMaximized) {
    Left = 0;
    Top = 0;
    Width = Screen().Width;
    Height = Screen().Height;
  } else if (Position == TPosition::poScreenCenter || Position == TPosition::poMainFormCenter ||
             Position == TPosition::poOwnerFormCenter) {
    // The three centring positions all centre on the screen. The lower limit keeps the top-left
    // corner visible when the form is larger: 1024 - 1200 would otherwise give -88.
    Left = std::max(0, (Screen().Width - Width) / 2);
    Top = std::max(0, (Screen().Height - Height) / 2);
  }
  Visible = true;
  // Laid out before OnShow so that the handler sees real sizes, and again afterwards because the
  // handler may have changed them.
  realign();
  if (OnShow) OnShow(this);
  // The handler may have hidden or closed the form; focus and activation are then skipped.
  if (!Visible) return;
  realign();
  TWinControl* target = ActiveControl;
  // Cleared first, so focus is set afresh; if the wanted control can't take it, the search for a
  // first control does the job.
  ActiveControl = nullptr;
  if (target && target->CanFocus()) target->SetFocus();
  else focusFirstControl(*this);
  if (OnActivate) OnActivate(this);
  backend().formShown(*this);
}

void TForm::Hide() {
  if (!Visible) return;
  Visible = false;
  if (OnHide) OnHide(this);
  backend().formHidden(*this);
}

bool TForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TForm::Close() {
  // A modal form only records the result here. The loop in ShowModal then asks CloseQuery and
  // OnClose, so they aren't run twice.
  if (modal_) {
    ModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  Hide();
  // The form is only marked here, not deleted.
  if (action == TCloseAction::caFree) closedToFree_ = true;
  if (Application().MainForm == this) Application().Terminate();
}

TModalResult TForm::ShowModal() {
  // Runs on every way out, exceptions included: it restores the earlier modal flag and hides the
  // form if it is still visible.
  struct Guard {
    TForm& f;
    bool wasModal;
    ~Guard() {
      f.modal_ = wasModal;
      if (f.Visible) f.Hide();
    }
  } guard{*this, modal_};
  modal_ = true;
  closedToFree_ = false;
  ModalResult = mrNone;
  Show();
  // Drops a result set while the form was being shown, so the loop begins without one.
  ModalResult = mrNone;
  for (;;) {
    // When the back end stops waiting, the dialog ends as cancelled without asking CloseQuery or
    // OnClose. A wait that returns without a result simply starts another.
    if (ModalResult == mrNone && !backend().waitModal(*this)) return mrCancel;
    if (ModalResult == mrNone) continue;
    if (!CloseQuery()) {
      // A refused close must clear the result, or the loop would ask again at once instead of
      // waiting for the user.
      ModalResult = mrNone;
      continue;
    }
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) OnClose(this, action);
    if (action == TCloseAction::caNone) {
      ModalResult = mrNone;
      continue;
    }
    if (action == TCloseAction::caFree) closedToFree_ = true;
    break;
  }
  // The result is taken before the guard hides the form, so OnHide can't change what the caller
  // gets.
  return ModalResult;
}

void TForm::setClientSize(int width, int height) {
  bool changed = width != Width || height != Height;
  Width = width;
  Height = height;
  realign();
  // The layout is redone on each call, but OnResize fires only for a real change of size.
  if (changed && OnResize) OnResize(this);
}

void TForm::closeByUser() {
  guarded([&] { Close(); });
}

void TForm::resizeByUser(int width, int height) {
  guarded([&] { setClientSize(width, height); });
}

void TForm::windowStateByUser(TWindowState state) { WindowState = state; }

void TForm::DoDestroy() {
  if (destroyed_) return;
  // Set before the handler runs, so a nested call returns at once.
  destroyed_ = true;
  if (OnDestroy) OnDestroy(this);
}

std::string TForm::transcriptText() const {
  std::string text;
  for (TComponent* c : components()) {
    auto* l = dynamic_cast<TLabel*>(c);
    // Only labels the form owns that are showing and have text count, one per line in component
    // order.
    if (!l || !l->Showing() || l->Caption.empty()) continue;
    if (!text.empty()) text += '\n';
    text += l->Caption;
  }
  return text;
}

void TForm::mouseWheel(int wheelDelta, TPoint screenPos, TShiftState shift) {
  if (!Visible) return;
  guarded([&] {
    bool handled = false;
    TPoint p = screenPos;
    if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, p, handled);
    // An unhandled wheel turn scrolls the focused control by a single line, whatever the size of
    // the delta.
    if (!handled && ActiveControl) ActiveControl->vScroll(wheelDelta > 0 ? SB_LINEUP : SB_LINEDOWN);
  });
}

bool TForm::isShortCut(Word key, TShiftState shift) {
  TShortCut sc = ShortCut(key, shift);
  // Zero means no shortcut; letting it through would match actions whose ShortCut is unset.
  if (sc == 0) return false;
  // Pop-up menus of the focused control and its parents first.
  for (TControl* c = ActiveControl; c; c = c->Parent())
    if (c->PopupMenu && c->PopupMenu->IsShortCut(sc)) return true;
  for (TComponent* c : components())
    if (auto* m = dynamic_cast<TMainMenu*>(c); m && m->IsShortCut(sc)) return true;
  for (TComponent* c : components())
    if (auto* l = dynamic_cast<TActionList*>(c); l && l->IsShortCut(sc)) return true;
  // Actions the form owns without a list.
  for (TComponent* c : components()) {
    auto* a = dynamic_cast<TAction*>(c);
    // Actions belonging to a list were already offered the key in the pass above.
    if (a && !a->ActionList() && a->ShortCut == sc) {
      // A disabled action ends the search, even if a later one has the same shortcut.
      if (!a->Enabled()) return false;
      a->Execute();
      return true;
    }
  }
  return false;
}

// ---- TScreen -------------------------------------------------------------------------

void TScreen::setCursor(TCursor cursor) {
  cursor_ = cursor;
  backend().setCursor(cursor);
}

TForm* TScreen::ActiveForm() const {
  // A visible modal form wins over any other visible form; within each group the one nearest the
  // end of the list is taken.
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
    if ((*it)->Modal() && (*it)->Visible) return *it;
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
    if ((*it)->Visible) return *it;
  return nullptr;
}

// ---- TApplication --------------------------------------------------------------------

namespace {
// Guards posted, so that functions can be queued from other threads.
std::mutex postedMutex;
std::vector<std::function<void()>> posted;
}  // namespace

void TApplication::Run() {
  terminated_ = false;
  if (MainForm) MainForm->Show();
  backend().runMainLoop();
}

void TApplication::Terminate() {
  terminated_ = true;
  // Wakes a waiting loop so that it can notice the flag.
  backend().wake();
}

void TApplication::ProcessMessages() { backend().processMessages(); }

int TApplication::MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                             MsgType type) {
  DialogRequest r;
  r.kind = DialogKind::Message;
  r.caption = caption;
  r.text = text;
  r.buttons = buttons;
  r.type = type;
  r.choices = messageButtons(buttons);
  return backend().showDialog(r);
}

void TApplication::post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(postedMutex);
    posted.push_back(std::move(fn));
  }
  backend().wake();
}

void TApplication::runPosted() {
  std::vector<std::function<void()>> run;
  {
    std::lock_guard<std::mutex> lock(postedMutex);
    // The queue is swapped out under the lock and run outside it. A function may therefore call
    // post without deadlock, and what it adds waits for the next round.
    run.swap(posted);
  }
  for (auto& fn : run) guarded(fn);
}

void TApplication::HandleException(const std::exception& e) {
  // The cleanups come before the handler or dialog, so they are done by the time the error is
  // presented.
  for (auto& cleanup : exceptionCleanups_) cleanup();
  if (OnException)
    OnException(e);
  else
    ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
  DialogRequest r;
  r.caption = Title;
  r.text = e.what();
  r.type = MsgType::mtError;
  r.choices = messageButtons(r.buttons);
  backend().showDialog(r);
}

void TApplication::addExceptionCleanup(std::function<void()> fn) { exceptionCleanups_.push_back(std::move(fn)); }

void TApplication::registerTimer(TTimer* t) {
  timers_.push_back(t);
  backend().timersChanged();
}

void TApplication::unregisterTimer(TTimer* t) {
  std::erase(timers_, t);
  backend().timersChanged();
}

int TApplication::fireDueTimers() {
  std::uint64_t now = platform::clock::tickCount();
  int fired = 0;
  // Due timers are collected first because a handler may create or free timers, which changes
  // timers_ during the walk.
  std::vector<TTimer*> due;
  for (TTimer* t : timers_)
    if (t->enabled_ && t->interval_ > 0 && t->OnTimer && now >= t->due_) due.push_back(t);
  for (TTimer* t : due) {
    if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) continue;  // freed meanwhile
    // An earlier handler in this round may have stopped or rescheduled this timer.
    if (!t->enabled_ || now < t->due_) continue;
    t->due_ = now + t->interval_;
    // While its handler runs (a modal loop inside it, say) the timer waits.
    t->due_ = UINT64_MAX;
    guarded([&] { t->OnTimer(t); });
    // The handler may have freed the timer, so it is looked up before being read. If it didn't
    // reschedule itself, the next interval counts from the handler's end: started at 1000 with
    // interval 500 and running for 200, it is due at 1700.
    if (std::find(timers_.begin(), timers_.end(), t) != timers_.end() && t->due_ == UINT64_MAX)
      t->due_ = platform::clock::tickCount() + t->interval_;
    ++fired;
  }
  if (fired) backend().timersChanged();
  return fired;
}

// Answers -1 when no timer is waiting and 0 when one is overdue. With now at 1000 and timers due
// at 1500 and 1200, it answers 200. A timer whose handler is running is left out.
std::int64_t TApplication::msUntilNextTimer() const {
  std::int64_t best = -1;
  std::uint64_t now = platform::clock::tickCount();
  for (TTimer* t : timers_) {
    if (!t->enabled_ || t->interval_ == 0 || !t->OnTimer || t->due_ == UINT64_MAX) continue;
    std::int64_t wait = t->due_ > now ? static_cast<std::int64_t>(t->due_ - now) : 0;
    if (best < 0 || wait < best) best = wait;
  }
  return best;
}

// Timers, posted functions and exception cleanups are kept; a test has to clear up its own.
void TApplication::resetForTest() {
  terminated_ = false;
  MainForm = nullptr;
  OnException = nullptr;
}

TApplication& Application() {
  // Built on first call, so it can be used while other static objects are still being constructed.
  static TApplication app;
  return app;
}

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

std::string TClipboard::AsText() const { return backend().clipboardText(); }
void TClipboard::setAsText(const std::string& big5) { backend().setClipboardText(big5); }

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

// ---- back ends -------------------------------------------------------------------------

namespace {
std::unique_ptr<Backend>& backendSlot() {
  static std::unique_ptr<Backend> slot;
  return slot;
}

struct Registered {
  std::string name;
  BackendFactory factory;
  bool needsDisplay;
};
std::vector<Registered>& registry() {
  // A function-local static lets back ends register during static initialisation, whatever order
  // the source files are initialised in.
  static std::vector<Registered> r;
  return r;
}
}  // namespace

Backend& backend() {
  auto& slot = backendSlot();
  if (!slot) slot = std::make_unique<headless::HeadlessBackend>();
  return *slot;
}

// Destroys the previous back end, so references obtained from backend() earlier must not be used
// afterwards.
void setBackend(std::unique_ptr<Backend> b) { backendSlot() = std::move(b); }

void registerBackend(const std::string& name, BackendFactory factory, bool needsDisplay) {
  registry().push_back({name, std::move(factory), needsDisplay});
}

std::string startBackend(int& argc, char** argv) {
  bool forceHeadless = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--headless") == 0) forceHeadless = true;
  auto has = [](const char* var) {
    const char* v = std::getenv(var);
    // A variable set to an empty string counts as unset.
    return v && *v;
  };
  bool display = has("DISPLAY") || has("WAYLAND_DISPLAY") || has("QT_QPA_PLATFORM");
  if (!forceHeadless) {
    for (auto& r : registry()) {
      if (r.needsDisplay && !display) continue;
      // Candidates are tried in registration order; a factory that answers null passes the turn to
      // the next, and headless is the last resort.
      if (auto b = r.factory(argc, argv)) {
        setBackend(std::move(b));
        return r.name;
      }
    }
  }
  setBackend(std::make_unique<headless::HeadlessBackend>());
  return "headless";
}

}  // namespace ui
