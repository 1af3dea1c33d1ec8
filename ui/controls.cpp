/*
 * Keeps the component and control trees and turns gestures into events. Ownership (components_)
 * and parenthood (controls_, tabs_) are separate lists of raw pointers, which constructors,
 * setParent and destructors keep in step. Keys enter through pressKey, type or keyStroke, pass
 * dispatchKeyDown (shortcuts, dialog keys, key-down handlers), and what is not taken there reaches
 * dispatchChar. The focus is one pointer, the form's ActiveControl, which handlers may change
 * midway, so it is read again after they run. realign hands style down and places children from
 * the edges inwards.
 */
#include "ui/controls.h"

#include <algorithm>
#include <cctype>

#include "ui/actions.h"
#include "ui/backend.h"
#include "ui/forms.h"
#include "ui/internal.h"
#include "ui/stdctrls.h"
#include "ui/wide_edit.h"

namespace ui {

// ---- TComponent ----------------------------------------------------------------

TComponent::TComponent(TComponent* owner, std::string name) : Name(std::move(name)), owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

// Owned components are not freed; clearing owner_ keeps one that outlives its owner from erasing
// itself from a list that is gone.
TComponent::~TComponent() {
  if (owner_) std::erase(owner_->components_, this);
  for (TComponent* c : components_) c->owner_ = nullptr;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  for (TComponent* c : components_)
    if (c->Name == name) return c;
  return nullptr;
}

// ---- TControl ----------------------------------------------------------------------

TControl::TControl(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {
  if (auto* w = dynamic_cast<TWinControl*>(owner)) setParent(w);
}

// The back end hears of it while parent and action are still linked. The derived parts are gone by
// now, so the cast in setParent finds no TWinControl; ~TWinControl has already seen to focus and
// tab order.
TControl::~TControl() {
  backend().controlDestroyed(*this);
  if (action_) std::erase(action_->clients_, this);
  setParent(nullptr);
}

void TControl::setParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    if (auto* self = dynamic_cast<TWinControl*>(this)) {
      // Has to run before parent_ changes, as parentForm climbs through it. The focus is dropped
      // without OnExit.
      TForm* f = parentForm();
      if (f && f->ActiveControl == self) f->ActiveControl = nullptr;
      std::erase(parent_->tabs_, self);
    }
    std::erase(parent_->controls_, this);
  }
  parent_ = parent;
  if (parent_) {
    parent_->controls_.push_back(this);
    if (auto* self = dynamic_cast<TWinControl*>(this)) parent_->tabs_.push_back(self);
  }
}

TForm* TControl::parentForm() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (auto* f = dynamic_cast<const TForm*>(c)) return const_cast<TForm*>(f);
  return nullptr;
}

void TControl::setBounds(int left, int top, int width, int height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
}

// Adds up the offsets to the root: a button at (5, 5) on a panel at (10, 20) of a form at (100,
// 50) gives (115, 75).
TPoint TControl::ClientOrigin() const {
  TPoint p{Left, Top};
  for (const TControl* c = parent_; c; c = c->parent_) {
    p.X += c->Left;
    p.Y += c->Top;
  }
  return p;
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = ClientOrigin();
  return {p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint o = ClientOrigin();
  return {p.X - o.X, p.Y - o.Y};
}

// Climbs to the root, stopping with false at a hidden control or a tab sheet that is not the
// active page. The topmost control has to be a form, so a button on a panel without a parent is
// not showing.
bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_) {
    if (!c->Visible) return false;
    if (auto* sheet = dynamic_cast<const TTabSheet*>(c))
      if (sheet->PageControl() && sheet->PageControl()->ActivePage() != sheet) return false;
    if (!c->parent_) return dynamic_cast<const TForm*>(c) != nullptr;
  }
  return false;
}

bool TControl::enabledInChain() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->Enabled) return false;
  return true;
}

bool TControl::reachable() const { return Showing() && enabledInChain(); }

// Null unlinks the control and leaves the caption, states and hint last copied.
void TControl::setAction(TAction* action) {
  if (action_) std::erase(action_->clients_, this);
  action_ = action;
  if (action_) {
    action_->clients_.push_back(this);
    Caption = action_->Caption();
    Enabled = action_->Enabled();
    Visible = action_->Visible();
    Hint = action_->Hint();
  }
}

