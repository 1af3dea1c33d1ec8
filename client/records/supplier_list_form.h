#pragma once
// The suppliers ("供應商列表"): a face of TPagedListForm over "Supplier"
// (search by code, name and telephone; the spreadsheet exchange with every
// record fetched) and the supplier picker of every screen. TSupplierForm
// ("供應商表格") edits one supplier.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/forms/list_form_base.h"
#include "client/forms/record_form_base.h"

struct Supplier;

class TSupplierForm : public TRecordFormBase {
  UI_CLASS(TSupplierForm, TRecordFormBase)
  explicit TSupplierForm(ui::TComponent* owner);

  ui::TLabel heading{this, "heading"};
  ui::TLabel idLabel{this, "idLabel"}, nameLabel{this, "nameLabel"}, addressLabel{this, "addressLabel"},
      personLabel{this, "personLabel"}, telephoneLabel{this, "telephoneLabel"}, faxLabel{this, "faxLabel"},
      emailLabel{this, "emailLabel"}, remarkLabel{this, "remarkLabel"}, payDayLabel{this, "payDayLabel"},
      lastUpdateLabel{this, "lastUpdateLabel"}, employeeLabel{this, "employeeLabel"};
  ui::TEdit id{this, "id"}, name_{this, "name"}, address1{this, "address1"}, address2{this, "address2"},
      address3{this, "address3"}, address4{this, "address4"}, person{this, "person"},
      telephone{this, "telephone"}, fax{this, "fax"}, email{this, "email"}, payDay{this, "payDay"},
      lastUpdate{this, "lastUpdate"}, employee{this, "employee"};
  ui::TMemo remark{this, "remark"};
  ui::TButton supplierReport{this, "supplierReport"};
  // "地址表" and "姓氏表": the address book and the surname list as pickers.
  ui::TButton addButton{this, "addButton"}, XiButton1{this, "XiButton1"};
  ui::TButton printButton{this, "printButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // The report of the supplier shown (its name and object id).
  void supplierReportClick(ui::TObject* sender);
  // Court, building, block as address lines 1 to 3, floor and room as line 4.
  void addButtonClick(ui::TObject* sender);
  // The contact person composed from surnames.
  void XiButton1Click(ui::TObject* sender);
  // The form as it looks, on the print preview (no titles).
  void printActionExecute(ui::TObject* sender);

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return name_.Text(); }
  // The record the boxes hold (texts kept in the form's buffer).
  void formToRecord(Supplier& r);
};

class TSupplierListForm : public TPagedListForm {
  UI_CLASS(TSupplierListForm, TPagedListForm)
  explicit TSupplierListForm(ui::TComponent* owner);

  ui::TLabel idLabel{this, "idLabel"}, nameLabel{this, "nameLabel"}, telephoneLabel{this, "telephoneLabel"};
  ui::TEdit id{this, "id"}, name{this, "name"}, telephone{this, "telephone"};
  ui::TButton ImportButton{this, "ImportButton"}, exportButton{this, "exportButton"};

  void FormShow(ui::TObject* sender);
  // Picker use: the supplier of the row chosen (object id, name; 0 and
  // empty for none), and whether a page loaded unseen holds exactly one.
  std::pair<std::int32_t, std::string> chosenSupplier() const;
  bool loneSupplier() const { return dataRowCount() == 1; }

 protected:
  // Shown: the first page again; not shown (a screen adding a supplier
  // unseen): the grid keeps one row, the new supplier's object id.
  void recordInserted() override;
  // The row takes the form's code, name, contact, e-mail and telephone.
  void recordUpdated(int row, TRecordFormBase& form) override;
  std::vector<std::string> conditions() const override;
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
  std::vector<std::string> exportCaptions() const override;
  std::vector<std::string> exportRow(int row) override;
  bool putImported(WWWconnection& con, const std::vector<std::string>& cells) override;
};

// Offers the supplier list to the settings menu.
void registerSupplierForms();
