#pragma once
// The surname list ("姓氏列表") and the name lists it shares its ways with.
// TNameListForm: a whole-table list kept in maintenance mode (add, change,
// delete, print, an import of code and name from a spreadsheet) that,
// opened as a picker (action panel hidden), composes a text in boxes of its
// own and hands it back with "完成". TSurnameListForm lays the surnames out
// ten to a row as a picker and appends each one picked to the leading
// Chinese part of `chinese`. TSurnameForm ("輸入表格") edits the name and
// code of a surname or of an estate, block, floor or room of the address
// book (client/records/address_list_form.h).
#include <cstdint>
#include <memory>
#include <string>

#include "client/forms/list_form_base.h"
#include "client/forms/record_form_base.h"

// The name-and-code tables: "Surname", "AddressCourt", "AddressBuilding",
// "AddressBlock", "AddressFloor", "AddressRoom". A building also names its
// estate (object id, 0 for none).
struct NameRecord {
  std::string name, id;
  std::int8_t version = 0;
  std::int32_t court = 0;
};
// A record of one of those tables in its wire form; false for another
// table (nothing sent).
bool writeNameRecord(WWWconnection& con, const std::string& table, const NameRecord& r);
NameRecord readNameRecord(WWWconnection& con, const std::string& table);

class TSurnameForm : public TRecordFormBase {
  UI_CLASS(TSurnameForm, TRecordFormBase)
  explicit TSurnameForm(ui::TComponent* owner);

  ui::TLabel nameLabel{this, "nameLabel"}, idLabel{this, "idLabel"};
  ui::TEdit name_{this, "name"}, id{this, "id"};
  // The table whose record the form edits (set by the list).
  std::string table = "Surname";
  // Where Enter in the code box moves to.
  ui::TWinControl* afterCode = &saveButton;

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return name_.Text(); }
  // Name and code as typed (untrimmed), with the kept version.
  NameRecord formToRecord() const;
  void recordToForm(const NameRecord& r);
};

class TNameListForm : public TCodeTableListForm {
  UI_CLASS(TNameListForm, TCodeTableListForm)
  explicit TNameListForm(ui::TComponent* owner);

  ui::TButton printButton{this, "printButton"}, helpButton{this, "helpButton"}, importButton{this, "importButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TOpenDialog OpenDialog1{this, "OpenDialog1"};
  // Shown with the picker layout: the boxes of the face, "清除", "完成".
  ui::TPanel namePanel{this, "namePanel"};
  ui::TButton clearButton{this, "clearButton"}, doneButton{this, "doneButton"};

  void printActionExecute(ui::TObject* sender);
  // Rows 2 on of a sheet (A code, B name) added up to the first empty code;
  // a refused row is said and the next one tried.
  void importButtonClick(ui::TObject* sender);
  void clearButtonClick(ui::TObject* sender);
  void doneButtonClick(ui::TObject* sender);

 protected:
  // The boxes "清除" empties.
  virtual void clearBoxes() = 0;
  // One imported row in the current table's wire form.
  virtual void putImported(WWWconnection& con, const std::string& code, const std::string& name);
  // Draws a cell: plain (black on the grid's colour) in the picker layout,
  // else the caption row in the fixed colour and selected rows highlighted.
  void drawCell(ui::TStringGrid& g, int col, int row, const ui::TRect& rect);
  // A double click changes the record (maintenance, with the right).
  void changeOnDoubleClick(ui::TStringGrid& g);
  void recordUpdated(int, TRecordFormBase&) override { reload(); }
};

class TSurnameListForm : public TNameListForm {
  UI_CLASS(TSurnameListForm, TNameListForm)
  explicit TSurnameListForm(ui::TComponent* owner);

  ui::TLabel chineseLabel{this, "chineseLabel"};
  // The name being composed.
  ui::TEdit chinese{this, "chinese"};

  // The whole table in the layout the form shows (maintenance: a row each;
  // picker: names ten to a row).
  void loadList();
  void reload() override { loadList(); }
  void FormShow(ui::TObject* sender);
  void FormResize(ui::TObject* sender);
  void gridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);

  // The leading Chinese part of a text (two bytes a character, cut before
  // the first single-byte character) followed by a picked name.
  static std::string composed(const std::string& text, const std::string& pick);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
  void clearBoxes() override { chinese.setText(""); }

 private:
  void sizePickerCells();
  bool pickerLayout_ = false;
  bool loading_ = false;
};

// The surname list as a picker composing the box's name: preset from the
// box, copied back on OK. False when cancelled.
bool pickSurname(ui::TComponent* owner, WWWconnection* connection, ui::TEdit& box);

// Offers the surname list to the settings menu.
void registerSurnameForms();