void TControl::Click() {
  if (OnClick) OnClick(this);
  else if (action_) action_->Execute();
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::Invalidate() { backend().invalidate(*this); }

void TControl::paint(TCanvas& canvas) { (void)canvas; }

TCursor TControl::cursorAt(int x, int y) const {
  (void)x, (void)y;
  return Cursor;
}

// Compares the property with what the last layout handed down. If the parent gave font A and code
// then set B, B differs from inheritedFont_, so ParentFont turns false and B stays. fontLinked_
// remembers the flag at the last layout: when it was off and is set again, the comparison is
// skipped and the parent's font is taken. Colour works alike.
void TControl::inheritParentStyle() {
  if (!parent_) return;
  if (ParentFont) {
    if (fontLinked_ && Font != inheritedFont_) {
      ParentFont = false;
    } else {
      Font = parent_->Font;
      inheritedFont_ = Font;
    }
  }
  fontLinked_ = ParentFont;
  if (ParentColor) {
    if (colorLinked_ && Color != inheritedColor_) {
      ParentColor = false;
    } else {
      Color = parent_->Color;
      inheritedColor_ = Color;
    }
  }
  colorLinked_ = ParentColor;
}

// Press, click and release share one guard, so an exception from one handler skips the later ones.
// The answer is true even then: it tells of delivery, not success.
bool TControl::click() {
  if (!reachable()) return false;
  guarded([&] {
    int x = Width / 2, y = Height / 2;
    if (OnMouseDown) OnMouseDown(this, TMouseButton::mbLeft, ssLeft, x, y);
    Click();
    if (OnMouseUp) OnMouseUp(this, TMouseButton::mbLeft, 0, x, y);
  });
  return true;
}

bool TControl::dblClick() {
  if (!click()) return false;
  guarded([&] { DblClick(); });
  return true;
}

void TControl::mouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  guarded([&] {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
  });
}

void TControl::mouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  guarded([&] {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
  });
}

void TControl::mouseMove(TShiftState shift, int x, int y) {
  guarded([&] {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
  });
}

// ---- TWinControl ---------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner, std::string name) : TControl(owner, std::move(name)) {
  // The base constructor placed it among its parent's controls before it
  // was a windowed control; its place in the tab order comes here.
  if (Parent()) Parent()->tabs_.push_back(this);
}

// Focus and tab entry are cleared here because ~TControl can no longer tell that the control was
// windowed. Children are not freed; a null parent_ keeps them from reaching into these lists
// later.
TWinControl::~TWinControl() {
  if (TForm* f = parentForm(); f && f->ActiveControl == this) f->ActiveControl = nullptr;
  if (Parent()) std::erase(Parent()->tabs_, this);
  for (TControl* c : controls_) c->parent_ = nullptr;
  controls_.clear();
  tabs_.clear();
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& t = Parent()->tabs_;
  return static_cast<int>(std::find(t.begin(), t.end(), this) - t.begin());
}

// Erased before clamping, so the range is that of the remaining siblings: with three in all, order
// 9 becomes 2 (last) and -1 becomes 0.
void TWinControl::setTabOrder(int order) {
  if (!Parent()) return;
  auto& t = Parent()->tabs_;
  std::erase(t, this);
  order = std::clamp(order, 0, static_cast<int>(t.size()));
  t.insert(t.begin() + order, this);
}

std::vector<TWinControl*> TWinControl::tabList() const { return tabs_; }

// A form is left out: a null ActiveControl already means that keys go to the form itself.
bool TWinControl::CanFocus() const { return dynamic_cast<const TForm*>(this) == nullptr && reachable(); }

bool TWinControl::Focused() const {
  TForm* f = parentForm();
  return f && f->ActiveControl == this;
}

