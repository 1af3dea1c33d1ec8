#pragma once
// The report's own windows: the preview of the built pages and the
// template designer. TReport::showPreview and TReport::design open them.
#include <string>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/report.h"
#include "ui/stdctrls.h"

namespace ui {

// The built pages, zoomed to the page's width, with print, PDF and the
// page buttons.
class TReportPreviewForm : public TForm {
  UI_CLASS(TReportPreviewForm, TForm)
  TReportPreviewForm(TComponent* owner, TReport& report);

  TPanel toolPanel{this, "toolPanel"};
  TButton printButton{this, "printButton"};
  TButton pdfButton{this, "pdfButton"};
  TButton firstButton{this, "firstButton"};
  TButton prevButton{this, "prevButton"};
  TButton nextButton{this, "nextButton"};
  TButton lastButton{this, "lastButton"};
  TButton closeButton{this, "closeButton"};
  TLabel pageLabel{this, "pageLabel"};
  TPrintPreview preview{this, "preview"};
  TActionList ActionList1{this, "ActionList1"};
  TAction closeAction{this, "closeAction", &ActionList1};
  TAction nextAction{this, "nextAction", &ActionList1};
  TAction prevAction{this, "prevAction", &ActionList1};

  void printButtonClick(TObject* sender);
  void pdfButtonClick(TObject* sender);
  void showPage(int page);

 private:
  TReport& report_;
};

// The designer: the page, the bands and their objects in a list, the
// chosen one's properties in a grid (typed in place), add, remove and move,
// and a live preview. F2 saves the template to its file; Esc closes (a
// changed template asks whether to save; not saving puts the template back
// as it was).
class TReportDesignerForm : public TForm {
  UI_CLASS(TReportDesignerForm, TForm)
  TReportDesignerForm(TComponent* owner, TReport& report);

  TPanel toolPanel{this, "toolPanel"};
  TComboBox bandKind{this, "bandKind"};
  TButton addBandButton{this, "addBandButton"};
  TComboBox objectKind{this, "objectKind"};
  TButton addObjectButton{this, "addObjectButton"};
  TButton removeButton{this, "removeButton"};
  TButton upButton{this, "upButton"};
  TButton downButton{this, "downButton"};
  TButton pictureButton{this, "pictureButton"};
  TButton saveButton{this, "saveButton"};
  TButton closeButton{this, "closeButton"};
  TPanel leftPanel{this, "leftPanel"};
  TListBox tree{this, "tree"};
  TStringGrid props{this, "props"};
  TPrintPreview preview{this, "preview"};
  TActionList ActionList1{this, "ActionList1"};
  TAction saveAction{this, "saveAction", &ActionList1};
  TAction closeAction{this, "closeAction", &ActionList1};

  void saveActionExecute(TObject* sender);
  void closeActionExecute(TObject* sender);
  void addBandButtonClick(TObject* sender);
  void addObjectButtonClick(TObject* sender);
  void removeButtonClick(TObject* sender);
  void upButtonClick(TObject* sender);
  void downButtonClick(TObject* sender);
  void pictureButtonClick(TObject* sender);
  void treeClick(TObject* sender);
  void propsSetEditText(TObject* sender, int col, int row, const std::string& value);

  // The list's row of a band or object (-1: none); 0 is the page.
  int rowOf(const std::string& name) const;
  bool modified() const { return modified_; }

 private:
  struct Entry {
    TReportBand* band = nullptr;
    TReportObject* object = nullptr;
  };
  void fillTree(int select);
  // Lists everything again with that band or object chosen.
  void showNamed(const std::string& name);
  void fillProps();
  void refreshPreview();
  void move(int delta);
  Entry selected() const;

  TReport& report_;
  std::vector<Entry> entries_;
  std::string original_;
  bool modified_ = false;
  bool saved_ = false;
};

}  // namespace ui
