/*
 * Implements standard window controls: labels, edits, memos, buttons, list and combo boxes,
 * panels, splitters, tabbed pages, bars, pictures and pickers. Text is kept as bytes in which a
 * character may take two, so edit positions and MaxLength count bytes, and shared helpers step
 * from one character to the next. Simulated user actions such as click, select, selectTab, pick
 * and step return false when reachable() does, and run their event handlers inside guarded().
 * Keyboard input enters through defaultKeyDown and defaultKeyPress and ends in the same state
 * changes. Paint methods assume a solid brush and restore it after drawing text with a clear one.
 */
#include "ui/stdctrls.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "ui/backend.h"
#include "ui/clipboard.h"
#include "ui/forms.h"
#include "ui/internal.h"

namespace ui {

namespace {
// A byte of 0x81 or more opens a two-byte character only if another byte follows; a lone one at
// the end of the string counts as a single character, so callers can read i + 1 after a true
// answer.
bool isLead(const std::string& s, std::size_t i) {
  return static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size();
}
std::size_t charLen(const std::string& s, std::size_t i) { return isLead(s, i) ? 2 : 1; }
// Start of the character that ends at or contains byte pos - 1.
std::size_t prevCharStart(const std::string& s, std::size_t pos) {
  // The scan runs forward from the start because a trail byte may itself be 0x81 or more, so
  // looking backwards cannot tell the two halves apart. For "a" plus a two-byte character and pos
  // 3 the starts are 0 and 1, and 1 is returned; pos 0 gives 0.
  std::size_t i = 0, last = 0;
  while (i < pos && i < s.size()) {
    last = i;
    i += charLen(s, i);
  }
  return last;
}

// Splits at CR, LF or CR LF. The result holds at least one entry: empty text gives one empty
// string, and "a\r\n" gives "a" and an empty string, so a final break is not lost.
std::vector<std::string> paragraphs(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      out.push_back(cur);
      cur.clear();
      // CR LF is one break; without this skip the LF would add an empty paragraph.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
      // The trail byte is taken along with its lead, so it is never tested as a line break.
      if (isLead(text, i)) cur += text[++i];
    }
  }
  out.push_back(cur);
  return out;
}
}  // namespace

// Breaks text greedily into lines no wider than width pixels, after a blank where there is one and
// otherwise between characters. Blanks at a break stay on the line they end. With characters 10
// pixels wide and a width of 50, "ab cdef" fits up to "ab cd"; the "e" overflows, so "ab " is
// emitted and "cde" carries on to "cdef".
std::vector<std::string> wrapText(const std::string& text, const TFont& font, int width) {
  std::vector<std::string> out;
  for (const std::string& p : paragraphs(text)) {
    // INT_MAX stands for no wrapping, which also spares measuring each character.
    if (width == INT_MAX || p.empty()) {
      out.push_back(p);
      continue;
    }
    std::string line;
    std::size_t afterSpace = std::string::npos;  // end of the line's last blank
    for (std::size_t i = 0; i < p.size();) {
      std::size_t n = charLen(p, i);
      std::string ch = p.substr(i, n);
      i += n;
      // The first character is accepted whatever its width. Without that, one wider than the limit
      // would push out an empty line before it.
      if (line.empty() || measureText(font, line + ch).cx <= width) {
        line += ch;
        if (ch == " ") afterSpace = line.size();
        continue;
      }
      if (ch == " ") {  // a blank at the break ends the line
        out.push_back(line + ch);
        line.clear();
        afterSpace = std::string::npos;
        continue;
      }
      // The last blank lies inside the line, so the partial word after it moves down with the new
      // character. If the line ends in that blank, or has none, the whole line goes out instead.
      if (afterSpace != std::string::npos && afterSpace < line.size()) {
        out.push_back(line.substr(0, afterSpace));
        line = line.substr(afterSpace) + ch;
      } else {
        out.push_back(line);
        line = ch;
      }
      afterSpace = std::string::npos;
      for (std::size_t j = 0; j < line.size(); j += charLen(line, j))
        if (line[j] == ' ') afterSpace = j + 1;
    }
    out.push_back(line);
  }
  return out;
}

// ---- TLabel -----------------------------------------------------------------------

TLabel::TLabel(TComponent* owner, std::string name) : TGraphicControl(owner, std::move(name)) {
  Width = 65;
  Height = 17;
  ParentColor = true;
}

// Wrapping uses the current Width, which is why adjustBounds leaves Width alone when WordWrap is
// on.
std::vector<std::string> TLabel::lines() const {
  return WordWrap ? wrapText(Caption, Font, Width) : paragraphs(Caption);
}

void TLabel::adjustBounds() {
  if (!AutoSize) return;
  std::vector<std::string> ls = lines();
  // "Wg" serves as the sample for line height, so the height does not vary with the letters in the
  // caption; paint uses the same sample.
  int lineHeight = measureText(Font, "Wg").cy;
  int height = lineHeight * std::max<int>(1, static_cast<int>(ls.size()));
  if (WordWrap) {
    Height = height;
    return;
  }
  // An empty caption keeps the height of a line, as a blank would.
  int width = 0;
  for (const auto& l : ls) width = std::max(width, measureText(Font, l.empty() ? std::string(" ") : l).cx);
  // Keeps the right edge in place and must run before Width is overwritten. With Left 10, Width 65
  // and a new width of 40, Left becomes 35 and the right edge stays at 75.
  if (Alignment == TAlignment::taRightJustify) Left += Width - width;
  Width = width;
  Height = height;
}

void TLabel::paint(TCanvas& canvas) {
  canvas.Font = Font;
  canvas.Brush.Color = Color;
  if (!Transparent) canvas.FillRect(ClientRect());
  // The background is filled already, or is meant to show through, so the text itself must not
  // paint a box behind it.
  canvas.Brush.Style = TBrushStyle::bsClear;
  auto ls = lines();
  int lineH = canvas.TextHeight("Wg");
  int total = lineH * static_cast<int>(ls.size());
  // The offset is negative when the lines are taller than the label: two lines of 17 centred in a
  // height of 17 start at -8, cutting both ends evenly.
  int y = Layout == TTextLayout::tlCenter ? (Height - total) / 2 : Layout == TTextLayout::tlBottom ? Height - total : 0;
  for (const auto& l : ls) {
    int w = canvas.TextWidth(l);
    int x = Alignment == TAlignment::taCenter ? (Width - w) / 2 : Alignment == TAlignment::taRightJustify ? Width - w : 0;
    canvas.TextRect(ClientRect(), x, y, l);
    y += lineH;
  }
  canvas.Brush.Style = TBrushStyle::bsSolid;
}

