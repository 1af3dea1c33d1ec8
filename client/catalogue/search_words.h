#pragma once
// Search words: short texts of product names a shop keeps so that a name
// search can be composed by touching words on a board. One list form, two
// faces of the code-table list: list mode (the action panel shown) keeps
// the table and imports words from a workbook; composer mode (the action
// panel hidden) shows the words ten to a board row, appends each touched
// word to `chinese` with "+" between them, and closes with the text for
// the product list's name search.
#include <memory>
#include <string>

#include "client/catalogue/code_tables.h"

class TSearchWordForm : public TCodeRecordForm {
  UI_CLASS(TSearchWordForm, TCodeRecordForm)
  explicit TSearchWordForm(ui::TComponent* owner);

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
};

class TSearchWordListForm : public TCodeTableListForm {
  UI_CLASS(TSearchWordListForm, TCodeTableListForm)
  explicit TSearchWordListForm(ui::TComponent* owner);

  ui::TButton importButton{this, "importButton"};
  ui::TPanel namePanel{this, "namePanel"};
  ui::TLabel nameLabel{this, "nameLabel"};
  ui::TEdit chinese{this, "chinese"};
  ui::TButton XiButton1{this, "XiButton1"};
  ui::TButton XiButton2{this, "XiButton2"};
  ui::TOpenDialog OpenDialog1{this, "OpenDialog1"};
  ui::TSaveDialog SaveDialog2{this, "SaveDialog2"};

  bool composerMode() const { return pickerMode(); }
  // The words in the grid as the mode lays them out.
  void loadList();
  void reload() override { loadList(); }
  void FormShow(ui::TObject* sender);
  void gridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void XiButton1Click(ui::TObject* sender);
  void XiButton2Click(ui::TObject* sender);
  // Words read from a workbook's rows 2 on (code in column 1, word in
  // column 2) up to the first empty code; a refused row is said and the
  // import goes on.
  void importButtonClick(ui::TObject* sender);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;

 private:
  void layOutBoard();
};

// Offers the search-word list to the settings menu and the composer to the
// product list's search-word button.
void registerSearchWordForms();
