#pragma once
// The ordinary controls: labels, edits, memos, buttons, check and radio
// buttons, combo and list boxes, panels, group boxes, page controls, status
// and progress bars, images, shapes, date pickers and up-down buttons.
// Texts are Big5; positions, lengths and selections count Big5 bytes.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/date_time.h"

namespace ui {

class TLabel : public TGraphicControl {
  UI_CLASS(TLabel, TGraphicControl, "TCustomLabel")
  TLabel(TComponent* owner, std::string name);
  TAlignment Alignment = TAlignment::taLeftJustify;
  TTextLayout Layout = TTextLayout::tlTop;
  bool WordWrap = false;
  // On (the default), the label takes the size of its caption at layout,
  // measured in the running back end's font, so its text is never cut off:
  // a right-justified label keeps its right edge, others their left; with
  // WordWrap only the height follows the wrapped lines. Off, the text is
  // clipped at the label's edge.
  bool AutoSize = true;
  bool Transparent = false;
  // The caption's lines as shown: wrapped at the width when WordWrap is on.
  std::vector<std::string> lines() const;
  // Applies AutoSize now (layout calls it).
  void adjustBounds();
  void paint(TCanvas& canvas) override;
};

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TCustomEdit : public TWinControl {
  UI_CLASS(TCustomEdit, TWinControl)
  TCustomEdit(TComponent* owner, std::string name);

  TEditCharCase CharCase = TEditCharCase::ecNormal;
  char PasswordChar = 0;  // shown in place of every character when set
  bool ReadOnly = false;
  int MaxLength = 0;      // bytes a person may type; 0 = no limit
  bool AutoSelect = true; // focus from the keyboard or the program selects all
  TNotifyEvent OnChange;

  const std::string& Text() const { return text_; }
  // Runs OnChange when the text changes; the caret goes to the start.
  void setText(const std::string& text);
  void Clear() { setText(std::string()); }
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void setSelStart(int pos);
  void setSelLength(int len);
  void SelectAll();
  std::string SelText() const;
  // Replaces the selection (or inserts at the caret).
  void setSelText(const std::string& text);

  // The clipboard (Ctrl+C / Ctrl+Insert, Ctrl+X / Shift+Delete, Ctrl+V /
  // Shift+Insert): a password edit gives nothing away; a paste takes the
  // first line in a one-line edit, follows CharCase, and keeps what fits
  // MaxLength (the rest is refused with a beep); a read-only edit takes none.
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();

  bool defaultKeyDown(Word key, TShiftState shift) override;
  void defaultKeyPress(char key) override;
  // A click puts the caret at the end of the text (no selection).
  bool click() override;
  // A click at a byte position of the text (a windowing back end reports
  // where the person clicked): the caret goes there, on a character start.
  bool clickAtPos(int pos);

 protected:
  friend class TWinControl;
  virtual bool multiLine() const { return false; }
  // setText has replaced the whole text.
  virtual void textSet() {}
  void replaceSelection(const std::string& with, bool typed);
  std::string text_;
  int selStart_ = 0, selLength_ = 0;
  int pendingLead_ = -1;  // first byte of a double-byte character being typed
};

class TEdit : public TCustomEdit {
  UI_CLASS(TEdit, TCustomEdit)
  using TCustomEdit::TCustomEdit;
};

class TMemo : public TCustomEdit {
  UI_CLASS(TMemo, TCustomEdit, "TCustomMemo")
  TMemo(TComponent* owner, std::string name);
  bool WordWrap = true;
  bool WantReturns = true;
  TScrollStyle ScrollBars = TScrollStyle::ssNone;
  // The lines as shown: paragraphs (split at CR LF) wrapped at the client
  // width less the text margins, measured in the memo's font.
  std::vector<std::string> Lines() const;
  void addLine(const std::string& line);
  // Scrolled-off lines at the top. A back end shows no more of them than
  // leave the last line at the bottom of the box, so `endLine` keeps the
  // view on the last line whatever the text holds; a back end reports a view
  // a person scrolled to the end as `endLine`, and setting the text puts the
  // view back to the top.
  int TopLine = 0;
  static constexpr int endLine = INT_MAX;
  // How many of Lines() a text of one or more paragraphs takes in the box.
  int lineCountOf(const std::string& text) const;
  void vScroll(int code) override;
  void defaultKeyPress(char key) override;
  bool wantsKey(Word key) const override;
  static constexpr int kTextMargin = 4;  // each side, inside the client area