// ---- TCustomEdit -------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
  Width = 121;
  Height = 21;
  Color = clWindow;
}

// Replaces the whole text from code. Caret, selection and a half-entered two-byte character are
// dropped even if the text is the same, but OnChange fires only for a real difference. ReadOnly
// and MaxLength are not consulted.
void TCustomEdit::setText(const std::string& text) {
  pendingLead_ = -1;
  selStart_ = 0;
  selLength_ = 0;
  textSet();
  if (text == text_) return;
  text_ = text;
  if (OnChange) OnChange(this);
}

// Positions are byte offsets limited to the text. Moving the start collapses the selection, so a
// caller selecting a range must set the start first and the length after it.
void TCustomEdit::setSelStart(int pos) {
  selStart_ = std::clamp(pos, 0, static_cast<int>(text_.size()));
  selLength_ = 0;
}

// Limits the length to what follows selStart_: in 10 bytes of text with the start at 7, a length
// of 5 becomes 3. SelText and replaceSelection rely on this range.
void TCustomEdit::setSelLength(int len) {
  selLength_ = std::clamp(len, 0, static_cast<int>(text_.size()) - selStart_);
}

void TCustomEdit::SelectAll() {
  selStart_ = 0;
  selLength_ = static_cast<int>(text_.size());
}

std::string TCustomEdit::SelText() const { return text_.substr(selStart_, selLength_); }

// Passing false for typed makes this an edit by code, which ReadOnly and MaxLength do not stop.
void TCustomEdit::setSelText(const std::string& text) { replaceSelection(text, false); }

void TCustomEdit::CopyToClipboard() {
  // Masked text is not copied out, and an empty selection leaves the clipboard as it was.
  if (PasswordChar != 0 || selLength_ == 0) return;
  Clipboard().setAsText(SelText());
}

void TCustomEdit::CutToClipboard() {
  // Repeats the tests of CopyToClipboard, which returns silently; otherwise text could be deleted
  // without having been copied.
  if (PasswordChar != 0 || selLength_ == 0 || ReadOnly) return;
  CopyToClipboard();
  replaceSelection(std::string(), false);
}

