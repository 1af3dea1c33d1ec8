/*
 * Writes modal forms and dialogs to standard error, one line apiece, and returns a preset answer
 * without waiting. answered_ ties waitModal to formHidden: a form stays listed until it is hidden.
 */
#include "ui/console_backend.h"

#include <algorithm>
#include <cstdio>

#include "platform/big5.h"

using namespace ui;

namespace {

void writeLine(const std::string& caption, const std::string& text) {
  std::string line = platform::big5ToUtf8(caption);
  if (!text.empty()) line += (line.empty() ? "" : ": ") + platform::big5ToUtf8(text);
  // A multi-line text stays on one line.
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

bool ConsoleBackend::waitModal(TForm& form) {
  if (std::find(answered_.begin(), answered_.end(), &form) != answered_.end()) return false;
  answered_.push_back(&form);
  writeLine(form.Caption, form.transcriptText());
  form.ModalResult = mrCancel;
  return true;
}

// Forgetting the form here lets a later showing be written and answered afresh.
void ConsoleBackend::formHidden(TForm& form) {
  std::erase(answered_, &form);
  HeadlessBackend::formHidden(form);
}

int ConsoleBackend::showDialog(DialogRequest& request) {
  writeLine(request.caption, request.text);
  // Other kinds are cancelled before their buttons are looked at.
  if (request.kind != DialogKind::Message) return mrCancel;
  switch (request.buttons) {
    case MsgButtons::mbOK: return mrOk;
    case MsgButtons::mbYesNo:
    case MsgButtons::mbYesNoCancel: return mrNo;
    default: return mrCancel;
  }
}
