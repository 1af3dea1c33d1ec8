#pragma once
// The purchase order ("採購單"): supplier, order and delivery dates, rate,
// order reference ("採購號碼"), note and the lines, each with what helps the
// buyer decide: the stock over all branches, the quantity on order, this
// month's sales and the cheapest supplier of the last 90 days (one
// "ProductPurchase" a line at every recomputation). Lines come from scans
// (a product's minimum order is its first quantity), the picker, a new
// product, and the supplier's shortage lists ("缺貨匯入", "月缺匯入"). The
// form stores nothing: the purchase order list sends what it holds.
#include <cstdint>
#include <string>

#include "client/stock/supplier_lines_form.h"

struct Purchase;

class TPurchaseForm : public TSupplierLinesForm {
  UI_CLASS(TPurchaseForm, TSupplierLinesForm)
  // `list` null: the session's product list.
  explicit TPurchaseForm(ui::TComponent* owner, TProductListForm* list = nullptr);

  ui::TLabel deliveryDateLabel{this, "deliveryDateLabel"};
  ui::TDateTimePicker deliveryDate{this, "deliveryDate"};
  ui::TButton importButton{this, "importButton"};
  ui::TButton monthLackButton{this, "monthLackButton"};

  // The header into a Purchase (texts kept in the form's buffer); the
  // rate must be a number (EConvertError otherwise).
  void formToRecord(Purchase& r);
  void recordToForm(const Purchase& r);
  // The stored order's lines ("PurchaseItem").
  void loadLines(std::int32_t orderOid);
  // Sums the lines and fetches each line's figures: false (after saying
  // why) at the first line whose quantity is not above 0.
  bool sumLines();
  void showSupplier(std::int32_t oid) { setSupplier(oid); }

  void saveActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void gridDblClick(ui::TObject* sender);
  // A click on a caption sorts the lines by that column.
  void purchaseGridMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  void importButtonClick(ui::TObject* sender);
  void monthLackButtonClick(ui::TObject* sender);
  void FormShow(ui::TObject* sender);

  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return supplier.Text(); }

 protected:
  std::int64_t scannedQuantity(const ProductLookup& found) const override;
  std::string pickedQuantity(const PickedProduct& picked) const override;
  std::string scannedStock(const ProductLookup& found) const override;
  std::string pickedStock(const PickedProduct& picked) const override;
  bool recompute() override { return sumLines(); }
  std::string quantityFault(int row, std::int64_t quantity) const override;
  // The line's stock, on-order quantity, month sales and cheapest supplier
  // ("ProductPurchase").
  void lineSummed(int row) override;

 private:
  void importShortage(bool monthSales);
  // A shortage import took lines of the supplier: it stays chosen.
  bool supplierKept_ = false;
};