void TCustomEdit::PasteFromClipboard() {
  if (ReadOnly) return;
  std::string text = Clipboard().AsText();
  if (multiLine()) {
    // Lines end in CR LF inside the memo whatever the clipboard held.
    std::string lines;
    for (const std::string& p : paragraphs(text)) {
      lines += p;
      lines += "\r\n";
    }
    // Removes the break added after the last paragraph. There is always one to remove, since
    // paragraphs returns at least one entry. "a\n" becomes "a\r\n\r\n" in the loop and "a\r\n"
    // here.
    lines.erase(lines.size() - 2);
    text = std::move(lines);
  } else {
    // A single-line edit takes just the first line of the clipboard.
    std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.erase(end);
  }
  // Only ASCII letters change case. Stepping by whole characters keeps a trail byte that happens
  // to equal a letter from being altered.
  for (std::size_t i = 0; i < text.size(); i += charLen(text, i)) {
    char& c = text[i];
    if (CharCase == TEditCharCase::ecUpperCase && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (CharCase == TEditCharCase::ecLowerCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (MaxLength > 0) {
    // The selection is about to be replaced, so its bytes count as free. With MaxLength 10, 8
    // bytes of text and 3 selected, room is 5.
    int room = MaxLength - (static_cast<int>(text_.size()) - selLength_);
    if (room < static_cast<int>(text.size())) {
      // Keeps as many whole characters as fit: with room for 5 bytes, text made of two-byte
      // characters is cut to 4. A negative room, possible when code set a longer text, keeps
      // nothing.
      std::size_t keep = 0;
      while (keep < text.size() && static_cast<int>(keep + charLen(text, keep)) <= room) keep += charLen(text, keep);
      text.erase(keep);
      backend().beep();
    }
  }
  if (text.empty() && selLength_ == 0) return;
  replaceSelection(text, false);
}

// Clicks the control and puts the caret at a byte position, rounded down to the start of a
// character: position 2 in "a" plus a two-byte character becomes 1. The click comes first because
// it may move the caret itself, and pos is limited afterwards against the text as it then stands.
bool TCustomEdit::clickAtPos(int pos) {
  if (!click()) return false;
  pos = std::clamp(pos, 0, static_cast<int>(text_.size()));
  std::size_t at = 0;
  while (static_cast<int>(at + charLen(text_, at)) <= pos && at < text_.size()) at += charLen(text_, at);
  setSelStart(static_cast<int>(at));
  return true;
}

// The common end of typing, pasting, cutting and deleting. ReadOnly and MaxLength are enforced
// here only for typed input; other user actions must check them before calling. The caret ends up
// behind the inserted text, the selection is cleared, and OnChange fires without comparing old and
// new text.
void TCustomEdit::replaceSelection(const std::string& with, bool typed) {
  if (typed) {
    if (ReadOnly) return;
    // A MaxLength of 0 means no limit. Input that would not fit is refused whole, never shortened.
    if (MaxLength > 0 &&
        static_cast<int>(text_.size()) - selLength_ + static_cast<int>(with.size()) > MaxLength) {
      backend().beep();
      return;
    }
  }
  text_.replace(static_cast<std::size_t>(selStart_), static_cast<std::size_t>(selLength_), with);
  selStart_ += static_cast<int>(with.size());
  selLength_ = 0;
  if (OnChange) OnChange(this);
}

bool TCustomEdit::defaultKeyDown(Word key, TShiftState shift) {
  // The Shift and Ctrl combinations are tested before the switch, where Delete would otherwise be
  // handled without regard to Shift.
  if (key == vk::Insert && (shift & ssShift)) {
    PasteFromClipboard();
    return true;
  }
  if (key == vk::Insert && (shift & ssCtrl)) {
    CopyToClipboard();
    return true;
  }
  if (key == vk::Delete && (shift & ssShift)) {
    CutToClipboard();
    return true;
  }
  int caret = selStart_ + selLength_;
  switch (key) {
    case vk::Left:
      // With a selection, Left collapses it to its start and Right to its end; only without one
      // does the caret move by a character.
      setSelStart(selLength_ > 0 ? selStart_ : static_cast<int>(prevCharStart(text_, selStart_)));
      return true;
    case vk::Right:
      setSelStart(selLength_ > 0 || caret >= static_cast<int>(text_.size()) ? caret
                                                                            : caret + static_cast<int>(charLen(text_, caret)));
      return true;
    case vk::Home:
      setSelStart(0);
      return true;
    case vk::End:
      setSelStart(static_cast<int>(text_.size()));
      return true;
    case vk::Delete:
      // Answers true although nothing changes, so the key counts as handled.
      if (ReadOnly) return true;
      if (selLength_ == 0) {
        if (selStart_ >= static_cast<int>(text_.size())) return true;
        // With no selection, the character after the caret is selected first, so one replacement
        // path serves both cases and removes a two-byte character whole.
        selLength_ = static_cast<int>(charLen(text_, selStart_));
      }
      replaceSelection(std::string(), false);
      return true;
    default:
      return false;
  }
}

// Takes one byte per call. A two-byte character arrives as two calls: the lead waits in
// pendingLead_ and the pair is inserted together, so MaxLength and OnChange deal with whole
// characters.
void TCustomEdit::defaultKeyPress(char key) {
  auto u = static_cast<unsigned char>(key);
  // This test must come first: the second byte can have any value, including ones that would be
  // read below as a letter or a new lead.
  if (pendingLead_ >= 0) {
    std::string ch{static_cast<char>(pendingLead_), key};
    pendingLead_ = -1;
    replaceSelection(ch, true);
    return;
  }
  if (u >= 0x81) {
    pendingLead_ = u;
    return;
  }
  // Ctrl+C, Ctrl+V and Ctrl+X arrive as their control characters.
  if (u == 3) return CopyToClipboard();
  if (u == 22) return PasteFromClipboard();
  if (u == 24) return CutToClipboard();
  // Stands after the clipboard keys because copying is allowed in a read-only edit; paste and cut
  // test ReadOnly themselves.
  if (ReadOnly) return;
  // Backspace selects the character before the caret and then deletes the selection, just as it
  // would delete an existing one.
  if (u == 8) {
    if (selLength_ == 0) {
      if (selStart_ == 0) return;
      int start = static_cast<int>(prevCharStart(text_, selStart_));
      selLength_ = selStart_ - start;
      selStart_ = start;
    }
    replaceSelection(std::string(), false);
    return;
  }
  if (u < 32) return;
  char c = key;
  if (CharCase == TEditCharCase::ecUpperCase && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (CharCase == TEditCharCase::ecLowerCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  replaceSelection(std::string(1, c), true);
}

bool TCustomEdit::click() {
  if (!reachable()) return false;
  // Read before the base click, since afterwards an earlier focus could not be told from one
  // gained by this click. Only a click on an edit that already had focus moves the caret to the
  // end.
  bool wasFocused = Focused();
  if (!TWinControl::click()) return false;
  if (wasFocused) setSelStart(static_cast<int>(text_.size()));
  return true;
}

// ---- TMemo ---------------------------------------------------------------------------

TMemo::TMemo(TComponent* owner, std::string name) : TCustomEdit(owner, std::move(name)) {
  Width = 185;
  Height = 89;
  AutoSelect = false;
}

// The margin is taken off both sides, and the result stays at 1 or more even in a very narrow
// memo. INT_MAX tells wrapText not to wrap.
int TMemo::wrapWidth() const { return WordWrap ? std::max(1, ClientWidth() - 2 * kTextMargin) : INT_MAX; }

// These are the lines as displayed, so one paragraph can give several and the count changes with
// Width, Font and WordWrap.
std::vector<std::string> TMemo::Lines() const { return wrapText(text_, Font, wrapWidth()); }

int TMemo::lineCountOf(const std::string& text) const {
  return static_cast<int>(wrapText(text, Font, wrapWidth()).size());
}

// Appends a line with a break before it, except in an empty memo. Going through setText resets the
// caret and selection.
void TMemo::addLine(const std::string& line) {
  std::string t = text_;
  if (!t.empty()) t += "\r\n";
  t += line;
  setText(t);
}

// TopLine is first brought back to the last line, as the text may have shrunk since it was set.
// With TopLine 20 and a last line of 5, scrolling up gives 4 at once. Any code other than
// SB_LINEDOWN scrolls up.
void TMemo::vScroll(int code) {
  int last = std::max(0, static_cast<int>(Lines().size()) - 1);
  TopLine = std::clamp(std::min(TopLine, last) + (code == SB_LINEDOWN ? 1 : -1), 0, last);
}

void TMemo::defaultKeyPress(char key) {
  if (key == 13) {
    // Enter is stored as CR LF and counts as typed, so it needs two free bytes under MaxLength.
    if (WantReturns && !ReadOnly) replaceSelection("\r\n", true);
    return;
  }
  TCustomEdit::defaultKeyPress(key);
}

// A read-only memo still claims Return, though defaultKeyPress then inserts nothing.
bool TMemo::wantsKey(Word key) const { return key == vk::Return && WantReturns; }

// ---- buttons -------------------------------------------------------------------------

TButton::TButton(TComponent* owner, std::string name) : TButtonControl(owner, std::move(name)) {
  Width = 75;
  Height = 25;
}

void TButton::Click() {
  // The form's result is set before the inherited Click, so code run by that click finds it in
  // place and can still change it.
  if (ModalResult != mrNone)
    if (TForm* f = parentForm()) f->ModalResult = ModalResult;
  TButtonControl::Click();
}

TCheckBox::TCheckBox(TComponent* owner, std::string name) : TButtonControl(owner, std::move(name)) {
  Width = 97;
  Height = 17;
  ParentColor = true;
}

// A change of state counts as a click, also when it comes from code; setting the present value
// does nothing. The new state is stored first so that handlers run by Click see it.
void TCheckBox::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Click();
}

// Plays a full left click at the centre of the box. The state changes between the mouse-down and
// mouse-up events, and setChecked raises the Click.
bool TCheckBox::click() {
  if (!reachable()) return false;
  guarded([&] {
    focusByMouse(*this);
    if (OnMouseDown) OnMouseDown(this, TMouseButton::mbLeft, ssLeft, Width / 2, Height / 2);
    setChecked(!checked_);
    if (OnMouseUp) OnMouseUp(this, TMouseButton::mbLeft, 0, Width / 2, Height / 2);
  });
  return true;
}

void TCheckBox::defaultKeyPress(char key) {
  if (key == ' ') setChecked(!checked_);
}

TRadioButton::TRadioButton(TComponent* owner, std::string name) : TButtonControl(owner, std::move(name)) {
  Width = 113;
  Height = 17;
  ParentColor = true;
}

// The group is all radio buttons with the same Parent. Checking one clears the others through
// checked_ directly, so they raise no Click of their own, and this happens before Click here, so a
// handler sees a single checked button. Unchecking is silent and may leave the group with none.
void TRadioButton::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  if (!checked) return;
  if (Parent())
    for (TControl* c : Parent()->controls())
      if (auto* r = dynamic_cast<TRadioButton*>(c); r && r != this) r->checked_ = false;
  Click();
}

bool TRadioButton::click() {
  if (!reachable()) return false;
  guarded([&] {
    focusByMouse(*this);
    setChecked(true);
  });
  return true;
}

// ---- TComboBox -----------------------------------------------------------------------

TComboBox::TComboBox(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
  Width = 145;
  Height = 21;
  Color = clWindow;
}

// The stored index is checked against Items on each read, since the list may have shrunk since it
// was set; a stale index reads as -1, no item.
int TComboBox::ItemIndex() const {
  return itemIndex_ >= 0 && itemIndex_ < static_cast<int>(Items.size()) ? itemIndex_ : -1;
}

// An index out of range clears both the choice and the text. No event is raised, unlike in select.
void TComboBox::setItemIndex(int index) {
  itemIndex_ = index >= 0 && index < static_cast<int>(Items.size()) ? index : -1;
  text_ = itemIndex_ >= 0 ? Items[itemIndex_] : std::string();
}

std::string TComboBox::Text() const {
  if (Style == TComboBoxStyle::csDropDownList) {
    // In this style the text is read from the current item, so it follows changes made to Items
    // rather than the copy in text_.
    int i = ItemIndex();
    return i >= 0 ? Items[i] : std::string();
  }
  return text_;
}

// Looks for an exact match and takes the first of equal items. The drop-down list style ignores
// text that is not in the list and keeps its choice; the other styles accept any text, with index
// -1 if nothing matches.
void TComboBox::setText(const std::string& text) {
  auto it = std::find(Items.begin(), Items.end(), text);
  int index = it == Items.end() ? -1 : static_cast<int>(it - Items.begin());
  if (Style == TComboBoxStyle::csDropDownList) {
    if (index >= 0) setItemIndex(index);
    return;
  }
  text_ = text;
  itemIndex_ = index;
}

// The path for a choice by the user. Index and text are stored before the handlers run; OnChange
// is called only when no OnSelect is set.
bool TComboBox::select(int index) {
  if (!reachable() || index < 0 || index >= static_cast<int>(Items.size())) return false;
  guarded([&] {
    focusByMouse(*this);
    DroppedDown = false;
    itemIndex_ = index;
    text_ = Items[index];
    Click();
    if (OnSelect) OnSelect(this);
    else if (OnChange) OnChange(this);
  });
  return true;
}

bool TComboBox::defaultKeyDown(Word key, TShiftState shift) {
  if (key == vk::F4 || (key == vk::Down && (shift & ssAlt))) {
    DroppedDown = !DroppedDown;
    return true;
  }
  if (key != vk::Up && key != vk::Down) return false;
  int i = ItemIndex();
  // With no current item both keys lead to item 0. Down on the last item gives an index past the
  // end and Up on the first gives the same index, so neither raises events; the key still counts
  // as handled.
  int next = key == vk::Down ? i + 1 : std::max(0, i - 1);
  if (next < static_cast<int>(Items.size()) && next != i) select(next);
  return true;
}

void TComboBox::defaultKeyPress(char key) {
  auto u = static_cast<unsigned char>(key);
  if (Style == TComboBoxStyle::csDropDownList) {
    if (u < 32 || u >= 0x80) return;
    int n = static_cast<int>(Items.size());
    // Searches for the next item starting with the typed character, from the one after the current
    // and around to the current itself. With items "A1", "B", "A2" and index 0, "a" selects 2, and
    // a second "a" returns to 0. With no current item the search starts at 0.
    for (int k = 1; k <= n; ++k) {
      int i = (ItemIndex() + k) % n;
      if (!Items[i].empty() && std::tolower(static_cast<unsigned char>(Items[i][0])) == std::tolower(u)) {
        select(i);
        return;
      }
    }
    return;
  }
  if (u == 8) {
    if (text_.empty()) return;
    text_.erase(prevCharStart(text_, text_.size()));
  } else if (u == 22) {
    std::string pasted = Clipboard().AsText();
    // Without a line break find_first_of gives npos; the minimum turns it into the text's size, at
    // which erase removes nothing.
    pasted.erase(std::min(pasted.size(), pasted.find_first_of("\r\n")));
    if (pasted.empty()) return;
    text_ += pasted;
  } else if (u >= 32) {
    text_ += key;
    // The trail byte of a double-byte character completes it.
    if (u >= 0x81 && (text_.size() < 2 || prevCharStart(text_, text_.size()) != text_.size() - 2)) return;
  } else {
    return;
  }
  // Edited text is no longer tied to an item, even if it happens to equal one.
  itemIndex_ = -1;
  if (OnChange) OnChange(this);
}

// ---- list boxes ----------------------------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
  Width = 121;
  Height = 97;
  Color = clWindow;
}

int TCustomListBox::ItemIndex() const {
  return itemIndex_ >= 0 && itemIndex_ < static_cast<int>(Items.size()) ? itemIndex_ : -1;
}

// Rebuilds the flags so that they match the size of Items and only the chosen one is set, which
// also ends any multiple selection.
void TCustomListBox::setItemIndex(int index) {
  itemIndex_ = index >= 0 && index < static_cast<int>(Items.size()) ? index : -1;
  selected_.assign(Items.size(), false);
  if (itemIndex_ >= 0) selected_[itemIndex_] = true;
}

// Single selection is answered from the index and multiple selection from the flags. The flags may
// be shorter than Items after items were added; those without a flag count as not selected.
bool TCustomListBox::Selected(int index) const {
  if (index < 0 || index >= static_cast<int>(Items.size())) return false;
  if (!MultiSelect) return index == ItemIndex();
  return index < static_cast<int>(selected_.size()) && selected_[index];
}

void TCustomListBox::setSelected(int index, bool selected) {
  if (index < 0 || index >= static_cast<int>(Items.size())) return;
  if (!MultiSelect) {
    if (selected) setItemIndex(index);
    else if (index == itemIndex_) setItemIndex(-1);
    return;
  }
  selected_.resize(Items.size(), false);
  selected_[index] = selected;
}

int TCustomListBox::SelCount() const {
  int n = 0;
  for (int i = 0; i < static_cast<int>(Items.size()); ++i) n += Selected(i) ? 1 : 0;
  return n;
}

void TCustomListBox::vScroll(int code) {
  TopIndex = std::clamp(TopIndex + (code == SB_LINEDOWN ? 1 : -1), 0, std::max(0, static_cast<int>(Items.size()) - 1));
}

bool TCustomListBox::clickItem(int index, TShiftState shift) {
  if (!reachable() || index < 0 || index >= static_cast<int>(Items.size())) return false;
  guarded([&] {
    focusByMouse(*this);
    // Ctrl toggles one row and keeps the rest; any other click goes through setItemIndex and
    // leaves just that row selected.
    if (MultiSelect && (shift & ssCtrl)) {
      selected_.resize(Items.size(), false);
      selected_[index] = !selected_[index];
      itemIndex_ = index;
    } else {
      setItemIndex(index);
    }
    Click();
  });
  return true;
}

bool TCustomListBox::dblClickItem(int index) {
  // A double click begins with an ordinary click, so Click runs before DblClick, and a refused
  // first click ends it.
  if (!clickItem(index)) return false;
  guarded([&] { DblClick(); });
  return true;
}

bool TCustomListBox::defaultKeyDown(Word key, TShiftState shift) {
  (void)shift;
  if (key != vk::Up && key != vk::Down) return false;
  int i = ItemIndex();
  int next = key == vk::Down ? std::min(i + 1, static_cast<int>(Items.size()) - 1) : std::max(0, i - 1);
  if (next >= 0 && next != i) {
    setItemIndex(next);
    Click();
  }
  return true;
}

// Flags belong to positions, not to item texts. checked_ is resized lazily and can be shorter or
// longer than Items, so both sizes are tested.
bool TCheckListBox::Checked(int index) const {
  return index >= 0 && index < static_cast<int>(checked_.size()) && index < static_cast<int>(Items.size()) &&
         checked_[index];
}

void TCheckListBox::setChecked(int index, bool checked) {
  if (index < 0 || index >= static_cast<int>(Items.size())) return;
  if (checked_.size() < Items.size()) checked_.resize(Items.size(), false);
  checked_[index] = checked;
}

// Toggles the box and makes the row current, but writes itemIndex_ directly: the
// multiple-selection flags stay as they are and OnClickCheck is raised instead of Click.
bool TCheckListBox::clickCheck(int index) {
  if (!reachable() || index < 0 || index >= static_cast<int>(Items.size())) return false;
  guarded([&] {
    focusByMouse(*this);
    setChecked(index, !Checked(index));
    itemIndex_ = index;
    if (OnClickCheck) OnClickCheck(this);
  });
  return true;
}

void TCheckListBox::defaultKeyPress(char key) {
  if (key != ' ' || ItemIndex() < 0) return;
  setChecked(ItemIndex(), !Checked(ItemIndex()));
  if (OnClickCheck) OnClickCheck(this);
}

// ---- containers ------------------------------------------------------------------------

TPanel::TPanel(TComponent* owner, std::string name) : TCustomControl(owner, std::move(name)) {
  Width = 185;
  Height = 41;
  TabStop = false;
}

namespace {
// One bevel ring of a given width just inside r; answers the rectangle
// inside it.
TRect drawBevel(TCanvas& canvas, TRect r, TBevelCut cut, int width) {
  if (cut == TBevelCut::bvNone) return r;
  TColor topLeft = cut == TBevelCut::bvRaised ? clBtnHighlight : clBtnShadow;
  TColor bottomRight = cut == TBevelCut::bvRaised ? clBtnShadow : clBtnHighlight;
  // Each pass draws a ring one pixel wide and shrinks the rectangle, stopping early when nothing
  // is left. The bottom and right edges come second and so own the corners they share with the
  // others.
  for (int i = 0; i < width && r.Width() > 0 && r.Height() > 0; ++i) {
    canvas.Brush.Color = topLeft;
    canvas.FillRect({r.Left, r.Top, r.Right, r.Top + 1});
    canvas.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom});
    canvas.Brush.Color = bottomRight;
    canvas.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom});
    canvas.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom});
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  }
  return r;
}

