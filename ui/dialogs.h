#pragma once
// The standard dialogs: messages, text input, files, colours, fonts and
// folders. Each goes to the running back end; headless, a test's scripted
// responder answers it and the transcript keeps it.
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/forms.h"

namespace ui {

void ShowMessage(const std::string& text);
int MessageDlg(const std::string& text, MsgType type, MsgButtons buttons);
// The same with the caller's button captions, in the buttons' order
// ("儲存", "不儲存" for Yes and No); an empty caption keeps the default.
int MessageDlg(const std::string& text, MsgType type, MsgButtons buttons, const TStrings& captions);
// The caption a message box button has unless the caller gives one
// ("確定", "取消", "是", "否", "中止", "重試", "略過").
std::string buttonCaption(int modalResult);
// OK answers true and writes the typed text into value (empty allowed).
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue);
bool SelectDirectory(const std::string& caption, std::string& directory);
void Beep();

class TCommonDialog : public TComponent {
  UI_CLASS(TCommonDialog, TComponent)
  using TComponent::TComponent;
  std::string Title;
  virtual bool Execute() = 0;
};

class TOpenDialog : public TCommonDialog {
  UI_CLASS(TOpenDialog, TCommonDialog)
  using TCommonDialog::TCommonDialog;
  std::string FileName;
  std::string Filter;      // "Excel File|*.xls"
  std::string DefaultExt;  // "xls" or ".xls"
  std::string InitialDir;
  bool Execute() override;

 protected:
  bool run(bool save);
};

class TSaveDialog : public TOpenDialog {
  UI_CLASS(TSaveDialog, TOpenDialog)
  using TOpenDialog::TOpenDialog;
  bool Execute() override;
};

class TColorDialog : public TCommonDialog {
  UI_CLASS(TColorDialog, TCommonDialog)
  using TCommonDialog::TCommonDialog;
  TColor Color = clBlack;
  // The user's own colours, kept by the dialog whether it is confirmed or
  // not (entries "ColorA=808080" and so on).
  std::vector<std::string> CustomColors;
  bool Execute() override;
};

class TFontDialog : public TCommonDialog {
  UI_CLASS(TFontDialog, TCommonDialog)
  using TCommonDialog::TCommonDialog;
  TFont Font;
  bool Execute() override;
};

}  // namespace ui