 protected:
  bool multiLine() const override { return true; }
  void textSet() override { TopLine = 0; }

 private:
  int wrapWidth() const;
};

// An edit whose text stands left, right (amounts) or centred in its box.
class TALEdit : public TEdit {
  UI_CLASS(TALEdit, TEdit)
  using TEdit::TEdit;
  TAlignment Alignment = TAlignment::taLeftJustify;
};

// A memo of formatted text; the text is kept and printed as plain lines.
class TRichEdit : public TMemo {
  UI_CLASS(TRichEdit, TMemo, "TCustomRichEdit")
  using TMemo::TMemo;
};

class TButtonControl : public TWinControl {
  UI_CLASS(TButtonControl, TWinControl)
  using TWinControl::TWinControl;
};

class TButton : public TButtonControl {
  UI_CLASS(TButton, TButtonControl)
  TButton(TComponent* owner, std::string name);
  // Closing result: a click sets the form's ModalResult to it (when not 0).
  TModalResult ModalResult = mrNone;
  bool Default = false;  // Enter anywhere on the form clicks it
  bool Cancel = false;   // Esc anywhere on the form clicks it
  void Click() override;
};

class TCheckBox : public TButtonControl {
  UI_CLASS(TCheckBox, TButtonControl)
  TCheckBox(TComponent* owner, std::string name);
  bool Checked() const { return checked_; }
  // A change runs the click (OnClick or the action), as the class library does.
  void setChecked(bool checked);
  bool click() override;
  void defaultKeyPress(char key) override;

 private:
  bool checked_ = false;
};

class TRadioButton : public TButtonControl {
  UI_CLASS(TRadioButton, TButtonControl)
  TRadioButton(TComponent* owner, std::string name);
  bool Checked() const { return checked_; }
  // Checking one clears the other radio buttons of the same parent.
  void setChecked(bool checked);
  bool click() override;

 private:
  bool checked_ = false;
};

enum class TComboBoxStyle { csDropDown, csDropDownList, csSimple };

class TComboBox : public TWinControl {
  UI_CLASS(TComboBox, TWinControl, "TCustomComboBox")
  TComboBox(TComponent* owner, std::string name);
  TStrings Items;
  TComboBoxStyle Style = TComboBoxStyle::csDropDown;
  int DropDownCount = 8;
  // Set while the list is open: F4 or Alt+Down opens it from the keyboard;
  // a windowing back end opens and closes it with the model.
  bool DroppedDown = false;
  TNotifyEvent OnChange, OnSelect;

  // -1 when nothing (or an item no longer there) is chosen.
  int ItemIndex() const;
  // The program's choice: no OnChange.
  void setItemIndex(int index);
  // The chosen item in a drop-down list; the typed text otherwise.
  std::string Text() const;
  void setText(const std::string& text);

  // ---- gestures ----
  // A person picks an item from the list: OnChange, then OnSelect.
  bool select(int index);
  bool defaultKeyDown(Word key, TShiftState shift) override;
  void defaultKeyPress(char key) override;

 private:
  int itemIndex_ = -1;
  std::string text_;
};

class TCustomListBox : public TWinControl {
  UI_CLASS(TCustomListBox, TWinControl)
  TCustomListBox(TComponent* owner, std::string name);
  TStrings Items;
  bool MultiSelect = false;
  int Columns = 0;   // 0: one column, scrolled vertically
  int TopIndex = 0;
  int ItemHeight = 16;

  int ItemIndex() const;
  void setItemIndex(int index);
  bool Selected(int index) const;
  void setSelected(int index, bool selected);
  int SelCount() const;
  void vScroll(int code) override;

  // ---- gestures ----
  // A click on an item: selects it (Ctrl toggles it in a multi-select
  // list), then OnClick.
  bool clickItem(int index, TShiftState shift = 0);
  bool dblClickItem(int index);
  bool defaultKeyDown(Word key, TShiftState shift) override;