// Counts the width once for each bevel present. A 185 by 41 panel with two bevels of width 1
// leaves {2, 2, 183, 39}. The maxima keep a small panel's area from turning inside out.
TRect insetByBevels(TRect r, TBevelCut outer, TBevelCut inner, int width) {
  int n = (outer != TBevelCut::bvNone ? width : 0) + (inner != TBevelCut::bvNone ? width : 0);
  return {r.Left + n, r.Top + n, std::max(r.Left + n, r.Right - n), std::max(r.Top + n, r.Bottom - n)};
}
}  // namespace

TRect TPanel::alignRect() const { return insetByBevels(ClientRect(), BevelOuter, BevelInner, BevelWidth); }

void TPanel::paint(TCanvas& canvas) {
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = Color;
  canvas.FillRect(ClientRect());
  TRect inner = drawBevel(canvas, ClientRect(), BevelOuter, BevelWidth);
  drawBevel(canvas, inner, BevelInner, BevelWidth);
  // drawBevel leaves one of its edge colours in the brush, so the panel's own is put back.
  canvas.Brush.Color = Color;
  if (Caption.empty()) return;
  canvas.Font = Font;
  canvas.Brush.Style = TBrushStyle::bsClear;
  TSize s = canvas.TextExtent(Caption);
  int x = Alignment == TAlignment::taCenter ? (Width - s.cx) / 2 : Alignment == TAlignment::taRightJustify ? Width - s.cx - 2 : 2;
  canvas.TextRect(ClientRect(), x, (Height - s.cy) / 2, Caption);
  canvas.Brush.Style = TBrushStyle::bsSolid;
}

