#pragma once
// What the lists of purchasing documents (goods received notes, purchase
// orders) add to the dated list: the search boxes of a document of product
// lines (number, supplier, reference, remark, product name, barcode and
// number), valid or voided ("未注銷"), Enter in a box loading the page shown
// with the text once, and voiding the selected document with the logged-in
// employee. A face gives its table, its lines' array and its own filters.
#include <cstdint>
#include <string>
#include <vector>

#include "client/records/dated_list_form.h"

class TProductListForm;

class TDocumentListForm : public TDatedListForm {
  UI_CLASS(TDocumentListForm, TDatedListForm)
  // `numberCaption`: the document number's caption ("入貨編號", "採購編號").
  TDocumentListForm(ui::TComponent* owner, const char* numberCaption);

  ui::TLabel idLabel{this, "idLabel"}, supplierLabel{this, "supplierLabel"}, remarkLabel{this, "remarkLabel"},
      remark2Label{this, "remark2Label"}, nameLabel{this, "nameLabel"}, barcodeLabel{this, "barcodeLabel"},
      productIdLabel{this, "productIdLabel"};
  ui::TEdit id{this, "id"}, supplier{this, "supplier"}, remark{this, "remark"}, remark2{this, "remark2"},
      name{this, "name"}, barcode{this, "barcode"}, productId{this, "productId"};
  ui::TCheckBox cancel{this, "cancel"};

  // The product list the documents' lines come from (null: the session's).
  TProductListForm* productList = nullptr;

  // Voids the document of the selected row (one at a time): "是" in its
  // row, or the refusal said.
  void deleteActionExecute(ui::TObject* sender) override;
  // Enter in a search box: the page shown with the text, then the box
  // emptied.
  void searchBoxKeyPress(ui::TObject* sender, char& key);

 protected:
  // The array of the document's lines in the filter ("pItems", "items").
  std::string linesField;
  // Quantity columns: sorted by value, shown compact again afterwards
  // (the money column is the dated list's own).
  std::vector<int> quantityColumns;
  std::vector<std::string> conditions() const override;
  std::vector<std::string> faceConditions() const override;
  // The face's own conditions after the valid / voided one.
  virtual std::vector<std::string> moreConditions() const { return {}; }
  // The condition of the chosen branch.
  virtual std::string branchCondition(std::int32_t branchOid) const { return "branch=" + std::to_string(branchOid); }
  // The column saying "是" for a voided document, and how the void's
  // question and refusal name one ("入貨編號'PO3'").
  int voidColumn = 4;
  virtual std::string voidSubject(const std::string& number) const { return idLabel.Caption + "'" + number + "'"; }
  virtual std::string voidQuestion(int row) const { return "注消" + voidSubject(grid.cell(2, row)) + "?"; }
  virtual std::string voidRefusal(int row) const { return "無法注消" + voidSubject(grid.cell(2, row)); }
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool) override { return nullptr; }
  // The data row chosen (the selection's top row; -1: none).
  int selectedRow() const;
  // The product list the face's forms use.
  TProductListForm* products() const;
  // The exchange rate of the newest goods received note ("PORatio").
  std::string latestRatio();
  // A stored document's row on top (the others move down; no reload).
  void putOnTop(const std::vector<std::string>& cells);
  // Sends the pending request: its status, and the text that follows it
  // (the number of a stored document, or the refusal) in `text`.
  std::int32_t statusAndText(std::int32_t command, std::string& text);
  // The name the branch box gives a branch ("" when it offers none).
  std::string branchNameOf(std::int32_t oid) const;
  // A double click on a data row in list mode.
  virtual void openSelected() { updateActionExecute(this); }
};

// The same day a year back (a 29 February becomes the 28th) at 00:00:00.
ui::TDateTime yearBack(ui::TDateTime today);