namespace {
// ActiveControl changes before OnExit, so an exit handler can send the focus elsewhere, for
// instance back to a field it rejects; this call then stops without OnEnter. The selection is set
// before OnEnter, so an enter handler can still alter it.
void focusControl(TWinControl& c, bool byMouse) {
  TForm* f = c.parentForm();
  if (!f || !c.CanFocus() || f->ActiveControl == &c) return;
  TWinControl* old = f->ActiveControl;
  f->ActiveControl = &c;
  if (old && old->OnExit) old->OnExit(old);
  if (f->ActiveControl != &c) return;  // the exit handler moved the focus
  if (auto* e = dynamic_cast<TCustomEdit*>(&c)) {
    if (!byMouse && e->AutoSelect && !dynamic_cast<TMemo*>(e)) e->SelectAll();
    else if (byMouse) {
      e->setSelStart(static_cast<int>(e->Text().size()));
    }
  } else if (auto* w = dynamic_cast<TWideEdit*>(&c)) {
    if (!byMouse && w->AutoSelect) w->SelectAll();
    else if (byMouse) w->setSelStart(static_cast<int>(w->Text().size()));
  }
  if (c.OnEnter) c.OnEnter(&c);
}

// The controls that take the focus, in tab order, depth first.
void collectTabStops(const TWinControl& parent, std::vector<TWinControl*>& out) {
  // A hidden control or inactive tab sheet drops its whole subtree, while a control with TabStop
  // off is still searched for stops inside it.
  for (TWinControl* w : parent.tabList()) {
    if (!w->Visible) continue;
    if (auto* sheet = dynamic_cast<TTabSheet*>(w))
      if (sheet->PageControl() && sheet->PageControl()->ActivePage() != sheet) continue;
    if (w->TabStop && w->CanFocus()) out.push_back(w);
    collectTabStops(*w, out);
  }
}

// Searches depth first in the order of controls_, not in tab order, and the first match wins. def
// and cancel must come in null, as a pointer already set is kept.
void findButtons(const TWinControl& parent, TButton*& def, TButton*& cancel) {
  for (TControl* c : parent.controls()) {
    if (auto* b = dynamic_cast<TButton*>(c); b && b->Showing() && b->enabledInChain()) {
      if (b->Default && !def) def = b;
      if (b->Cancel && !cancel) cancel = b;
    }
    if (auto* w = dynamic_cast<TWinControl*>(c)) findButtons(*w, def, cancel);
  }
}

// Handlers get c by reference: a change carries on to the next stage and 0 ends the way. A
// previewing form that turns 'a' into 'A' makes the control see 'A'.
void dispatchChar(TForm& form, TWinControl& target, char c) {
  if (form.KeyPreview && &target != &form && form.OnKeyPress) {
    form.OnKeyPress(&form, c);
    if (c == 0) return;
  }
  if (target.OnKeyPress) {
    target.OnKeyPress(&target, c);
    if (c == 0) return;
  }
  target.defaultKeyPress(c);
}

// Everything a key does up to its character; answers whether the character
// is still to come (false when a shortcut or dialog key took the key).
bool dispatchKeyDown(TForm& form, TWinControl& target, Word key, TShiftState shift) {
  // An open drop-down list takes Esc and Enter first: they close the list
  // (Enter keeping the item chosen), never the form behind it.
  if (auto* combo = dynamic_cast<TComboBox*>(&target);
      combo && combo->DroppedDown && (key == vk::Escape || key == vk::Return) && !(shift & (ssCtrl | ssAlt))) {
    combo->DroppedDown = false;
    combo->Invalidate();
    return false;
  }
  // Shortcuts come even before a control that wants the key; wantsKey then decides whether Tab,
  // Enter and Esc serve the dialog or go on to the handlers.
  if (form.isShortCut(key, shift)) return false;
  if (!target.wantsKey(key)) {
    if (key == vk::Tab && !(shift & (ssCtrl | ssAlt))) {
      std::vector<TWinControl*> stops;
      collectTabStops(form, stops);
      if (!stops.empty()) {
        auto it = std::find(stops.begin(), stops.end(), &target);
        // A target that is no tab stop counts as -1, so Tab goes to the first stop and Shift+Tab
        // to the last. With three stops, Tab from 2 gives (2 + 1) % 3 = 0, and Shift+Tab from 0
        // gives 2.
        std::ptrdiff_t i = it == stops.end() ? -1 : it - stops.begin();
        std::ptrdiff_t n = static_cast<std::ptrdiff_t>(stops.size());
        std::ptrdiff_t next = (shift & ssShift) ? (i <= 0 ? n - 1 : i - 1) : (i + 1) % n;
        stops[next]->SetFocus();
      }
      return false;
    }
    if (key == vk::Return || key == vk::Escape) {
      // Enter presses the focused button rather than the default one. Esc on a button still looks
      // for the cancel button, and with none found the key goes on to the handlers.
      if (auto* b = dynamic_cast<TButton*>(&target); b && key == vk::Return) {
        b->Click();
        return false;
      }
      TButton* def = nullptr;
      TButton* cancel = nullptr;
      findButtons(form, def, cancel);
      TButton* b = key == vk::Return ? def : cancel;
      if (b) {
        b->Click();
        return false;
      }
    }
  }
  // Handlers work on a copy. Setting it to 0 skips the rest of the key-down, but the character
  // still follows, made from the original key; OnKeyPress has to zero that itself.
  Word k = key;
  if (form.KeyPreview && &target != &form && form.OnKeyDown) {
    form.OnKeyDown(&form, k, shift);
    if (k == 0) return true;
  }
  if (target.OnKeyDown) {
    target.OnKeyDown(&target, k, shift);
    if (k == 0) return true;
  }
  target.defaultKeyDown(k, shift);
  return true;
}

// The release goes to the control that got the press, even when a shortcut took the key or a
// handler moved the focus.
void deliverKey(TForm& form, TWinControl& target, Word key, TShiftState shift) {
  if (dispatchKeyDown(form, target, key, shift)) {
    if (char c = charOfKey(key, shift)) dispatchChar(form, target, c);
  }
  if (target.OnKeyUp) {
    Word k = key;
    target.OnKeyUp(&target, k, shift);
  }
}
}  // namespace