// ---- TSplitter ---------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* owner, std::string name) : TGraphicControl(owner, std::move(name)) {
  Align = TAlign::alLeft;
  Width = 3;
  Height = 100;
  ParentColor = true;
}

// Finds the control the bar resizes: the first visible sibling with the same Align whose edge
// meets the bar exactly. For alLeft, one with Left 0 and Width 100 fits a bar at Left 100. A bar
// aligned to no side has none.
TControl* TSplitter::resizedControl() const {
  if (!Parent() || Align == TAlign::alNone || Align == TAlign::alClient) return nullptr;
  for (TControl* c : Parent()->controls()) {
    if (c == this || !c->Visible || c->Align != Align) continue;
    bool touches = false;
    switch (Align) {
      case TAlign::alTop: touches = c->Top + c->Height == Top; break;
      case TAlign::alBottom: touches = c->Top == Top + Height; break;
      case TAlign::alLeft: touches = c->Left + c->Width == Left; break;
      case TAlign::alRight: touches = c->Left == Left + Width; break;
      default: break;
    }
    if (touches) return c;
  }
  return nullptr;
}

TCursor TSplitter::cursorAt(int, int) const { return vertical() ? TCursor::crVSplit : TCursor::crHSplit; }

void TSplitter::paint(TCanvas& canvas) {
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = Color;
  canvas.FillRect(ClientRect());
  if (Beveled) drawBevel(canvas, ClientRect(), TBevelCut::bvRaised, 1);
}

