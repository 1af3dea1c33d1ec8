#pragma once
// The base of the translatable forms. Each such form keeps its caption, the
// texts of its labels, buttons, panels and tab sheets, and the font sizes of
// those controls in a language file of its own, "lang/<form name>.ini"
// (Big5, one section named after the form). A missing file is written from
// the form as designed; an existing one replaces the designed values each
// time the form is built, so a shop can translate or enlarge a screen by
// editing a text file. Ctrl+W writes the current texts back; the mouse wheel
// scrolls the grid, list or text under the mouse rather than the focused
// control.
//
// C++ builds this base before the derived form's controls exist, so the
// most-derived form calls loadLanguageFile() as the last step of its
// constructor, once its controls stand as designed.
#include <memory>
#include <string>

#include "ui/actions.h"
#include "ui/forms.h"

namespace ui {
class TIniFile;
}

class TLForm : public ui::TForm {
  UI_CLASS(TLForm, ui::TForm)
  explicit TLForm(ui::TComponent* owner);
  ~TLForm() override;

  ui::TActionList ActionList{this, "ActionList"};
  ui::TAction writeAction{this, "writeAction", &ActionList};

  // Creates the "lang" folder when missing, opens the form's file (writing
  // it from the form first when it does not exist) and applies it.
  void loadLanguageFile();
  // Writes the form's section from the form's current state (keys of other
  // sections and of controls no longer there stay).
  void writeLanguageFile();
  // Reads the section and applies it: texts, font sizes, a size of 0 hides.
  void applyLanguageFile();

  void writeActionExecute(ui::TObject* sender);
  void FormMouseWheel(ui::TObject* sender, ui::TShiftState shift, int wheelDelta, ui::TPoint& mousePos,
                      bool& handled);

  // The form's language file; nullptr before loadLanguageFile. Texts the
  // form's code shows (the client's translated messages) live in further
  // sections of the same file.
  ui::TIniFile* languageFile() const { return languageFile_.get(); }
  // The path of the form's language file.
  std::string languageFilePath() const;

  // A text the form's code shows (a message, a question, a caption set
  // while working), named by an English key: the key's value in the
  // section "STRING" of the form's language file, else `def`. A key whose
  // value is empty gets `def` written in, so the shop sees what to
  // translate. Never fails: a file that cannot be read gives `def`.
  std::string getString(const std::string& key, const std::string& def);

  // True on the thread that made the first translatable form (the window
  // layer's): only there may a reading that names no form ask the form a
  // person is working in (a server's web threads never do).
  static bool onFormsThread();

  // The program's working folder, under which the "lang" folder lies;
  // empty (the default) means the current directory.
  static void setWorkingFolder(const std::string& folder);
  static const std::string& workingFolder();

 private:
  std::unique_ptr<ui::TIniFile> languageFile_;
  bool pageControlPrimed_ = false;
};