void TWinControl::SetFocus() { focusControl(*this, false); }

TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool winControlsOnly) const {
  // Later children lie on top, hence the backward walk.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible || (!allowDisabled && !c->Enabled)) continue;
    if (winControlsOnly && !dynamic_cast<TWinControl*>(c)) continue;
    if (auto* sheet = dynamic_cast<TTabSheet*>(c))
      if (sheet->PageControl() && sheet->PageControl()->ActivePage() != sheet) continue;
    if (c->BoundsRect().contains(p)) return c;
  }
  return nullptr;
}

void TWinControl::realign() {
  for (TControl* c : controls_) c->inheritParentStyle();
  // Labels take their size before the aligned controls are placed.
  for (TControl* c : controls_)
    if (auto* l = dynamic_cast<TLabel*>(c)) l->adjustBounds();
  TRect area = alignRect();
  // Each placed control shrinks the area left for the next. In 200 x 100, a top control 20 high
  // leaves 200 x 80; a left one 50 wide then gets that height, and the client control ends at (50,
  // 20) with 150 x 80. Hidden controls take no room.
  auto place = [&](TAlign kind) {
    for (TControl* c : controls_) {
      if (!c->Visible || c->Align != kind) continue;
      switch (kind) {
        case TAlign::alTop:
          c->setBounds(area.Left, area.Top, area.Width(), c->Height);
          area.Top += c->Height;
          break;
        case TAlign::alBottom:
          c->setBounds(area.Left, area.Bottom - c->Height, area.Width(), c->Height);
          area.Bottom -= c->Height;
          break;
        case TAlign::alLeft:
          c->setBounds(area.Left, area.Top, c->Width, area.Height());
          area.Left += c->Width;
          break;
        case TAlign::alRight:
          c->setBounds(area.Right - c->Width, area.Top, c->Width, area.Height());
          area.Right -= c->Width;
          break;
        case TAlign::alClient:
          c->setBounds(area.Left, area.Top, std::max(0, area.Width()), std::max(0, area.Height()));
          break;
        case TAlign::alNone:
          break;
      }
    }
  };
  place(TAlign::alTop);
  place(TAlign::alBottom);
  place(TAlign::alLeft);
  place(TAlign::alRight);
  place(TAlign::alClient);
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->realign();
}

bool TWinControl::click() {
  if (!reachable()) return false;
  // With TabStop off the click leaves the focus alone. If a focus handler fails, the click is
  // dropped but still counts as delivered.
  if (TabStop && !guarded([&] { focusControl(*this, true); })) return true;
  return TControl::click();
}

bool TWinControl::defaultKeyDown(Word key, TShiftState shift) {
  (void)key, (void)shift;
  return false;
}

void TWinControl::defaultKeyPress(char key) { (void)key; }

bool TWinControl::wantsKey(Word key) const {
  (void)key;
  return false;
}

void TWinControl::pressKey(Word key, TShiftState shift) {
  TForm* f = parentForm();
  if (!f) return;
  if (auto* self = dynamic_cast<TForm*>(this)) {
    self->pressKey(key, shift);
    return;
  }
  if (!reachable()) return;
  guarded([&] {
    focusControl(*this, true);
    // An exit or enter handler may have sent the focus elsewhere; the key is then dropped.
    if (f->ActiveControl != this) return;
    deliverKey(*f, *this, key, shift);
  });
}