void TSplitter::mouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::mouseDown(button, shift, x, y);
  if (button != TMouseButton::mbLeft || !reachable()) return;
  dragged_ = resizedControl();
  // Kept in the bar's own coordinates, along y when vertical() holds and along x otherwise.
  // mouseMove relies on both.
  downAt_ = vertical() ? y : x;
}

void TSplitter::mouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::mouseMove(shift, x, y);
  if (!dragged_ || !Parent()) return;
  // Since the bar follows the resized control, the pointer comes back to downAt_ after each step,
  // so the difference is only the movement still to be made and downAt_ need not be updated.
  int delta = (vertical() ? y : x) - downAt_;
  if (delta == 0) return;
  // Moving right or down enlarges a control on the left or top but shrinks one on the right or
  // bottom, hence the sign change below.
  bool grows = Align == TAlign::alTop || Align == TAlign::alLeft;
  int current = vertical() ? dragged_->Height : dragged_->Width;
  // What the parent leaves: its aligned area less every control aligned on
  // the same axis (this bar among them), the resized one excepted, and
  // MinSize for the rest.
  TRect area = Parent()->alignRect();
  int room = (vertical() ? area.Height() : area.Width()) - MinSize;
  for (TControl* c : Parent()->controls()) {
    if (!c->Visible || c == dragged_) continue;
    bool sameAxis = vertical() ? (c->Align == TAlign::alTop || c->Align == TAlign::alBottom)
                               : (c->Align == TAlign::alLeft || c->Align == TAlign::alRight);
    if (sameAxis) room -= vertical() ? c->Height : c->Width;
  }
  // The lower bound lets a control already smaller than MinSize keep its size instead of jumping
  // up; the upper one never falls below MinSize, so the bounds stay in the order std::clamp needs.
  // In an area 400 wide with MinSize 30, a bar of 3 and no other aligned control, the limit is
  // 367.
  int size = std::clamp(current + (grows ? delta : -delta), std::min(MinSize, current), std::max(room, MinSize));
  bool accept = true;
  if (OnCanResize) OnCanResize(this, size, accept);
  if (!accept || size == current) return;
  if (vertical()) dragged_->Height = size;
  else dragged_->Width = size;
  Parent()->realign();
  Invalidate();
}

void TSplitter::mouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  bool wasDragging = dragged_ != nullptr;
  // Cleared before the inherited call and OnMoved, so handlers run with the drag already over.
  // OnMoved follows even if no size changed.
  dragged_ = nullptr;
  TGraphicControl::mouseUp(button, shift, x, y);
  if (wasDragging && OnMoved) OnMoved(this);
}

// Plays a whole drag from the centre of the bar through the mouse methods, so limits and
// OnCanResize apply. True means there was a control to drag, not that it moved the full delta.
bool TSplitter::dragBy(int delta) {
  if (!reachable()) return false;
  int x = Width / 2, y = Height / 2;
  mouseDown(TMouseButton::mbLeft, ssLeft, x, y);
  if (!dragged_) {
    // The press has been delivered already, so its release is too.
    mouseUp(TMouseButton::mbLeft, 0, x, y);
    return false;
  }
  if (vertical()) mouseMove(ssLeft, x, y + delta);
  else mouseMove(ssLeft, x + delta, y);
  mouseUp(TMouseButton::mbLeft, 0, x, y);
  return true;
}

TGroupBox::TGroupBox(TComponent* owner, std::string name) : TCustomControl(owner, std::move(name)) {
  Width = 185;
  Height = 105;
  TabStop = false;
  ParentColor = true;
}

TPageControl::TPageControl(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
  Width = 289;
  Height = 193;
  TabStop = false;
}

TPageControl::~TPageControl() {
  // Sheets may outlive the page control; clearing their pointer keeps their destructor from
  // reaching into the destroyed list.
  for (TTabSheet* s : pages_) s->pageControl_ = nullptr;
}

// Switches by code without OnChanging or OnChange; an index out of range leaves the page as it is.
void TPageControl::setActivePageIndex(int index) {
  if (index >= 0 && index < PageCount()) active_ = index;
}

void TPageControl::setActivePage(TTabSheet* sheet) {
  auto it = std::find(pages_.begin(), pages_.end(), sheet);
  if (it != pages_.end()) active_ = static_cast<int>(it - pages_.begin());
}

// Leaves 28 pixels at the top and 4 on the other sides. At 289 by 193 the result is {4, 28, 285,
// 189}; the maxima stop it from going negative in a tiny control.
TRect TPageControl::ClientRect() const { return {4, 28, std::max(4, Width - 4), std::max(28, Height - 4)}; }

// Switches pages as a user would. Choosing the active tab succeeds without events. OnChanging runs
// while the old page is still active and can refuse through allow, and a false from guarded
// refuses as well; OnChange runs after the new page is laid out.
bool TPageControl::selectTab(int index) {
  if (!reachable() || index < 0 || index >= PageCount() || !pages_[index]->TabVisible) return false;
  if (index == active_) return true;
  bool allow = true;
  if (!guarded([&] {
        if (OnChanging) OnChanging(this, allow);
      }) ||
      !allow)
    return false;
  active_ = index;
  realign();
  guarded([&] {
    if (OnChange) OnChange(this);
  });
  return true;
}

