#pragma once
// The touch goods-in screen ("入貨單"): a shop employee records a supplier's
// delivery with the finger. Left: the lines (product number, name,
// quantity, unit price, amount), the barcode box, the totals and the
// header (supplier chosen or added, delivery-note number, remark, the
// receiving branch, the responsible employee). Right: large category
// buttons (the categories marked for goods-in) and the products of the
// chosen one. Quantities and prices are typed on the number pad; the price
// pad can take a line's total instead (remembered per terminal), splitting
// the line so the total is met to the cent.
//
// The screen stores nothing: on OK its opener hands what it holds to the
// goods received list's insertPO, which stores the note. It is one face of
// the line form: scans, the picker, Enter and removal are the line form's.
#include <cstdint>
#include <string>

#include "client/stock/supplier_lines_form.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

struct PickedProduct;

class TPOTouchForm : public TSupplierLinesForm {
  UI_CLASS(TPOTouchForm, TSupplierLinesForm)
  // `list` null: the session's product list.
  explicit TPOTouchForm(ui::TComponent* owner, TProductListForm* list = nullptr);

  ui::TPanel leftPanel{this, "leftPanel"}, boardPanel{this, "boardPanel"};
  ui::TStringGrid category{this, "category"}, product{this, "product"};
  // "上類" / "下類", "上貨" / "下貨".
  ui::TButton XiButton4{this, "XiButton4"}, XiButton3{this, "XiButton3"}, XiButton2{this, "XiButton2"},
      XiButton1{this, "XiButton1"};
  ui::TButton XiButton5{this, "XiButton5"};  // "刪除貨品"
  ui::TButton pageUpButton{this, "pageUpButton"}, pageDownButton{this, "pageDownButton"};
  ui::TButton addSupplierButton{this, "addSupplierButton"};
  ui::TLabel branchLabel{this, "branchLabel"};
  ui::TComboBox branch{this, "branch"};
  // Measures how a button's text wraps (never shown).
  ui::TMemo Memo1{this, "Memo1"};
  ui::TAction barcodeAction{this, "barcodeAction", &ActionList1};
  ui::TAction idAction{this, "idAction", &ActionList1};
  // The totals: the amount ("貨額:") and the quantity ("總數:").
  ui::TLabel& saleAmount = totalAmount;

  // The responsible employee (set by the opener).
  std::int32_t employeeOid = 0;
  // The pole display's port (the terminal's display_port; 0: none).
  int displayPort = 0;

  // ---- operations ----
  // The categories marked for goods-in as buttons; the first one's
  // products shown.
  void loadCategories();
  void selectSupplier(std::int32_t oid) { setSupplier(oid); }
  // Reformats the lines and sums them; false (said) at a line of
  // quantity 0.
  bool recalcLines() { return recompute(); }
  // The save checks; true when the screen may close with OK.
  bool validateGoodsIn();

  // ---- handlers ----
  void FormShow(ui::TObject* sender);
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);
  void categoryClick(ui::TObject* sender);
  void productClick(ui::TObject* sender);
  void categoryDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void touchGridKeyDown(ui::TObject* sender, ui::Word& key, ui::TShiftState shift);
  void touchGridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void touchGridMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  void addSupplierButtonClick(ui::TObject* sender);
  void Label5Click(ui::TObject* sender);
  void Label9Click(ui::TObject* sender);
  void pageUpButtonClick(ui::TObject* sender);
  void pageDownButtonClick(ui::TObject* sender);
  void XiButton1Click(ui::TObject* sender);
  void XiButton2Click(ui::TObject* sender);
  void XiButton3Click(ui::TObject* sender);
  void XiButton4Click(ui::TObject* sender);
  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void barcodeActionExecute(ui::TObject* sender);
  // F9: the number column of the first free row.
  void idActionExecute(ui::TObject* sender);
  void touchInsertItemActionExecute(ui::TObject* sender);

  // The screen is no record of a list: what it holds goes to insertPO.
  void putRecord(WWWconnection&) override {}
  void getRecord(WWWconnection&) override {}
  std::string code() const override { return remark.Text(); }
  std::string name() const override { return supplier.Text(); }

  // The number pads on a line (as a touch on its quantity or price cell).
  void quantityPad(int row);
  void pricePad(int row);

 protected:
  bool recompute() override;
  std::string quantityFault(int row, std::int64_t quantity) const override;
  void codeNotFound(const std::string& code) override;
  std::int32_t lookupBranch() const override;
  std::int32_t pickerBranch() const override { return -lookupBranch(); }
  std::string pickedStock(const PickedProduct& picked) const override;

 private:
  // Lays the buttons out by the screen width.
  void sizeBoards();
  // A picker's product taken into `currentRow` (a scan the lookup missed).
  void takeOne(const PickedProduct& product);
  // The line just above the first free row at p percent of its price.
  void discountLast(const std::string& percent);
  void runBarcodeEntry();
  // A board a page down (+1) or up (-1).
  void pageBoard(ui::TStringGrid& board, int direction, bool byVisibleRows);
  bool mayChangePrice() const;
  // Set while the screen moves the grid's cursor itself.
  bool driving_ = false;
  // Set by a press on the line grid until the cell it selects is handled.
  bool touched_ = false;
};

// Offers the touch goods-in screen to the main window's goods-in button:
// the screen, then its lines stored through the goods received list (so
// it is defined beside that list, which reads the screen's lines).
void registerTouchGoodsIn();
