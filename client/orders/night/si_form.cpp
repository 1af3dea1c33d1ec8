/*
 * Runs a modal dialog that gathers one sale line, and works out a discounted unit price for it. On
 * show the picker opens; the chosen product's price and stock go into the boxes, then loadProduct
 * asks the server for the record and photo and, in a second exchange on the same connection, for
 * past sales. Enter leads from quantity to price to the OK button, while the discount box and a
 * past sale's row write into the price box. Because loading happens during show, link and
 * customerOid have to be set before it.
 */
#include "client/orders/night/si_form.h"

#include <functional>

#include "client/catalogue/product_list_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/money.h"
#include "client/orders/core/whole_number.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// Both ways a text can fail, a thrown parse error and a Money that is not valid, come out as
// false, so callers need no try. After false, value may already be overwritten.
bool amountOf(const std::string& text, orders::Money& value) {
  try {
    value = orders::Money::parse(text);
    return value.valid();
  } catch (const orders::MoneyTextError&) {
    return false;
  }
}

}  // namespace

bool discountedPrice(const std::string& priceText, const std::string& percentText, std::string& result) {
  orders::Money p, r;
  if (!amountOf(priceText, p) || !amountOf(percentText, r)) return false;
  // Price times (100 - percent) over 100: 137.50 less 10 is 137.50 * 90 / 100 = 123.75.
  const orders::Money c = orders::Money::mulDiv(p, orders::Money::whole(100) - r, orders::Money::whole(100), 4);
  if (!c.valid()) return false;
  // Cents, the fraction of a cent cut off.
  std::int64_t cents = c.units() / (orders::Money::scale / 100);
  // The limit is tested on the cut-off cents, so 100.009 counts as 10000 and still takes this
  // branch; what gets formatted is c itself, not the cut value.
  if (cents <= 10000) {
    result = orders::formatNumber(c, -1);
    return true;
  }
  // Goes to the nearest ten cents by the last digit: 12375 gains 5 and becomes 12380, 12374 loses
  // 4 and becomes 12370. Cents are above 10000 here, so the remainder cannot be negative.
  const std::int64_t last = cents % 10;
  cents += last >= 5 ? 10 - last : -last;
  result = orders::formatNumber(orders::Money::fromUnits(cents * (orders::Money::scale / 100)), 2);
  // Written plainly: no trailing zeros, no lone point.
  if (result.find('.') != std::string::npos) {
    while (result.back() == '0') result.pop_back();
    // The loop stops at the point, so 200.00 becomes "200." and then "200", keeping the zeros of
    // the whole part.
    if (result.back() == '.') result.pop_back();
  }
  return true;
}

TSIForm::TSIForm(TComponent* owner) : TForm(owner) {
  Name = "SIForm";
  Caption = "銷售貨品";
  setClientSize(640, 420);
  Position = TPosition::poScreenCenter;
  KeyPreview = true;
  if (Screen().Width == 800 && Screen().Height == 600) WindowState = TWindowState::wsMaximized;
  struct Field {
    TLabel& label;
    const char* caption;
    TEdit& box;
  };
  // Rows stand 28 apart from 8 down. The picker button's 8 + 3 * 28 = 92 puts it beside the fourth
  // row, the barcode, so reordering this list means moving the button too.
  int top = 8;
  for (const Field& f : {Field{quantityLabel, "數量:", quantity}, Field{priceLabel, "單價:", price},
                         Field{discountRateLabel, "折扣%:", discountRate}, Field{barcodeLabel, "貨品條碼:", barcode},
                         Field{idLabel, "編號:", id}, Field{nameLabel, "名稱:", name},
                         Field{customerLabel, "客戶名稱:", customer}, Field{stockLabel, "庫存量:", stock},
                         Field{oPriceLabel, "原價:", oPrice}}) {
    kit::label(f.label, *this, f.caption, 8, top + 4);
    kit::place(f.box, *this, 90, top, 160, 24);
    top += 28;
  }
  for (TEdit* e : {&barcode, &id, &name, &customer, &stock, &oPrice}) e->ReadOnly = true;
  discountRate.setText("0");
  stock.setText("0");
  oPrice.setText("0");
  kit::place(selectProductButton, *this, 260, 8 + 3 * 28, 90, 24).Caption = "選擇貨品";
  kit::place(Panel1, *this, 380, 8, 250, 190);
  kit::dock(image, Panel1, TAlign::alClient);
  kit::label(gridLabel, *this, "以往售價:", 260, 210);
  kit::place(grid, *this, 260, 230, 370, 140);
  kit::setColumns(grid, {{"客戶", 200}, {"銷售日期", 70}, {"數量", 40}, {"單價", 60}});
  grid.setRowCount(1);
  grid.Options |= goRowSelect;
  kit::bindAction(YesAction, "確定 F4", "F4", std::bind_front(&TSIForm::YesActionExecute, this));
  kit::bindAction(NoAction, "取消 Esc", "Esc", std::bind_front(&TSIForm::NoActionExecute, this));
  kit::Row(*this, 8, 380, 32, 8).add(BitBtn2, 110).add(BitBtn3, 110);
  BitBtn2.setAction(&YesAction);
  BitBtn3.setAction(&NoAction);
  selectProductButton.OnClick = std::bind_front(&TSIForm::selectProductButtonClick, this);
  quantity.OnKeyPress = std::bind_front(&TSIForm::quantityKeyPress, this);
  price.OnKeyPress = std::bind_front(&TSIForm::priceKeyPress, this);
  discountRate.OnKeyPress = std::bind_front(&TSIForm::discountRateKeyPress, this);
  grid.OnSelectCell = std::bind_front(&TSIForm::gridSelectCell, this);
  OnShow = std::bind_front(&TSIForm::FormShow, this);
}