TTabSheet::TTabSheet(TComponent* owner, std::string name, TPageControl* pageControl)
    : TWinControl(owner, std::move(name)), pageControl_(pageControl) {
  TabStop = false;
  Align = TAlign::alClient;
  setParent(pageControl);
  if (pageControl_) {
    pageControl_->pages_.push_back(this);
    // The first sheet added becomes the active one; a negative active_ means there is no page yet.
    if (pageControl_->active_ < 0) pageControl_->active_ = 0;
  }
}

TTabSheet::~TTabSheet() {
  // The pointer is null when the page control was destroyed first or none was given.
  if (!pageControl_) return;
  auto& pages = pageControl_->pages_;
  auto it = std::find(pages.begin(), pages.end(), this);
  if (it == pages.end()) return;
  int index = static_cast<int>(it - pages.begin());
  pages.erase(it);
  if (pageControl_->active_ >= index) pageControl_->active_ = std::min(pageControl_->active_, static_cast<int>(pages.size()) - 1);
  if (pageControl_->active_ > index) --pageControl_->active_;
}

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  const auto& pages = pageControl_->pages_;
  auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

// ---- bars ------------------------------------------------------------------------------

TStatusBar::TStatusBar(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
  Align = TAlign::alBottom;
  Height = 19;
  TabStop = false;
}

void TStatusBar::paint(TCanvas& canvas) {
  canvas.Brush.Color = Color;
  canvas.FillRect(ClientRect());
  canvas.Font = Font;
  canvas.Brush.Style = TBrushStyle::bsClear;
  int ty = (Height - canvas.TextHeight("Wg")) / 2;
  if (SimplePanel) {
    canvas.TextRect(ClientRect(), 3, ty, SimpleText);
  } else {
    int x = 0;
    for (std::size_t i = 0; i < Panels.size(); ++i) {
      const TStatusPanel& p = Panels[i];
      // The last panel stretches to the right edge: in a bar 300 wide, panels of 100, 50 and 50
      // are drawn 100, 50 and 150 wide. It never shrinks below its own Width.
      int w = i + 1 == Panels.size() ? std::max(p.Width, Width - x) : p.Width;
      TRect r{x, 0, x + w, Height};
      int tw = canvas.TextWidth(p.Text);
      int tx = p.Alignment == TAlignment::taCenter ? x + (w - tw) / 2
               : p.Alignment == TAlignment::taRightJustify ? x + w - tw - 3 : x + 3;
      canvas.TextRect(r, tx, ty, p.Text);
      canvas.MoveTo(x + w - 1, 1);
      canvas.LineTo(x + w - 1, Height - 1);
      x += w;
    }
  }
  canvas.Brush.Style = TBrushStyle::bsSolid;
}

TProgressBar::TProgressBar(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
  Width = 150;
  Height = 17;
  TabStop = false;
}

// Starts over at Min once Max is passed: with 0 to 100 and Step 30, 90 goes to 0. Landing exactly
// on Max stays there. StepBy stops at the limits instead.
void TProgressBar::StepIt() {
  Position += Step;
  if (Position > Max) Position = Min;
}

void TProgressBar::StepBy(int delta) { Position = std::clamp(Position + delta, Min, Max); }

// ---- pictures and shapes -----------------------------------------------------------------

TImage::TImage(TComponent* owner, std::string name) : TGraphicControl(owner, std::move(name)) {
  Width = 105;
  Height = 105;
}

// Works out where the picture is drawn. AutoSize wins over the other settings and uses the natural
// size; Proportional without Stretch only shrinks a picture that is too large; an empty bitmap
// gives an empty rectangle, which also avoids dividing by zero.
TRect TImage::pictureRect() const {
  int pw = Picture.Bitmap.Width(), ph = Picture.Bitmap.Height();
  if (pw == 0 || ph == 0) return {};
  int w = pw, h = ph;
  if (AutoSize) return {0, 0, pw, ph};
  if (Proportional && (Stretch || pw > Width || ph > Height)) {
    // Compares the two scale factors by cross-multiplying, in 64 bits so the products cannot
    // overflow. A 200 by 100 picture in a 105 by 105 control is limited by width: 10500 <= 21000,
    // giving 105 by 52.
    if (static_cast<long long>(Width) * ph <= static_cast<long long>(Height) * pw) {
      w = Width;
      h = static_cast<int>(static_cast<long long>(ph) * Width / pw);
    } else {
      h = Height;
      w = static_cast<int>(static_cast<long long>(pw) * Height / ph);
    }
  } else if (Stretch) {
    w = Width;
    h = Height;
  }
  int x = Center ? (Width - w) / 2 : 0;
  int y = Center ? (Height - h) / 2 : 0;
  return {x, y, x + w, y + h};
}

void TImage::paint(TCanvas& canvas) {
  if (Picture.Empty()) return;
  canvas.StretchDraw(pictureRect(), Picture.Bitmap);
}

TShape::TShape(TComponent* owner, std::string name) : TGraphicControl(owner, std::move(name)) {
  Width = 65;
  Height = 65;
}

void TShape::paint(TCanvas& canvas) {
  canvas.Brush = Brush;
  canvas.Pen = Pen;
  // Insets the outline by about half the pen so a thick line stays within the control: a pen of 3
  // takes one pixel from each side, a pen of 1 takes none.
  TRect r{Pen.Width / 2, Pen.Width / 2, Width - (Pen.Width - 1) / 2, Height - (Pen.Width - 1) / 2};
  if (Shape == TShapeType::stSquare || Shape == TShapeType::stRoundSquare || Shape == TShapeType::stCircle) {
    // Centres the largest square that fits. A rectangle 65 by 45 has side 45 and runs from 10 to
    // 55. Right and Bottom are set last because the centring still needs the old ones.
    int side = std::min(r.Width(), r.Height());
    r.Left += (r.Width() - side) / 2;
    r.Top += (r.Height() - side) / 2;
    r.Right = r.Left + side;
    r.Bottom = r.Top + side;
  }
  switch (Shape) {
    case TShapeType::stRectangle:
    case TShapeType::stSquare:
      canvas.Rectangle(r);
      break;
    case TShapeType::stRoundRect:
    case TShapeType::stRoundSquare:
      canvas.RoundRect(r, std::min(r.Width(), r.Height()) / 4);
      break;
    case TShapeType::stEllipse:
    case TShapeType::stCircle:
      canvas.Ellipse(r);
      break;
  }
}

