/*
 * Turns each standard dialog into a DialogRequest, passes it to the running back end and reads the
 * outcome from the returned modal result. The request works in both directions: fields such as
 * value, color and font carry the starting state in and the chosen state out. Callers' variables
 * and properties are written only after mrOk, except for the custom colours. messageButtons
 * prepares the button list for message boxes here and for those the application object shows.
 */
#include "ui/dialogs.h"

#include "ui/backend.h"

namespace ui {

namespace {
const char* typeCaption(MsgType t) {
  switch (t) {
    case MsgType::mtWarning: return "Warning";
    case MsgType::mtError: return "Error";
    case MsgType::mtInformation: return "Information";
    case MsgType::mtConfirmation: return "Confirm";
    case MsgType::mtCustom: break;
  }
  // A custom message has no caption of its own; MessageDlg uses the application's title for it
  // instead.
  return "";
}
}  // namespace

std::string buttonCaption(int modalResult) {
  switch (modalResult) {
    case mrOk: return "確定";
    case mrCancel: return "取消";
    case mrAbort: return "中止";
    case mrRetry: return "重試";
    case mrIgnore: return "略過";
    case mrYes: return "是";
    case mrNo: return "否";
    // A result without a known caption is shown as its number, so the button is never blank.
    default: return std::to_string(modalResult);
  }
}

// Pairs each button's result with its caption, in display order. Captions are matched by position,
// not by result: for mbYesNoCancel with {"A", ""}, Yes reads "A" while No and Cancel keep their
// defaults.
std::vector<DialogButton> messageButtons(MsgButtons buttons, const std::vector<std::string>& captions) {
  std::vector<int> results;
  switch (buttons) {
    case MsgButtons::mbOK: results = {mrOk}; break;
    case MsgButtons::mbOKCancel: results = {mrOk, mrCancel}; break;
    case MsgButtons::mbYesNo: results = {mrYes, mrNo}; break;
    case MsgButtons::mbYesNoCancel: results = {mrYes, mrNo, mrCancel}; break;
    case MsgButtons::mbAbortRetryIgnore: results = {mrAbort, mrRetry, mrIgnore}; break;
    case MsgButtons::mbRetryCancel: results = {mrRetry, mrCancel}; break;
  }
  std::vector<DialogButton> out;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The index is tested first, so a caption list shorter than the button list is allowed;
    // surplus captions are ignored.
    bool own = i < captions.size() && !captions[i].empty();
    out.push_back({results[i], own ? captions[i] : buttonCaption(results[i])});
  }
  return out;
}

void ShowMessage(const std::string& text) {
  DialogRequest r;
  r.caption = Application().Title;
  r.text = text;
  r.type = MsgType::mtCustom;
  // The choices are derived from the request's own default button set, so the two fields agree.
  r.choices = messageButtons(r.buttons);
  backend().showDialog(r);
}

// The empty caption list gives every button its default caption.
int MessageDlg(const std::string& text, MsgType type, MsgButtons buttons) { return MessageDlg(text, type, buttons, {}); }

int MessageDlg(const std::string& text, MsgType type, MsgButtons buttons, const TStrings& captions) {
  DialogRequest r;
  r.caption = type == MsgType::mtCustom ? Application().Title : typeCaption(type);
  r.text = text;
  r.type = type;
  r.buttons = buttons;
  r.choices = messageButtons(buttons, captions);
  return backend().showDialog(r);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  DialogRequest r;
  r.kind = DialogKind::Input;
  r.caption = caption;
  r.text = prompt;
  r.value = value;
  // Any result other than mrOk leaves the caller's value as it was.
  if (backend().showDialog(r) != mrOk) return false;
  value = r.value;
  return true;
}

std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue) {
  std::string v = defaultValue;
  // The query edits a copy, so cancelling answers the untouched default.
  return InputQuery(caption, prompt, v) ? v : defaultValue;
}

bool SelectDirectory(const std::string& caption, std::string& directory) {
  DialogRequest r;
  r.kind = DialogKind::Folder;
  r.caption = caption;
  r.value = directory;
  // The caller's directory is both the preselected value and the folder where browsing starts.
  r.initialDir = directory;
  if (backend().showDialog(r) != mrOk) return false;
  directory = r.value;
  return true;
}

void Beep() { backend().beep(); }

bool TOpenDialog::run(bool save) {
  DialogRequest r;
  r.kind = save ? DialogKind::SaveFile : DialogKind::OpenFile;
  r.caption = Title;
  r.value = FileName;
  r.filter = Filter;
  // Drops a leading dot so that "xls" and ".xls" act alike; the dot is put back when the extension
  // is appended.
  r.defaultExt = DefaultExt.starts_with('.') ? DefaultExt.substr(1) : DefaultExt;
  r.initialDir = InitialDir;
  // Confirming with an empty name counts as cancelling, and FileName keeps its old value.
  if (backend().showDialog(r) != mrOk || r.value.empty()) return false;
  std::string name = r.value;
  std::size_t slash = name.find_last_of('/');
  std::size_t dot = name.find_last_of('.');
  // A dot counts as an extension only after the last slash. With "xls" as default, "/a.b/list"
  // becomes "/a.b/list.xls", while "/a.b/list.txt" stays as it is.
  if (!r.defaultExt.empty() && (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
    name += "." + r.defaultExt;
  FileName = name;
  return true;
}

bool TOpenDialog::Execute() { return run(false); }
bool TSaveDialog::Execute() { return run(true); }

bool TColorDialog::Execute() {
  DialogRequest r;
  r.kind = DialogKind::Color;
  r.caption = Title;
  r.color = Color;
  r.customColors = CustomColors;
  const int result = backend().showDialog(r);
  // Copied back before the result is checked, because colours the user defined are kept even when
  // the choice is cancelled.
  CustomColors = r.customColors;
  if (result != mrOk) return false;
  Color = r.color;
  return true;
}

bool TFontDialog::Execute() {
  DialogRequest r;
  r.kind = DialogKind::Font;
  r.caption = Title;
  r.font = Font;
  if (backend().showDialog(r) != mrOk) return false;
  Font = r.font;
  return true;
}

}  // namespace ui
