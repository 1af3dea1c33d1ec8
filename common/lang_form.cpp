/*
 * Fills a form's captions and font sizes from an ini file, writes them back, and sends the mouse
 * wheel to the control under the pointer. loadLanguageFile must run before the other language
 * calls have any effect: it creates languageFile_, which writing, applying and getString share and
 * test for null. Writing and applying both ask keysOf which keys a control has, so the two
 * directions stay in step. The working folder and the forms thread id are held once for the whole
 * program, and the folder is read whenever a path is built, so it has to be set before a form
 * loads.
 */
#include "common/lang_form.h"

#include <array>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/dialogs.h"
#include "ui/form_kit.h"
#include "ui/ini_file.h"
#include "ui/stdctrls.h"

using namespace ui;

namespace {

// Built on the first call, so the folder can be set even while other static objects are still
// being constructed. There is no lock around it.
std::string& workingFolderSetting() {
  static std::string folder;
  return folder;
}

// Which keys a component has. The first class test that matches decides; a
// class matches when it or one of its ancestors has that name.
struct Keys {
  bool text = false;
  bool size = false;
  bool hideTab = false;  // a size of 0 hides the sheet's tab, not the sheet
};

// Where a class passes two tests the earlier one counts: a TLabel that also descends from
// TCustomLabel must be caught by the first line, or it would lose its size key. No value means the
// component is neither written nor read.
std::optional<Keys> keysOf(const TComponent& c) {
  if (c.InheritsFrom("TLabel")) return Keys{true, true, false};
  if (c.InheritsFrom("TCustomLabel")) return Keys{true, false, false};
  if (c.InheritsFrom("TButtonControl")) return Keys{true, true, false};
  if (c.InheritsFrom("TPanel")) return Keys{true, true, false};
  if (c.InheritsFrom("TTabSheet")) return Keys{true, true, true};
  if (c.InheritsFrom("TPageControl")) return Keys{false, true, false};
  if (c.InheritsFrom("TStringGrid")) return Keys{false, true, false};
  return std::nullopt;
}

// A whole number as the class library reads one: leading blanks, a sign,
// decimal digits and nothing after them.
std::optional<int> wholeNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // from_chars takes a minus sign but no plus, so the plus is removed by hand.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // "12" gives 12; "12pt" stops at the p, short of the end, and is refused, as are an empty text
  // and a number too large for int.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// The controls whose window class scrolls by one line per wheel notch.
constexpr std::array<std::string_view, 11> kWheelScrolled = {
    "TStringGrid", "TAdvStringGrid", "TRichEdit", "TMemo",     "TPrintPreview", "TRichEditURL",
    "TWebBrowser", "TTreeView",      "TListView", "TListBox", "TScrollBox"};

}  // namespace

namespace {
std::atomic<std::thread::id>& formsThread() {
  static std::atomic<std::thread::id> id{};
  return id;
}
}  // namespace

// A default id stands for no thread, so the answer is false everywhere until a first form has been
// built.
bool TLForm::onFormsThread() {
  const std::thread::id id = formsThread().load();
  return id != std::thread::id() && id == std::this_thread::get_id();
}

TLForm::TLForm(TComponent* owner) : TForm(owner) {
  std::thread::id none{};
  // The exchange succeeds only while no thread is recorded; forms built later leave the first
  // thread's id in place.
  formsThread().compare_exchange_strong(none, std::this_thread::get_id());
  kit::bindAction(writeAction, "writeAction", "Ctrl+W", std::bind_front(&TLForm::writeActionExecute, this));
  OnMouseWheel = std::bind_front(&TLForm::FormMouseWheel, this);
}

TLForm::~TLForm() = default;

void TLForm::setWorkingFolder(const std::string& folder) { workingFolderSetting() = folder; }
const std::string& TLForm::workingFolder() { return workingFolderSetting(); }

namespace {
std::filesystem::path langFolder() {
  const std::string& base = workingFolderSetting();
  return base.empty() ? std::filesystem::path("lang") : std::filesystem::path(base) / "lang";
}
}  // namespace

std::string TLForm::languageFilePath() const { return (langFolder() / (Name + ".ini")).string(); }

std::string TLForm::getString(const std::string& key, const std::string& def) {
  if (!languageFile_) return def;
  std::string value = languageFile_->ReadString("STRING", key, def);
  // A key missing from the file already came back as def and is not added; the write is for a key
  // that is there with nothing after it.
  if (value.empty()) {
    value = def;
    languageFile_->WriteString("STRING", key, def);
  }
  return value;
}