// ---- date picker and up-down ---------------------------------------------------------------

TDateTimePicker::TDateTimePicker(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
  Width = 186;
  Height = 21;
  Color = clWindow;
  value_ = Now();
}

// Only the date part is replaced and the time of day is kept; setTime does the reverse. Neither
// raises OnChange.
void TDateTimePicker::setDate(TDateTime d) { value_ = DateOf(d) + TimeOf(value_); }

namespace {
bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month indexes the table, so it must be from 1 to 12.
int daysIn(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : days[m - 1];
}
}  // namespace

// Changes one field, 0 to 2, meaning year, month and day or hour, minute and second depending on
// Kind; the rest of the value is kept. Callers must pass month and time fields in range, as only
// the year and day are limited here. OnChange fires only if the value changed.
void TDateTimePicker::setField(int index, int value) {
  int y, mo, d, h, mi, sec, ms;
  DecodeDate(value_, y, mo, d);
  DecodeTime(value_, h, mi, sec, ms);
  if (Kind == TDateTimeKind::dtkDate) {
    if (index == 0) y = std::clamp(value, 1, 9999);
    if (index == 1) mo = value;
    if (index == 2) d = value;
    // Runs after year and month are set, so the day fits the new month: 31 January 2023 with month
    // 2 becomes 28 February.
    d = std::clamp(d, 1, daysIn(y, mo));
  } else {
    if (index == 0) h = value;
    if (index == 1) mi = value;
    if (index == 2) sec = value;
  }
  TDateTime next = EncodeDate(y, mo, d) + EncodeTime(h, mi, sec, ms);
  if (next == value_) return;
  value_ = next;
  if (OnChange) OnChange(this);
}

bool TDateTimePicker::defaultKeyDown(Word key, TShiftState shift) {
  (void)shift;
  if (key == vk::Left || key == vk::Right) {
    field_ = std::clamp(field_ + (key == vk::Right ? 1 : -1), 0, 2);
    // Digits typed so far belong to the field being left and must not run on into the next.
    typed_.clear();
    return true;
  }
  if (key != vk::Up && key != vk::Down) return false;
  typed_.clear();
  int step = key == vk::Up ? 1 : -1;
  int y, mo, d, h, mi, sec, ms;
  DecodeDate(value_, y, mo, d);
  DecodeTime(value_, h, mi, sec, ms);
  // Month, day and time fields wrap around without carrying into their neighbour: month 12 plus 1
  // gives 1 in the same year. The year does not wrap; setField limits it.
  auto wrap = [](int v, int low, int high) { return v < low ? high : v > high ? low : v; };
  if (Kind == TDateTimeKind::dtkDate) {
    if (field_ == 0) setField(0, y + step);
    else if (field_ == 1) setField(1, wrap(mo + step, 1, 12));
    else setField(2, wrap(d + step, 1, daysIn(y, mo)));
  } else {
    setField(field_, wrap((field_ == 0 ? h : field_ == 1 ? mi : sec) + step, 0, field_ == 0 ? 23 : 59));
  }
  return true;
}

void TDateTimePicker::defaultKeyPress(char key) {
  if (key == '/' || key == '-' || key == ':' || key == ' ' || key == '.') {
    typed_.clear();
    field_ = std::min(field_ + 1, 2);
    return;
  }
  if (key < '0' || key > '9') return;
  typed_ += key;
  int value = std::stoi(typed_);
  bool year = Kind == TDateTimeKind::dtkDate && field_ == 0;
  int high = year ? 9999 : Kind == TDateTimeKind::dtkDate ? (field_ == 1 ? 12 : 31) : (field_ == 0 ? 23 : 59);
  std::size_t width = year ? 4 : 2;
  // Each digit of a short field takes effect at once, limited to its range, so a 0 typed for the
  // month shows 1 until the next digit. The year waits for four digits, as its first ones would
  // pass through unwanted years.
  if (!year) setField(field_, std::clamp(value, Kind == TDateTimeKind::dtkDate ? 1 : 0, high));
  // A field is done when its digits are all there, or when no further
  // digit could keep it in range.
  if (typed_.size() >= width || (!year && value * 10 > high)) {
    if (year) setField(0, value);
    typed_.clear();
    field_ = std::min(field_ + 1, 2);
  }
}
void TDateTimePicker::setTime(TDateTime t) { value_ = DateOf(value_) + TimeOf(t); }

// Sets only the half of the value that Kind shows, and raises OnChange even if the same value is
// picked again.
bool TDateTimePicker::pick(TDateTime v) {
  if (!reachable()) return false;
  guarded([&] {
    focusByMouse(*this);
    if (Kind == TDateTimeKind::dtkDate) setDate(v);
    else setTime(v);
    if (OnChange) OnChange(this);
  });
  return true;
}

TUpDown::TUpDown(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
  Width = 17;
  Height = 25;
  TabStop = false;
}

// Keeps the position within Min and Max and writes it to Associate, whose own OnChange fires if
// its text differs.
void TUpDown::setPosition(int position) {
  position_ = std::clamp(position, Min, Max);
  if (Associate) Associate->setText(std::to_string(position_));
}

bool TUpDown::step(int delta, TUDBtnType button) {
  if (!reachable()) return false;
  guarded([&] {
    if (Associate) {
      const std::string& t = Associate->Text();
      int v = 0;
      auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      // A number typed into Associate becomes the starting point, but only if the whole text is an
      // integer; otherwise the last position is used.
      if (ec == std::errc() && p == t.data() + t.size()) position_ = std::clamp(v, Min, Max);
    }
    int next = position_ + delta * Increment;
    // Passing a limit leads exactly to the limit or, with Wrap, to the opposite one, with no
    // remainder carried. From 98 with Max 100, Min 0 and Increment 5, a step up gives 100, or 0
    // with Wrap.
    if (next > Max) next = Wrap ? Min : Max;
    if (next < Min) next = Wrap ? Max : Min;
    setPosition(next);
    if (OnClick) OnClick(this, button);
  });
  return true;
}

bool TUpDown::clickUp() { return step(1, TUDBtnType::btNext); }
bool TUpDown::clickDown() { return step(-1, TUDBtnType::btPrev); }

}  // namespace ui
