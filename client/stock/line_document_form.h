#pragma once
// The form of a stock document made of product lines (a purchase order, a
// goods received note, a transfer): one grid whose row 0 holds the
// captions and whose rows hold column 0 the product's object id and
// column 1 its number, with the face's columns after them. A row is a line
// while its column 0 is not empty; the first row without a product ends
// the lines when the document is saved, rows below it are dropped.
//
// What every such form does the same way lives here:
// - barcode entry: Enter in the barcode box looks the code up ("BP") and
//   adds 1 to the line of that product at that price, else fills the first
//   free row (a row is added when there is none);
// - the picker: Enter in the number column looks the typed number up in
//   the one product list (one hit is taken at once, otherwise the list
//   opens with "多項選擇" and every row chosen fills a line, downwards);
//   Ctrl+A does the same from the first free row;
// - Enter walks the cells: one column right, from the last entry column to
//   the number column of the next row (a row is added at the end);
// - removal of the current line ("刪除 (&D)"), the current line drawn
//   yellow, computed columns grey, the entry columns only selectable;
// - the exchange rate: it can change only until the first line was
//   entered by barcode or picker;
// - printing the form as it looks, with or without its costs;
// - barcode labels of its lines: "全部" (products whose printBarcode is
//   set) or "選擇" (the lines ticked in a chooser), one label per unit.
// A face adds its header, its quantities, its recomputation and its checks.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "client/forms/record_form_base.h"
#include "client/orders/core/money.h"
#include "ui/actions.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class TProductListForm;
struct PickedProduct;
struct ProductLookup;

class TLineDocumentForm : public TRecordFormBase {
  UI_CLASS(TLineDocumentForm, TRecordFormBase)
  // `list` null: the session's product list.
  TLineDocumentForm(ui::TComponent* owner, TProductListForm* list);
  ~TLineDocumentForm() override;