 protected:
  int itemIndex_ = -1;
  std::vector<bool> selected_;
};

class TListBox : public TCustomListBox {
  UI_CLASS(TListBox, TCustomListBox)
  using TCustomListBox::TCustomListBox;
};

class TCheckListBox : public TCustomListBox {
  UI_CLASS(TCheckListBox, TCustomListBox)
  using TCustomListBox::TCustomListBox;
  TNotifyEvent OnClickCheck;
  bool Checked(int index) const;
  // The program's change: no event.
  void setChecked(int index, bool checked);
  // A person ticks or clears the box of an item: OnClickCheck.
  bool clickCheck(int index);
  void defaultKeyPress(char key) override;

 private:
  std::vector<bool> checked_;
};

enum class TBevelCut { bvNone, bvLowered, bvRaised };

// A panel draws its bevels as the class library does: a raised edge is
// light on its top and left and shadowed on its bottom and right, a lowered
// one the other way round (the order screen marks the active board that
// way); aligned children stay inside the bevels.
class TPanel : public TCustomControl {
  UI_CLASS(TPanel, TCustomControl, "TCustomPanel")
  TPanel(TComponent* owner, std::string name);
  TBevelCut BevelOuter = TBevelCut::bvRaised;
  TBevelCut BevelInner = TBevelCut::bvNone;
  int BevelWidth = 1;
  TAlignment Alignment = TAlignment::taCenter;
  void paint(TCanvas& canvas) override;
  TRect alignRect() const override;
};

// A bar between an aligned control and the rest of its parent: dragging it
// resizes that control (the sibling of the same alignment that it touches),
// leaving MinSize for the control and for the parent's remaining area, and
// the parent lays out again as the bar moves. OnCanResize may change or
// refuse the size; OnMoved runs when the drag ends.
class TSplitter : public TGraphicControl {
  UI_CLASS(TSplitter, TGraphicControl)
  TSplitter(TComponent* owner, std::string name);
  int MinSize = 30;
  bool Beveled = false;
  TNotifyEvent OnMoved;
  std::function<void(TObject* sender, int& newSize, bool& accept)> OnCanResize;

  // The control the bar resizes; nullptr when no sibling touches it.
  TControl* resizedControl() const;
  TCursor cursorAt(int x, int y) const override;
  void paint(TCanvas& canvas) override;
  void mouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void mouseMove(TShiftState shift, int x, int y) override;
  void mouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  // ---- gesture ----
  // A person drags the bar by delta pixels (right or down is positive).
  bool dragBy(int delta);

 private:
  bool vertical() const { return Align == TAlign::alTop || Align == TAlign::alBottom; }
  TControl* dragged_ = nullptr;
  int downAt_ = 0;
};

class TGroupBox : public TCustomControl {
  UI_CLASS(TGroupBox, TCustomControl, "TCustomGroupBox")
  TGroupBox(TComponent* owner, std::string name);
};

class TTabSheet;

class TPageControl : public TWinControl {
  UI_CLASS(TPageControl, TWinControl, "TCustomTabControl")
  TPageControl(TComponent* owner, std::string name);
  ~TPageControl() override;
  TNotifyEvent OnChange;
  std::function<void(TObject* sender, bool& allowChange)> OnChanging;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int i) const { return pages_.at(i); }
  int ActivePageIndex() const { return active_; }
  TTabSheet* ActivePage() const { return active_ >= 0 && active_ < PageCount() ? pages_[active_] : nullptr; }
  // The program's choice: no events.
  void setActivePageIndex(int index);
  void setActivePage(TTabSheet* sheet);
  TRect ClientRect() const override;

  // A person clicks a tab: OnChanging may refuse, then OnChange.
  bool selectTab(int index);

 private:
  friend class TTabSheet;
  std::vector<TTabSheet*> pages_;
  int active_ = -1;
};

class TTabSheet : public TWinControl {
  UI_CLASS(TTabSheet, TWinControl)
  TTabSheet(TComponent* owner, std::string name, TPageControl* pageControl);
  ~TTabSheet() override;
  // A sheet without a tab can still be the active page.
  bool TabVisible = true;
  TPageControl* PageControl() const { return pageControl_; }
  int PageIndex() const;

