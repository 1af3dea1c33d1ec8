#pragma once
// A one-line edit whose text is UTF-16, for names typed by handwriting or
// another input method that delivers characters Big5 cannot hold. The
// caller converts the text (to Big5 for the records) when it needs to.
// Positions and lengths count UTF-16 code units; a surrogate pair is never
// split by the caret, a delete or a backspace.
#include <string>
#include <string_view>

#include "ui/controls.h"

namespace ui {

class TWideEdit : public TWinControl {
  UI_CLASS(TWideEdit, TWinControl, "TTntEdit", "TTntCustomEdit")
  TWideEdit(TComponent* owner, std::string name);

  bool ReadOnly = false;
  int MaxLength = 0;       // UTF-16 code units a person may type; 0 = no limit
  bool AutoSelect = true;  // focus from the keyboard or the program selects all
  TNotifyEvent OnChange;

  const std::u16string& Text() const { return text_; }
  // Runs OnChange when the text changes; the caret goes to the start.
  void setText(std::u16string_view text);
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void setSelStart(int pos);
  void setSelLength(int len);
  void SelectAll();

  // ---- gestures ----
  // Types UTF-16 text as a keyboard and an input method deliver it: ASCII
  // characters as their keys (shortcuts, OnKeyDown and OnKeyPress see
  // them, CR is Enter), every other character straight into the text.
  void typeWide(std::u16string_view text);
  // A click puts the caret at the end of the text (no selection).
  bool click() override;
  // A click at a code-unit position (a windowing back end reports where).
  bool clickAtPos(int pos);

  bool defaultKeyDown(Word key, TShiftState shift) override;
  // Printable ASCII inserts; a Big5 double-byte character (two calls, as
  // type() delivers it) inserts its UTF-16 form; Backspace deletes.
  void defaultKeyPress(char key) override;

 private:
  void insert(std::u16string_view text);
  int prevStart(int pos) const;
  int nextEnd(int pos) const;
  std::u16string text_;
  int selStart_ = 0, selLength_ = 0;
  int pendingLead_ = -1;
};

}  // namespace ui
