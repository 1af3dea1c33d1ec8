/*
 * Edits UTF-16 text with a caret and a selection, both counted in 16-bit units. Typing and
 * deleting end in insert(), which replaces the selection, applies ReadOnly and MaxLength and fires
 * OnChange. Deleting one character means selecting it and inserting nothing. Text beyond ASCII
 * arrives either as Big5 byte pairs through defaultKeyPress, with pendingLead_ holding the first
 * byte, or as whole runs from typeWide.
 */
#include "ui/wide_edit.h"

#include <algorithm>

#include "platform/big5.h"
#include "ui/backend.h"
#include "ui/forms.h"
#include "ui/internal.h"

namespace ui {

namespace {
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

TWideEdit::TWideEdit(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
  Width = 121;
  Height = 21;
  Color = clWindow;
}

void TWideEdit::setText(std::u16string_view text) {
  pendingLead_ = -1;
  selStart_ = 0;
  selLength_ = 0;
  // The caret, selection and half-received character are reset even for equal text, but OnChange
  // fires only on a real change.
  if (text == text_) return;
  text_.assign(text);
  if (OnChange) OnChange(this);
}

void TWideEdit::setSelStart(int pos) {
  pos = std::clamp(pos, 0, static_cast<int>(text_.size()));
  // Never between the halves of a surrogate pair.
  if (pos > 0 && pos < static_cast<int>(text_.size()) && isLowSurrogate(text_[pos]) && isHighSurrogate(text_[pos - 1]))
    --pos;
  selStart_ = pos;
  // Placing the caret drops the selection, so setSelLength has to be called after setSelStart.
  selLength_ = 0;
}

void TWideEdit::setSelLength(int len) {
  selLength_ = std::clamp(len, 0, static_cast<int>(text_.size()) - selStart_);
}

void TWideEdit::SelectAll() {
  selStart_ = 0;
  selLength_ = static_cast<int>(text_.size());
}

int TWideEdit::prevStart(int pos) const {
  if (pos <= 0) return 0;
  --pos;
  // With a pair at indexes 1 and 2, stepping back from 3 lands on 1, so the pair is never split.
  // nextEnd does the same forwards.
  if (pos > 0 && isLowSurrogate(text_[pos]) && isHighSurrogate(text_[pos - 1])) --pos;
  return pos;
}

int TWideEdit::nextEnd(int pos) const {
  const int n = static_cast<int>(text_.size());
  if (pos >= n) return n;
  if (isHighSurrogate(text_[pos]) && pos + 1 < n && isLowSurrogate(text_[pos + 1])) return pos + 2;
  return pos + 1;
}

void TWideEdit::insert(std::u16string_view with) {
  if (ReadOnly) return;
  // The selected units are subtracted because they are about to be replaced. With 10 units, 3
  // selected and 4 coming the result is 11, so a limit of 10 refuses the whole insertion. A
  // MaxLength of 0 means no limit.
  if (MaxLength > 0 && static_cast<int>(text_.size()) - selLength_ + static_cast<int>(with.size()) > MaxLength) {
    backend().beep();
    return;
  }
  text_.replace(static_cast<std::size_t>(selStart_), static_cast<std::size_t>(selLength_), with);
  selStart_ += static_cast<int>(with.size());
  selLength_ = 0;
  if (OnChange) OnChange(this);
}

void TWideEdit::typeWide(std::u16string_view text) {
  TForm* f = parentForm();
  if (!f || !reachable()) return;
  if (!Focused()) click();
  if (!Focused()) return;
  std::size_t i = 0;
  // ASCII goes through type() one key at a time. "ab中文c" becomes two keys, one insertion of two
  // characters and one more key.
  while (i < text.size()) {
    char16_t c = text[i];
    if (c < 0x80) {
      type(std::string(1, static_cast<char>(c)));
      ++i;
      continue;
    }
    // A run of other characters arrives at once, as an input method
    // commits it.
    std::size_t end = i;
    while (end < text.size() && text[end] >= 0x80) ++end;
    guarded([&] { insert(text.substr(i, end - i)); });
    i = end;
  }
}

bool TWideEdit::click() {
  if (!reachable()) return false;
  // Read before the base click, which may change the focus.
  bool wasFocused = Focused();
  if (!TWinControl::click()) return false;
  if (wasFocused) setSelStart(static_cast<int>(text_.size()));
  return true;
}

bool TWideEdit::clickAtPos(int pos) {
  if (!click()) return false;
  // Must follow click(), which can itself move the caret to the end.
  setSelStart(pos);
  return true;
}

bool TWideEdit::defaultKeyDown(Word key, TShiftState shift) {
  (void)shift;
  const int caret = selStart_ + selLength_;
  switch (key) {
    case vk::Left:
      // With a selection, the arrows only collapse it: for start 2 and length 3, Left goes to 2
      // and Right to 5.
      setSelStart(selLength_ > 0 ? selStart_ : prevStart(selStart_));
      return true;
    case vk::Right:
      setSelStart(selLength_ > 0 ? caret : nextEnd(caret));
      return true;
    case vk::Home:
      setSelStart(0);
      return true;
    case vk::End:
      setSelStart(static_cast<int>(text_.size()));
      return true;
    case vk::Delete:
      // Checked before the selection is widened, since insert() would refuse and leave the
      // character selected.
      if (ReadOnly) return true;
      if (selLength_ == 0) {
        if (selStart_ >= static_cast<int>(text_.size())) return true;
        selLength_ = nextEnd(selStart_) - selStart_;
      }
      insert(u"");
      return true;
    default:
      return false;
  }
}

void TWideEdit::defaultKeyPress(char key) {
  auto u = static_cast<unsigned char>(key);
  // A waiting lead byte is handled first because a Big5 second byte may look like ASCII: 0xA4 0x40
  // is one character, not a lead and "@".
  if (pendingLead_ >= 0) {
    const char pair[2] = {static_cast<char>(pendingLead_), key};
    pendingLead_ = -1;
    insert(platform::big5ToUtf16(std::string_view(pair, 2)));
    return;
  }
  if (u >= 0x81) {
    pendingLead_ = u;
    return;
  }
  if (ReadOnly) return;
  if (u == 8) {
    if (selLength_ == 0) {
      if (selStart_ == 0) return;
      int from = prevStart(selStart_);
      selLength_ = selStart_ - from;
      selStart_ = from;
    }
    insert(u"");
    return;
  }
  // Control characters other than the backspace handled above insert nothing.
  if (u < 32 || u == 127) return;
  const char16_t ch = static_cast<char16_t>(u);
  insert(std::u16string_view(&ch, 1));
}

}  // namespace ui
