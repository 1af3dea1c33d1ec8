#pragma once
// Components and the control base classes. The state of every control lives
// here (the model); a back end only shows it and reports what a person did
// through the gesture calls (click, pressKey, type, ...), which tests call
// the same way.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/graphics.h"
#include "ui/types.h"

namespace ui {

class TWinControl;
class TForm;
class TAction;
class TPopupMenu;

using TNotifyEvent = std::function<void(TObject* sender)>;
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, Word& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;

// A named part of a form. The owner lists its components in creation order
// (language files and form printing walk that list); a form's controls are
// its members, so the owner never frees them.
class TComponent : public TObject {
  UI_CLASS(TComponent, TObject, "TPersistent")
  TComponent(TComponent* owner, std::string name);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;
  int Tag = 0;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int i) const { return components_.at(i); }
  const std::vector<TComponent*>& components() const { return components_; }
  TComponent* FindComponent(std::string_view name) const;

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

class TControl : public TComponent {
  UI_CLASS(TControl, TComponent)
  TControl(TComponent* owner, std::string name);
  ~TControl() override;

  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = true;
  bool Enabled = true;
  std::string Caption;  // Big5
  TFont Font;
  TColor Color = clBtnFace;
  // The control takes its parent's font (colour) at layout while these are
  // set. Changing Font (Color) in code clears the flag at the next layout,
  // as the class library does when the property is written; setting the
  // flag again takes the parent's once more. Every control follows its
  // parent's font; labels, check and radio buttons and group boxes also its
  // colour, so they never paint a box of their own on a coloured panel.
  bool ParentFont = true;
  bool ParentColor = false;
  TAlign Align = TAlign::alNone;
  std::string Hint;
  bool ShowHint = false;
  TCursor Cursor = TCursor::crDefault;
  TPopupMenu* PopupMenu = nullptr;
  TCanvas Canvas;

  TNotifyEvent OnClick, OnDblClick;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  TWinControl* Parent() const { return parent_; }
  void setParent(TWinControl* parent);
  TForm* parentForm() const;

  void setBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }
  virtual TRect ClientRect() const { return {0, 0, Width, Height}; }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  // Screen position of the client area's origin.
  TPoint ClientOrigin() const;
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

  // Visible itself and in every parent, the form included.
  bool Showing() const;
  // Enabled itself and in every parent.
  bool enabledInChain() const;

  // An action link: the control takes the action's caption, enabled and
  // visible state and hint, follows later changes of them, and a click runs
  // the action (unless OnClick is set).
  TAction* Action() const { return action_; }
  void setAction(TAction* action);

  // What the program calls: runs the click as the class library does.
  virtual void Click();
  virtual void DblClick();
  // Asks the back end to repaint the control.
  void Invalidate();
  void Repaint() { Invalidate(); }
  void Refresh() { Invalidate(); }

  // Draws the control on a canvas (custom-drawn controls override this).
  virtual void paint(TCanvas& canvas);
  // The mouse pointer over a client point (a grid's column border, a
  // splitter: the sizing pointer).
  virtual TCursor cursorAt(int x, int y) const;
  // Takes the parent's font and colour where ParentFont / ParentColor say
  // so (layout runs it for every control, parents first).
  void inheritParentStyle();

  // ---- gestures: what a person does (tests and back ends call these) ----
  // A click where the control can be reached: visible, enabled, on a shown
  // or modal form. Answers whether it was delivered.
  virtual bool click();
  virtual bool dblClick();
  // Mouse press and release at client coordinates.
  virtual void mouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void mouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void mouseMove(TShiftState shift, int x, int y);

 protected:
  bool reachable() const;

 private:
  friend class TWinControl;
  friend class TAction;
  TWinControl* parent_ = nullptr;
  TAction* action_ = nullptr;
  // What the last layout gave the control from its parent; a difference
  // means the program has written the property since.
  TFont inheritedFont_;
  TColor inheritedColor_ = clBtnFace;
  bool fontLinked_ = true, colorLinked_ = true;
};

class TGraphicControl : public TControl {
  UI_CLASS(TGraphicControl, TControl)
  using TControl::TControl;
};

class TWinControl : public TControl {
  UI_CLASS(TWinControl, TControl)
  TWinControl(TComponent* owner, std::string name);
  ~TWinControl() override;

  bool TabStop = true;
  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter, OnExit;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int i) const { return controls_.at(i); }
  const std::vector<TControl*>& controls() const { return controls_; }

  int TabOrder() const;
  // Moves the control to that place among its siblings' tab order.
  void setTabOrder(int order);
  // Windowed children in tab order.
  std::vector<TWinControl*> tabList() const;

  bool CanFocus() const;
  bool Focused() const;
  // Makes this the form's active control (exit and enter events run);
  // does nothing when the control cannot take the focus.
  void SetFocus();

  // The direct child at a client point (last in z-order wins); graphic
  // controls only when allowWinControlsOnly is false.
  TControl* ControlAtPos(TPoint p, bool allowDisabled, bool winControlsOnly = false) const;
  // One line of scrolling (SB_LINEUP / SB_LINEDOWN), as a scroll bar would.
  virtual void vScroll(int code) { (void)code; }

  // Lays out the aligned children (top, bottom, left, right, then client)
  // and recurses; children take their parent's font and colour first, and
  // labels with AutoSize take the size of their text.
  void realign();
  // The area aligned children share (a panel keeps its bevels clear).
  virtual TRect alignRect() const { return ClientRect(); }

  // ---- gestures ----
  // A key pressed and released while this control has the focus: the
  // form's shortcuts, the dialog keys (Tab, Enter on a button, default and
  // cancel buttons), OnKeyDown (form first with KeyPreview), then the
  // character if the key makes one (OnKeyPress, form first with KeyPreview).
  void pressKey(Word key, TShiftState shift = 0);
  // Types Big5 text: every character is a key press (a double-byte
  // character arrives as its two bytes, as an input method delivers it).
  void type(std::string_view big5);
  // One key as a keyboard delivers it: the key code (0 for text from an
  // input method), then the characters it makes (Big5; empty: the
  // character of the key code, if any), then the key's release. A windowing
  // back end reports every key this way, so the key-down handlers see the
  // keypad's and the punctuation keys' own codes.
  void keyStroke(Word key, TShiftState shift, std::string_view chars);
  bool click() override;

  // ---- what a key does by default (after the handlers let it through) ----
  // Answers true when the control consumed a navigation key.
  virtual bool defaultKeyDown(Word key, TShiftState shift);
  virtual void defaultKeyPress(char key);
  // Whether the control takes Enter / Tab / arrows itself rather than
  // letting the form use them.
  virtual bool wantsKey(Word key) const;

 private:
  friend class TControl;
  void strokeKey(Word key, TShiftState shift, std::string_view chars);
  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tabs_;
};

class TCustomControl : public TWinControl {
  UI_CLASS(TCustomControl, TWinControl)
  using TWinControl::TWinControl;
};

// The key code a typed character comes with on a US keyboard (letters as
// upper case, '.' as vk::OemPeriod, '!' as '1' with Shift); 0 for others.
Word keyCodeOfChar(char c, TShiftState* shift = nullptr);
// The character a key makes (the keypad's digits and operators included);
// 0 for keys that make none.
char charOfKey(Word key, TShiftState shift);

}  // namespace ui