void TLForm::loadLanguageFile() {
  std::error_code ec;
  std::filesystem::path folder = langFolder();
  if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directory(folder, ec);
  std::string path = languageFilePath();
  // Asked before the file is opened and written, so that designed values go only into a file that
  // was missing. File system errors land in ec and do not throw here.
  bool existed = std::filesystem::exists(path, ec);
  languageFile_ = std::make_unique<TIniFile>(path);
  if (!existed) writeLanguageFile();
  applyLanguageFile();
  pageControlPrimed_ = false;
}

void TLForm::writeLanguageFile() {
  if (!languageFile_) return;
  TIniFile& ini = *languageFile_;
  const std::string& section = Name;
  ini.WriteString(section, "Caption", Caption);
  for (TComponent* comp : components()) {
    auto keys = keysOf(*comp);
    auto* control = dynamic_cast<TControl*>(comp);
    // The component's name is the key, so one without a name cannot be stored.
    if (!keys || !control || comp->Name.empty()) continue;
    if (keys->text) ini.WriteString(section, comp->Name, control->Caption);
    if (keys->size) ini.WriteString(section, comp->Name + "_Size", std::to_string(control->Font.Size()));
  }
}

void TLForm::applyLanguageFile() {
  if (!languageFile_) return;
  const TIniFile& ini = *languageFile_;
  const std::string& section = Name;
  // The current caption is the default, here and for the controls below, so a key missing from the
  // file leaves the form as it is.
  Caption = ini.ReadString(section, "Caption", Caption);
  for (TComponent* comp : components()) {
    auto keys = keysOf(*comp);
    auto* control = dynamic_cast<TControl*>(comp);
    if (!keys || !control || comp->Name.empty()) continue;
    if (keys->text) control->Caption = ini.ReadString(section, comp->Name, control->Caption);
    if (!keys->size) continue;
    // A size that is no whole number ends this control's turn; the text
    // already set stays.
    auto size = wholeNumber(ini.ReadString(section, comp->Name + "_Size", std::to_string(control->Font.Size())));
    if (!size) continue;
    if (*size != control->Font.Size()) control->Font.setSize(*size);
    // Tested on the font after the change, so a control designed with size 0 is hidden too.
    if (control->Font.Size() == 0) {
      if (keys->hideTab) static_cast<TTabSheet*>(control)->TabVisible = false;
      else control->Visible = false;
    }
  }
}

void TLForm::writeActionExecute(TObject*) {
  if (askYesNo("是否寫入ini檔?", this, false)) writeLanguageFile();
}

void TLForm::FormMouseWheel(TObject*, TShiftState, int wheelDelta, TPoint& mousePos, bool& handled) {
  // An open combo list keeps the wheel.
  if (ActiveControl && std::string_view(ActiveControl->ClassName()) == "TComboBox" &&
      static_cast<TComboBox*>(ActiveControl)->DroppedDown)
    return;
  // The handler gets screen coordinates, while ControlAtPos wants them relative to the form.
  TPoint p = ScreenToClient(mousePos);
  TControl* target = ControlAtPos(p, true, true);
  if (!target) return;
  if (std::string_view(target->ClassName()) == "TPageControl") {
    auto* pages = static_cast<TPageControl*>(target);
    if (!pageControlPrimed_) {
      // Switching pages once makes every control on the sheets exist (the
      // first time the wheel reaches a page control of the form).
      for (TControl* c : controls()) {
        if (c != target || std::string_view(c->ClassName()) != "TPageControl") continue;
        if (pages->ActivePageIndex() == 0 && pages->PageCount() > 1) {
          pages->setActivePageIndex(1);
          pages->setActivePageIndex(0);
          // Set only after a real switch: with another page in front, or a single page, the next
          // wheel turn tries again.
          pageControlPrimed_ = true;
        }
        break;
      }
    }
    mousePos = pages->ScreenToClient(mousePos);
    TControl* sheet = pages->ControlAtPos(mousePos, true, true);
    auto* sheetWin = dynamic_cast<TWinControl*>(sheet);
    if (!sheetWin) return;
    // ControlAtPos on the sheet counts from the sheet's own corner, so its position within the
    // page control is subtracted.
    TPoint inSheet{mousePos.X - sheet->Left, mousePos.Y - sheet->Top};
    target = sheetWin->ControlAtPos(inSheet, true, true);
    if (!target) return;
  }
  std::string_view cls = target->ClassName();
  for (std::string_view scrolled : kWheelScrolled) {
    // Names are compared exactly, so a descendant class needs its own entry in the list. The cast
    // below relies on each listed class being a windowed control.
    if (cls != scrolled) continue;
    handled = true;
    static_cast<TWinControl*>(target)->vScroll(wheelDelta <= 0 ? SB_LINEDOWN : SB_LINEUP);
    return;
  }
}