 private:
  friend class TPageControl;
  TPageControl* pageControl_;
};

struct TStatusPanel {
  std::string Text;
  int Width = 50;
  TAlignment Alignment = TAlignment::taLeftJustify;
};

class TStatusBar : public TWinControl {
  UI_CLASS(TStatusBar, TWinControl, "TCustomStatusBar")
  TStatusBar(TComponent* owner, std::string name);
  std::vector<TStatusPanel> Panels;
  bool SimplePanel = false;
  std::string SimpleText;
  void paint(TCanvas& canvas) override;
};

class TProgressBar : public TWinControl {
  UI_CLASS(TProgressBar, TWinControl)
  TProgressBar(TComponent* owner, std::string name);
  int Min = 0, Max = 100, Position = 0, Step = 10;
  void StepIt();
  void StepBy(int delta);
};

class TImage : public TGraphicControl {
  UI_CLASS(TImage, TGraphicControl)
  TImage(TComponent* owner, std::string name);
  TPicture Picture;
  // On, the image is as large as its picture: the picture shows (and
  // prints) at its own size from the top-left corner.
  bool AutoSize = false;
  bool Stretch = false;
  bool Proportional = false;
  bool Center = false;
  bool Transparent = false;
  // Where the picture lands in the client area.
  TRect pictureRect() const;
  void paint(TCanvas& canvas) override;
};

enum class TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
  UI_CLASS(TShape, TGraphicControl)
  TShape(TComponent* owner, std::string name);
  TShapeType Shape = TShapeType::stRectangle;
  TBrush Brush;
  TPen Pen;
  void paint(TCanvas& canvas) override;
};

enum class TDateTimeKind { dtkDate, dtkTime };

class TDateTimePicker : public TWinControl {
  UI_CLASS(TDateTimePicker, TWinControl)
  TDateTimePicker(TComponent* owner, std::string name);
  TDateTimeKind Kind = TDateTimeKind::dtkDate;
  TNotifyEvent OnChange;
  TDateTime DateTime() const { return value_; }
  void setDateTime(TDateTime v) { value_ = v; }
  // The date part; setting it keeps the time of day.
  TDateTime Date() const { return DateOf(value_); }
  void setDate(TDateTime d);
  // The time of day; setting it keeps the date.
  TDateTime Time() const { return TimeOf(value_); }
  void setTime(TDateTime t);
  // A person picks a value: the date picker changes the date and keeps the
  // time, the time picker the other way round; then OnChange.
  bool pick(TDateTime v);

  // The keyboard works on one field at a time (year, month, day; or hour,
  // minute, second): Left and Right choose it, Up and Down step it (month,
  // day and the time fields wrap round), digits type it (two digits, four
  // for the year, then the next field; '/', '-', ':' or a blank move on).
  // A changed value runs OnChange.
  int Field() const { return field_; }
  bool defaultKeyDown(Word key, TShiftState shift) override;
  void defaultKeyPress(char key) override;

 private:
  void setField(int index, int value);
  TDateTime value_ = 0;
  int field_ = 0;
  std::string typed_;
};

enum class TUDBtnType { btNext, btPrev };

class TUpDown : public TWinControl {
  UI_CLASS(TUpDown, TWinControl, "TCustomUpDown")
  TUpDown(TComponent* owner, std::string name);
  int Min = 0, Max = 100, Increment = 1;
  bool Wrap = false;
  // The edit that shows the position as decimal text.
  TCustomEdit* Associate = nullptr;
  std::function<void(TObject* sender, TUDBtnType button)> OnClick;
  int Position() const { return position_; }
  void setPosition(int position);
  bool clickUp();
  bool clickDown();

 private:
  bool step(int delta, TUDBtnType button);
  int position_ = 0;
};

// Lines of Big5 text wrapped at a pixel width in a font (the back end's
// measure): breaks after a blank where one fits, else between characters,
// never inside a double-byte character; CR LF (or LF) ends a paragraph.
std::vector<std::string> wrapText(const std::string& text, const TFont& font, int width);

}  // namespace ui
