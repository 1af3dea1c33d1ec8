/*
 * Pushes an action's caption, hint, enabled and visible state to its linked controls, and turns
 * shortcuts and menu picks into handler calls. Actions and their lists, like menu items and their
 * parents, point at each other with raw pointers, so their destructors unlink both sides. A menu
 * item runs its own OnClick or, lacking one, its Action. Timers only work out their next due tick
 * here and tell the back end when their settings change.
 */
#include "ui/actions.h"

#include <algorithm>

#include "platform/clock.h"
#include "ui/backend.h"
#include "ui/forms.h"
#include "ui/internal.h"

namespace ui {

TAction::TAction(TComponent* owner, std::string name, TActionList* list) : TComponent(owner, std::move(name)) {
  setActionList(list);
}

TAction::~TAction() {
  setActionList(nullptr);
  for (TControl* c : clients_) c->action_ = nullptr;
}

void TAction::setActionList(TActionList* list) {
  // Leaving the old list first means setting the same list again moves the action to the end
  // instead of listing it twice; IsShortCut takes the first match, so order counts.
  if (list_) std::erase(list_->actions_, this);
  list_ = list;
  if (list_) list_->actions_.push_back(this);
}

void TAction::setCaption(const std::string& c) {
  caption_ = c;
  for (TControl* ctl : clients_) ctl->Caption = c;
}

void TAction::setEnabled(bool e) {
  enabled_ = e;
  for (TControl* ctl : clients_) ctl->Enabled = e;
}

void TAction::setVisible(bool v) {
  visible_ = v;
  for (TControl* ctl : clients_) ctl->Visible = v;
}

void TAction::setHint(const std::string& h) {
  hint_ = h;
  for (TControl* ctl : clients_) ctl->Hint = h;
}

bool TAction::Execute() {
  // OnUpdate may call setEnabled, so it has to run before enabled_ is tested.
  if (OnUpdate) OnUpdate(this);
  if (!enabled_ || !OnExecute) return false;
  OnExecute(this);
  return true;
}

TActionList::~TActionList() {
  for (TAction* a : actions_) a->list_ = nullptr;
}

bool TActionList::IsShortCut(TShortCut sc) {
  for (TAction* a : std::vector<TAction*>(actions_)) {
    if (a->ShortCut != sc) continue;
    if (a->OnUpdate) a->OnUpdate(a);
    if (!a->Enabled()) return false;
    // An enabled action without OnExecute still uses up the key here, while Execute() would answer
    // false.
    if (a->OnExecute) a->OnExecute(a);
    return true;
  }
  return false;
}

// ---- menus -----------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner, std::string name, TMenuItem* parentItem)
    : TComponent(owner, std::move(name)), parent_(parentItem) {
  if (parent_) parent_->items_.push_back(this);
}

TMenuItem::~TMenuItem() {
  if (parent_) std::erase(parent_->items_, this);
  for (TMenuItem* i : items_) i->parent_ = nullptr;
}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
  else if (Action) Action->Execute();
}

bool TMenuItem::click() {
  // The walk goes up to the root, so a disabled or hidden parent menu also blocks the pick.
  for (TMenuItem* i = this; i; i = i->parent_)
    if (!i->Enabled || !i->Visible) return false;
  guarded([&] { Click(); });
  return true;
}

bool TMenuItem::isShortCut(TShortCut sc) {
  for (TMenuItem* i : std::vector<TMenuItem*>(items_)) {
    if (i->ShortCut == sc && i->ShortCut != 0) {
      // This false ends the search of this submenu only: the level above takes it as not found and
      // tries its next item.
      if (!i->Enabled || !i->Visible) return false;
      i->Click();
      return true;
    }
    if (i->isShortCut(sc)) return true;
  }
  return false;
}

TMenu::TMenu(TComponent* owner, std::string name) : TComponent(owner, std::move(name)), Items(this, "Items") {}

TMainMenu::TMainMenu(TComponent* owner, std::string name) : TMenu(owner, std::move(name)) {
  if (auto* f = dynamic_cast<TForm*>(owner); f && !f->Menu) f->Menu = this;
}

TMainMenu::~TMainMenu() {
  // Looks through the forms on Screen, not just the owner, since another form's Menu may point
  // here too.
  for (TForm* f : Screen().forms())
    if (f->Menu == this) f->Menu = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  backend().popup(*this, x, y);
}

// ---- timers ------------------------------------------------------------------------------

TTimer::TTimer(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {
  restart();
  Application().registerTimer(this);
}

TTimer::~TTimer() { Application().unregisterTimer(this); }

void TTimer::restart() { due_ = platform::clock::tickCount() + interval_; }

void TTimer::setEnabled(bool e) {
  // Setting the same value again must not restart the countdown.
  if (e == enabled_) return;
  enabled_ = e;
  restart();
  backend().timersChanged();
}

void TTimer::setInterval(unsigned ms) {
  if (ms == interval_) return;
  interval_ = ms;
  restart();
  backend().timersChanged();
}

}  // namespace ui