void TSIForm::FormShow(TObject*) {
  if (selectProductButton.Visible) selectProductButtonClick(nullptr);
  // Bit 128 decides whether price and discount can be typed. TSOSForm::gridKeyDown tests the same
  // bit before it sends the caret to a line's price, so the two have to agree.
  const bool priceRight = (currentEmployee->updatePermission & 128) != 0;
  price.ReadOnly = discountRate.ReadOnly = !priceRight;
}

void TSIForm::selectProductButtonClick(TObject*) {
  if (productListForm == nullptr || !productListForm->pick()) return;
  const std::vector<PickedProduct> chosen = productListForm->picked();
  // Of several picked products the first is used; an empty pick or an oid of 0 or less leaves the
  // dialog as it was.
  if (chosen.empty() || chosen.front().oid <= 0) return;
  const PickedProduct& row = chosen.front();
  quantity.setText("1");
  price.setText(row.price);
  oPrice.setText(row.price);
  stock.setText(orders::formatMoney(orders::Money::whole(parseIntText(row.stock)), true, 2));
  loadProduct(row.oid);
  // Selected so that the first digit typed replaces the 1.
  quantity.SelectAll();
  if (Visible && quantity.CanFocus()) quantity.SetFocus();
}

void TSIForm::loadProduct(std::int32_t product) {
  if (link == nullptr) return;
  WWWconnection& con = *link;
  putString(con, "Product");
  putValue<std::int32_t>(con, product);
  if (!orders::exchange(con, SELECT)) return;
  Product record;
  std::string picture;
  try {
    // The reply has to be read in its exact order: status, record, strings up to an empty one,
    // counted branches, picture length, picture. The parts the dialog does not show are still
    // read, as the picture comes after them.
    if (getValue<std::int32_t>(con) != STATUS_DONE) return;
    readRecord(record, con);
    while (*getString(con) != '\0') {
    }  // the kitchen printers
    const std::int32_t branches = getValue<std::int32_t>(con);
    for (std::int32_t i = 0; i < branches; ++i) {
      getString(con);
      BranchInfo row;
      readRecord(row, con);
    }
    const std::int32_t length = getValue<std::int32_t>(con);
    // A length beyond the bytes left is neither allocated nor read; the product then loads without
    // a photo.
    if (length > 0 && static_cast<std::size_t>(length) <= bytesLeft(con)) {
      picture.resize(static_cast<std::size_t>(length));
      getBytes(con, picture.data(), picture.size());
    }
  } catch (const LinkError&) {
    return;  // a reply cut short changes nothing
  }
  if (picture.empty() || !image.Picture.loadFromBytes(picture)) image.Picture.Clear();
  // Set after the whole reply was read, since YesActionExecute takes any value but 0 as a chosen
  // product.
  productOid = product;
  auto text = [](const char* t) { return std::string(t != nullptr ? t : ""); };
  id.setText(text(record.id));
  barcode.setText(text(record.barcode));
  name.setText(text(record.name));

  // Drops the previous product's sales before asking, so a failed exchange leaves an empty list
  // and not another product's prices.
  grid.setRowCount(1);
  putString(con, "ProductSale");
  putValue<std::int32_t>(con, product);
  putValue<std::int32_t>(con, customerOid);
  if (!orders::exchange(con, LISTRECORD)) return;
  try {
    // Four strings make a row, and an empty first one ends the list.
    for (std::string first = getString(con); !first.empty(); first = getString(con)) {
      const int r = grid.RowCount();
      grid.setRowCount(r + 1);
      grid.Cells[0][r] = first;
      for (int c = 1; c < 4; ++c) grid.Cells[c][r] = getString(con);
    }
  } catch (const LinkError&) {
    // The rows that came.
  }
  if (grid.RowCount() > 1) grid.setFixedRows(1);
}

void TSIForm::quantityKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  if (price.CanFocus()) price.SetFocus();
}

void TSIForm::priceKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  if (BitBtn2.CanFocus()) BitBtn2.SetFocus();
}

// The percentage comes off whatever the price box holds now, not off oPrice: with 10, a price of
// 100 becomes 90, and a second Enter in this box makes it 81.
void TSIForm::discountRateKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  std::string result;
  if (!discountedPrice(price.Text(), discountRate.Text(), result)) {
    showMessageBox("單價錯誤", this);
    return;
  }
  price.setText(result);
  price.SelectAll();
  if (price.CanFocus()) price.SetFocus();
}

void TSIForm::gridSelectCell(TObject*, int, int row, bool&) {
  // Row 0 is the heading; column 3 is the unit price in the order the constructor gives the
  // columns.
  if (row >= 1 && row < grid.RowCount()) price.setText(grid.cell(3, row));
}

// The first check that fails shows its message and leaves ModalResult alone, so the dialog stays
// open. The parsed amount is dropped, as the opener parses the price text again. A quantity of 0
// passes.
void TSIForm::YesActionExecute(TObject*) {
  orders::Money p;
  const std::optional<std::int32_t> q = orders::wholeNumberOf(quantity.Text());
  if (productOid == 0) {
    showMessageBox("未選擇貨品", this);
  } else if (!amountOf(price.Text(), p)) {
    showMessageBox("單價錯誤", this);
  } else if (!q) {
    showMessageBox("數量錯誤", this);
    if (quantity.CanFocus()) quantity.SetFocus();
  } else if (*q < 0) {
    showMessageBox("數量必須是正數.", this);
    if (quantity.CanFocus()) quantity.SetFocus();
  } else {
    ModalResult = mrOk;
  }
}

void TSIForm::NoActionExecute(TObject*) { ModalResult = mrCancel; }