void TWinControl::type(std::string_view big5) {
  TForm* f = parentForm();
  if (!f) return;
  TWinControl* target = this;
  if (dynamic_cast<TForm*>(this)) {
    target = f->ActiveControl ? f->ActiveControl : f;
  } else {
    if (!reachable()) return;
    if (!guarded([&] { focusControl(*this, true); }) || f->ActiveControl != this) return;
  }
  for (std::size_t i = 0; i < big5.size(); ++i) {
    // Each character is a message of its own: one whose handler fails
    // leaves the next ones to come.
    guarded([&] {
      auto b = static_cast<unsigned char>(big5[i]);
      // A trail byte can look like ASCII: in A5 5C the second byte is also the backslash. Both
      // bytes therefore go out raw, and no key handler sees a false backslash. A lone lead byte at
      // the end falls to the last branch and gets key 0.
      if (b >= 0x81 && i + 1 < big5.size()) {
        // A double-byte character comes as two characters without a key.
        dispatchChar(*f, *target, static_cast<char>(b));
        dispatchChar(*f, *target, big5[++i]);
      } else if (b == '\r' || b == '\n') {
        deliverKey(*f, *target, vk::Return, 0);
      } else if (b == '\t') {
        deliverKey(*f, *target, vk::Tab, 0);
      } else {
        TShiftState shift = 0;
        Word key = keyCodeOfChar(static_cast<char>(b), &shift);
        // This return leaves the lambda, not the loop: a character whose key was taken as a
        // shortcut or dialog key is dropped and the next one is typed.
        if (key != 0 && dispatchKeyDown(*f, *target, key, shift) == false) return;
        dispatchChar(*f, *target, static_cast<char>(b));
        if (key != 0 && target->OnKeyUp) {
          Word k = key;
          target->OnKeyUp(target, k, shift);
        }
      }
    });
    // A handler may have moved the focus.
    if (f->ActiveControl && f->ActiveControl != target && !dynamic_cast<TForm*>(this)) target = f->ActiveControl;
  }
}

namespace {
// The punctuation keys of a US keyboard and what they type without and
// with Shift; the digits' shifted characters follow.
struct PunctuationKey {
  Word key;
  char plain, shifted;
};
constexpr PunctuationKey kPunctuation[] = {
    {vk::OemSemicolon, ';', ':'},  {vk::OemPlus, '=', '+'},         {vk::OemComma, ',', '<'},
    {vk::OemMinus, '-', '_'},      {vk::OemPeriod, '.', '>'},       {vk::OemSlash, '/', '?'},
    {vk::OemTilde, '`', '~'},      {vk::OemOpenBracket, '[', '{'},  {vk::OemBackslash, '\\', '|'},
    {vk::OemCloseBracket, ']', '}'}, {vk::OemQuote, '\'', '"'},
};
// Indexed by digit: [1] is '!', typed with Shift+1, and [0] is ')'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";
}  // namespace

// Both cases of a letter share a code and differ in shift: 'a' gives 65 without Shift, 'A' gives
// 65 with ssShift. Control characters and bytes from 0x80 up give 0, which callers treat as text
// without a key.
Word keyCodeOfChar(char c, TShiftState* shift) {
  auto u = static_cast<unsigned char>(c);
  if (shift) *shift = 0;
  if (u >= 'a' && u <= 'z') return static_cast<Word>(u - 'a' + 'A');
  if (u >= 'A' && u <= 'Z') {
    if (shift) *shift = ssShift;
    return u;
  }
  if (u >= '0' && u <= '9') return u;
  if (u == ' ') return vk::Space;
  if (u == 0 || u >= 0x80) return 0;
  for (int d = 0; d < 10; ++d)
    if (kShiftedDigits[d] == c) {
      if (shift) *shift = ssShift;
      return static_cast<Word>('0' + d);
    }
  for (const auto& p : kPunctuation) {
    if (p.plain == c) return p.key;
    if (p.shifted == c) {
      if (shift) *shift = ssShift;
      return p.key;
    }
  }
  return 0;
}

