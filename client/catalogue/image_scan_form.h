#pragma once
// The picture dialog ("圖案文件資料"): takes a picture from a scanner or
// from a JPEG or bitmap file, can shrink it to a width, save a copy, print
// it or delete it, and hands it back to its opener. The opener copies its
// picture into Image, may hide controls (a read-only view hides the five
// buttons that change it), shows the dialog modally and, on OK, takes
// Image's picture back (empty: no picture). The scanner chosen and the
// last width are the terminal's (the first local ScannerSetup row).
#include <string>

#include "ui/actions.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

class TImageScanForm : public ui::TForm {
  UI_CLASS(TImageScanForm, ui::TForm)
  explicit TImageScanForm(ui::TComponent* owner);

  ui::TImage Image{this, "Image"};
  ui::TLabel Label3{this, "Label3"};
  ui::TEdit name{this, "name"};
  ui::TLabel Label4{this, "Label4"};
  ui::TEdit size{this, "size"};
  ui::TButton cPrint{this, "cPrint"};
  ui::TButton imageButton{this, "imageButton"};
  ui::TButton deleteImageButton{this, "deleteImageButton"};
  ui::TButton scanButton{this, "scanButton"};
  ui::TButton saveButton{this, "saveButton"};
  ui::TButton selectScanerButton{this, "selectScanerButton"};
  ui::TButton uSave{this, "uSave"};
  ui::TButton cCancel{this, "cCancel"};
  ui::TOpenDialog OpenDialog1{this, "OpenDialog1"};
  ui::TSaveDialog SaveDialog1{this, "SaveDialog1"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction saveAction{this, "saveAction", &ActionList1};
  ui::TAction Action1{this, "Action1", &ActionList1};

  void FormShow(ui::TObject* sender);
  void scanButtonClick(ui::TObject* sender);
  void selectScanerButtonClick(ui::TObject* sender);
  void imageButtonClick(ui::TObject* sender);
  void deleteImageButtonClick(ui::TObject* sender);
  void saveButtonClick(ui::TObject* sender);
  void cPrintClick(ui::TObject* sender);
  void saveActionExecute(ui::TObject* sender);
  void Action1Execute(ui::TObject* sender);

 private:
  // Lets the user pick one of the scanners found; "" when cancelled or
  // when there is none.
  std::string chooseScanner(class ImageScanner& scanner);
  std::string rememberedScanner();
  void rememberScanner(const std::string& device);
};
