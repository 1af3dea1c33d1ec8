#pragma once
// The customers ("客戶列表"): a face of TPagedListForm over "Customer",
// searched by category, number or card, name, contact person, telephone
// and e-mail; added, changed (cards replaced; the server keeps points,
// stored value and the unpaid amount) and deleted through TCustomerForm;
// imported from a sheet (missing categories made on the way) and exported
// with the address fields. The order screens use it unseen: to add a
// customer, to open the order's customer, and as a picker that takes a
// single match at once (the functions below).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/forms/list_form_base.h"

class TCustomerForm;

class TCustomerListForm : public TPagedListForm {
  UI_CLASS(TCustomerListForm, TPagedListForm)
  explicit TCustomerListForm(ui::TComponent* owner);

  ui::TLabel categoryLabel{this, "categoryLabel"}, idLabel{this, "idLabel"}, nameLabel{this, "nameLabel"},
      personLabel{this, "personLabel"}, telephoneLabel{this, "telephoneLabel"}, emailLabel{this, "emailLabel"};
  ui::TComboBox category{this, "category"};
  ui::TEdit id{this, "id"}, name{this, "name"}, person{this, "person"}, telephone{this, "telephone"},
      email{this, "email"};
  ui::TButton ImportButton{this, "ImportButton"}, exportButton{this, "exportButton"};

  // Item i (from 1) of `category` is the category categoryIds[i - 1].
  std::vector<std::int32_t> categoryIds;
  // The object id of the customer the last stored add made (0: none).
  std::int32_t newCustomerOid = 0;
  // The shop's decimals of amounts for the histories (-1: two).
  int decimals = -1;

  // The categories, then the page at the current offset (openers that
  // never show the form call it themselves).
  void FormShow(ui::TObject* sender);
  // Without a category: the message and nothing sent.
  void insertActionExecute(ui::TObject* sender) override;
  void updateActionExecute(ui::TObject* sender) override;
  // The customer in the form: saved while the change right holds; the
  // row (when showing) takes the form's texts and its unpaid amount.
  void openCustomer(std::int32_t oid);
  // Enter in a search box: from the first page; a picker with one match
  // closes at once.
  void boxKeyPress(ui::TObject* sender, char& key);

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
  void recordInserted() override;
  void recordUpdated(int row, TRecordFormBase& form) override;
  std::vector<std::string> conditions() const override;
  std::vector<std::string> exportCaptions() const override;
  std::vector<std::string> exportRow(int row) override;
  bool prepareImportRow(const std::vector<std::string>& cells, int count) override;
  bool putImported(WWWconnection& con, const std::vector<std::string>& cells) override;

 private:
  std::int32_t importCategory_ = 0;
};

// The order screens' uses, none showing the list unless said:
// "新增": a new customer through the form; its object id, 0 when none
// was stored.
std::int32_t addCustomer(ui::TComponent* owner, WWWconnection* connection);
// "顯示客戶": the order's customer in the form, saved only with the
// change right.
void openCustomer(ui::TComponent* owner, WWWconnection* connection, std::int32_t customer, bool canUpdate);
// The customer search: the customers matching the number and name typed;
// one is taken at once, several (or none) show the list to choose from.
// The chosen customer's object id; 0 when none.
std::int32_t pickCustomer(ui::TComponent* owner, WWWconnection* connection, const std::string& number,
                          const std::string& name);

// Offers the customer list to the settings menu.
void registerCustomerForms();