  ui::TPanel headerPanel{this, "headerPanel"};
  ui::TStringGrid grid{this, "grid"};
  ui::TPopupMenu PopupMenu1{this, "PopupMenu1"};
  ui::TMenuItem removeLine{this, "removeLine", &PopupMenu1.Items};
  ui::TLabel barcodeLabel{this, "barcodeLabel"};
  ui::TEdit barcode{this, "barcode"};
  ui::TLabel stockLeft{this, "stockLeft"};
  ui::TLabel quantityLabel{this, "quantityLabel"}, amountLabel{this, "amountLabel"}, costLabel{this, "costLabel"};
  ui::TLabel totalQuantity{this, "totalQuantity"}, totalAmount{this, "totalAmount"}, totalCost{this, "totalCost"};
  ui::TLabel ratioLabel{this, "ratioLabel"};
  ui::TEdit ratio{this, "ratio"};
  ui::TButton printButton{this, "printButton"};
  ui::TButton addItemButton{this, "addItemButton"};
  ui::TButton barcodeButton{this, "barcodeButton"};
  ui::TButton productButton{this, "productButton"};
  ui::TButton insertProductButton{this, "insertProductButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TAction insertItemAction{this, "insertItemAction", &ActionList1};

  // The highlighted row (1 when the form opens).
  int currentRow = 1;
  // The shop's decimals of amounts (-1: two).
  int decimals = -1;
  // The branch whose stock and prices the lookups and labels name.
  std::int32_t noteBranch = 0;

  // Lines can be entered and removed: the save button shows.
  bool editMode() const { return saveButton.Visible; }
  // Rows from 1 up to the first without a product.
  int lineCount() const;
  // Drops the first row without a product and every row after it.
  void cutAtFirstEmptyRow();
  // The first row without a product; a blank row is added when every row
  // holds one.
  int firstFreeRow();
  // A blank row added at the end.
  int appendRow();
  // The exchange rate the box holds (invalid when it is no number).
  orders::Money rate() const;
  // An amount, a price or a unit cost as the grid shows it.
  std::string moneyText(orders::Money value) const;
  // The grid's rows from 1 as `Line` records after their int32 count (a
  // goods received, held or purchase order line): remark column 3,
  // product column 0, price column 5, quantity column 4 truncated toward
  // zero (a cell that is no number sends 0).
  template <class Line>
  void putLines(WWWconnection& con) const;
  // A quantity as the grid shows it (compact).
  static std::string quantityText(std::int64_t quantity);
  // A line's quantity as a whole number (0 when the cell holds none).
  std::int64_t lineQuantity(int row) const;
  // A cell read as an amount (invalid when it is none).
  orders::Money cellMoney(int col, int row) const;
  // The price of a line: false, after the conversion error was shown,
  // when its cell holds no number.
  bool priceOf(int row, orders::Money& price);
  // A rate as a number is written plainly: no separators, no trailing
  // zeros ("1", "7.8").
  static std::string plainNumber(double value);
  // Looks a code up as a scan does ("BP": barcode, else product number, in
  // the lookup branch): false when no product has it (or the link broke).
  bool lookUpCode(const std::string& code, ProductLookup& found);
  // A code entered with its own quantity and price (a sheet's row): the
  // line of that product at that price grows by the quantity, else the
  // first free row becomes the line. The line's row; -1 (nothing entered)
  // when no product has the code. The sums are left to the caller.
  int enterCode(const std::string& code, std::int64_t quantity, orders::Money price);

  // ---- handlers ----
  void barcodeKeyPress(ui::TObject* sender, char& key);
  void gridKeyDown(ui::TObject* sender, ui::Word& key, ui::TShiftState shift);
  void gridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void gridMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void removeLineClick(ui::TObject* sender);
  // Ctrl+A: the number column of the first free row, then as Enter there;
  // afterwards the editor closes and the barcode box takes the focus.
  void insertItemActionExecute(ui::TObject* sender);
  // "貨品管理": the product list with its actions, as the ordinary list.
  void productButtonClick(ui::TObject* sender);
  // "加入貨品": a new product through the product list's insert, then
  // entered as if its barcode had been scanned. Refused without the right.
  void insertProductButtonClick(ui::TObject* sender);
  void barcodeButtonClick(ui::TObject* sender);

  // The product list lines are taken from.
  TProductListForm* productList() const;

  // After the document was stored: the figures it shows of its products
  // are read again, so that the document shown for printing tells what
  // the server holds now (the stock and on-order line of the last product
  // entered).
  virtual void refreshFigures();

 protected:
  // ---- the face ----
  // The grid's columns from 0; the number, name, remark, quantity, price,
  // amount and unit cost columns (-1: none).
  int colName = 2, colRemark = 3, colQuantity = 4, colPrice = 5, colAmount = 6, colCost = 7;
  // Enter in this column goes to the number column of the next row.
  int lastEntryColumn = 5;
  // Columns drawn grey and columns that take the cursor.
  std::vector<int> greyColumns{2, 6, 7};
  std::vector<int> entryColumns{1, 3, 4, 5};
  // Columns up to this one are drawn left-aligned.
  int lastLeftColumn = 3;
  // Unit costs and amounts with four decimals.
  bool fourDecimals = false;
  // The quantity a new line starts with, from a scan and from the picker.
  virtual std::int64_t scannedQuantity(const ProductLookup&) const { return 1; }
  virtual std::string pickedQuantity(const PickedProduct&) const { return "1"; }
  // What `stockLeft` says after a scan and after a picker line.
  virtual std::string scannedStock(const ProductLookup& found) const;
  virtual std::string pickedStock(const PickedProduct& picked) const;
  // The face's recomputation after every Enter, scan and removal: false
  // (after saying why) when a line does not pass.
  virtual bool recompute() = 0;
  // A trimmed, non-empty code scanned into the barcode box: the purchasing
  // faces look it up with "BP" and merge by product and price.
  virtual void enterBarcode(const std::string& code);
  // A scanned code no product has: "找不到條碼." while the form shows.
  virtual void codeNotFound(const std::string& code);
  // A line's total set exactly: the price follows when the total in cents
  // divides by the quantity; otherwise the line keeps quantity - 1 at the
  // price rounded down to the cent and a copy of one unit inserted below
  // it takes the rest (10 over 3: 2 at 3.33 and 1 at 3.34).
  void splitLineTotal(int row, orders::Money total, std::int64_t quantity);
  // Asked before a line is entered by a scan or in the grid: false (after
  // saying why) stops the entry.
  virtual bool lineEntryAllowed() { return true; }
  // The picker's rows from `row` down (every marked row, or one).
  virtual void takePicked(int row);
  // The picker offers "多項選擇" (several rows at once).
  bool multiPick = true;
  // The branch whose prices and stock the picker lists for the grid's
  // number column (by default the one it lists).
  virtual std::int32_t pickerBranch() const;
  // Cells drawn left-aligned (the others right-aligned).
  virtual bool leftAligned(int col) const { return col <= lastLeftColumn; }
  // A line was entered by a scan or the picker (the rate is frozen here).
  virtual void lineEntered() { ratio.Enabled = false; }
  // A line's quantity that cannot be saved: the message (empty: it can).
  virtual std::string quantityFault(int row, std::int64_t quantity) const = 0;
  // After a line was summed (its amount and unit cost written).
  virtual void lineSummed(int row) { (void)row; }
  // Every line's amount and unit cost from its quantity and price, and the
  // sums: false, after saying why, at the first line that does not pass.
  bool sumRows(std::int64_t& quantity, orders::Money& amount);
  // The lines of a reply (six texts a line: object id, number, name,
  // remark, quantity, price; up to an empty text) with their amounts and
  // unit costs at the rate shown.
  void readLineRows(WWWconnection& con);
  // The edit or read-only look (the entry controls and `editOnly` shown
  // only in edit mode), the cursor on row 1, column 1.
  void showMode(std::initializer_list<ui::TControl*> editOnly);
  // The barcode a new product left in the product list, entered as if it
  // had been scanned; false when it left none.
  bool scanNewProduct();
  // The product's description1 into the remark column of a new line.
  void fetchRemark(int row);
  // The branch the product lookups name.
  virtual std::int32_t lookupBranch() const { return noteBranch; }
  // Prints the form as it looks: `caption` under the shop's name, the
  // grid's columns up to 3 left-aligned. Without costs the name column
  // takes the widths of `costColumns`, which print at width 0, and
  // `costControls` are hidden; everything is put back afterwards.
  void printForm(bool withCosts, const std::vector<int>& costColumns,
                 const std::vector<ui::TControl*>& costControls, bool landscape);
  // The line of that product at that price (-1: none).
  int findLine(std::int32_t product, orders::Money price) const;
  // Fills the columns shared by every face of a new line.
  void fillLine(int row, std::int32_t oid, const std::string& id, const std::string& name,
                const std::string& quantity, orders::Money price);
  // Enter in a cell: the walk, the picker in the number column.
  void enterCell();
  // The cell the mouse was pressed on last (-1: none); a double click on a
  // cell that takes no cursor is told by it.
  int pressedCol = -1, pressedRow = -1;
  // A row scrolled into view.
  void showRow(int row);

 private:
  void moveTo(int col, int row);
  TProductListForm* list_;
  bool keptStockOnly_ = false;
  // The texts of the last lookup (the reply buffer is reused).
  std::string lookedUpId_, lookedUpName_;
};