// The order of the tests matters: Alt silences even Enter, while Enter, Esc, Backspace and Tab are
// settled before Ctrl and keep their character with it. Ctrl+C gives 'C' - 'A' + 1 = 3; Ctrl with
// a digit gives 0.
char charOfKey(Word key, TShiftState shift) {
  if (shift & ssAlt) return 0;
  if (key == vk::Return) return 13;
  if (key == vk::Escape) return 27;
  if (key == vk::Back) return 8;
  if (key == vk::Tab) return 9;
  if (shift & ssCtrl) {
    if (key >= 'A' && key <= 'Z') return static_cast<char>(key - 'A' + 1);
    return 0;
  }
  bool shifted = (shift & ssShift) != 0;
  if (key == vk::Space) return ' ';
  if (key >= 'A' && key <= 'Z') return static_cast<char>(shifted ? key : key - 'A' + 'a');
  if (key >= '0' && key <= '9') return shifted ? kShiftedDigits[key - '0'] : static_cast<char>(key);
  // The keypad types its digits whatever Shift says.
  if (key >= vk::Numpad0 && key <= vk::Numpad9) return static_cast<char>('0' + (key - vk::Numpad0));
  switch (key) {
    case vk::Multiply: return '*';
    case vk::Add: return '+';
    case vk::Subtract: return '-';
    case vk::Decimal: return '.';
    case vk::Divide: return '/';
    default: break;
  }
  for (const auto& p : kPunctuation)
    if (p.key == key) return shifted ? p.shifted : p.plain;
  return 0;
}

// One guard spans the whole stroke, so a handler that throws also cancels the remaining characters
// and the key-up, unlike type, which guards character by character.
void TWinControl::keyStroke(Word key, TShiftState shift, std::string_view chars) {
  guarded([&] { strokeKey(key, shift, chars); });
}

void TWinControl::strokeKey(Word key, TShiftState shift, std::string_view chars) {
  TForm* f = parentForm();
  if (!f) return;
  TWinControl* target = this;
  if (dynamic_cast<TForm*>(this)) {
    if (!f->Visible) return;
    target = f->ActiveControl && f->ActiveControl->CanFocus() ? f->ActiveControl : f;
  } else {
    if (!reachable()) return;
    focusControl(*this, true);
    if (f->ActiveControl != this) return;
  }
  if (key != 0 && !dispatchKeyDown(*f, *target, key, shift)) {
    if (target->OnKeyUp) {
      Word k = key;
      target->OnKeyUp(target, k, shift);
    }
    return;
  }
  // Control characters come from the key (Enter, Esc, Ctrl+letter); the
  // keyboard's text says what a printable key typed on its layout. Alt
  // combinations type nothing.
  std::string made;
  // Keypad 5 with "5" in chars types that text, while its key-down showed vk::Numpad5. Ctrl+C
  // arriving as byte 3 is made from the key instead, again giving 3.
  if (chars.empty() || static_cast<unsigned char>(chars[0]) < 32 || (shift & ssAlt)) {
    if (char c = key != 0 ? charOfKey(key, shift) : 0) made.assign(1, c);
  } else {
    made.assign(chars);
  }
  TWinControl* receiver = target;
  for (char c : made) {
    dispatchChar(*f, *receiver, c);
    // A handler may have moved the focus; the rest goes where it went.
    if (f->ActiveControl && f->ActiveControl != receiver && receiver != f) receiver = f->ActiveControl;
  }
  // The key-up stays with the control that had the key-down, wherever the characters went.
  if (target->OnKeyUp) {
    Word k = key;
    target->OnKeyUp(target, k, shift);
  }
}

// The form's part of the key path lives here too (it shares the helpers).
void TForm::pressKey(Word key, TShiftState shift) {
  if (!Visible) return;
  guarded([&] {
    // Moves no focus, unlike pressKey on a control: the key goes to the active control, or to the
    // form when that one is missing, hidden or disabled.
    TWinControl* target = ActiveControl && ActiveControl->CanFocus() ? ActiveControl : this;
    deliverKey(*this, *target, key, shift);
  });
}

// Goes through SetFocus, so exit and enter events run; a form without tab stops keeps its
// ActiveControl as it was.
void focusFirstControl(TForm& form) {
  std::vector<TWinControl*> stops;
  collectTabStops(form, stops);
  if (!stops.empty()) stops.front()->SetFocus();
}

void focusByMouse(TWinControl& c) { focusControl(c, true); }

}  // namespace ui
