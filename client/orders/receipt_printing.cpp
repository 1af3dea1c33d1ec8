/*
 * Turns an order into paper in one of four ways: an A4 page, roll paper, a designed form or a
 * report template. printReceipt makes the choice, and the chosen print fills a fresh form from the
 * order and the screen's values and sends it to the printer once per copy. The first three take
 * their totals, payments and change from printedAmounts, so one rule decides both the text and
 * whether the line appears; the template uses it only on a face that prints what it shows. The
 * terminal's settings are read again for each print, and printReceipt has to find them first,
 * because the designed and template prints use them without another test.
 */
#include "client/orders/receipt_printing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "client/dialogs/receipt_fr_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/setup/pos_receipt_form.h"
#include "client/setup/receipt2_form.h"
#include "client/setup/receipt_form.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/client/local_tables.h"
#include "schema/menu_option.h"
#include "schema/system_option.h"
#include "schema/terminal_setup.h"
#include "link/records/setup_orders.h"

using namespace ui;
using layout_drawing::textAt;
using layout_drawing::textEndingAt;
using orders::Money;

namespace {

// The print kind is also the `type` that rollCopies looks up in the terminal's POSReceiptSetup
// rows, so the numbers have to match the stored ones.
constexpr int kindSales = 0;
enum ReceiptType { typeA4 = 0, typePOS = 1, typeDesigned = 2, typeTemplate = 3 };

// What one print reads of the terminal's settings.
struct TerminalPrint {
  int copies = 1;  // designed form and template
  int cashPrinter = 0;
  int pageHeight = 80;
  bool fixedFooter = false, useNewSetting = false, invoiceComplete = false;
  bool printPreOrder = false, printPickOrder = false;
};

// Empty when the local database is closed or holds no settings row; printReceipt then prints
// nothing at all.
std::optional<TerminalPrint> terminalPrint() {
  if (!localDatabase().isOpen()) return std::nullopt;
  dbCursor<ReceiptSetting> cursor;
  if (cursor.selectAll() == 0) return std::nullopt;
  const ReceiptSetting& r = *cursor.current();
  TerminalPrint t;
  // printOne wins over the stored count: with printOne set and a printCount of 3, one copy is
  // printed.
  t.copies = r.printOne ? 1 : r.printCount;
  t.cashPrinter = r.cashPrinter;
  t.pageHeight = r.pageHeight;
  t.fixedFooter = r.fixedFooter;
  t.useNewSetting = r.useNewSetting;
  t.invoiceComplete = r.invoiceComplete;
  t.printPreOrder = r.printPreOrder;
  t.printPickOrder = r.printPickOrder;
  return t;
}

// An index outside the list, such as the -1 that printA4 passes without settings, gives an empty
// name instead of reading past the end.
std::string printerAt(int index) {
  const std::vector<std::string> names = printerNames();
  return index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(index)] : "";
}

// The lines as the screen's grid shows them (the face's money form).
layout_drawing::LineRows lineRows(const orders::OrderCore& core) {
  // Lines with product 0 are left out, so a row's place here can differ from its line's place in
  // the order.
  layout_drawing::LineRows rows;
  for (const orders::OrderLine& l : core.order.lines)
    if (l.product != 0) rows.push_back(orders::lineCells(l, core.settings().decimals, core.settings().face.lineForm));
  return rows;
}

std::string moneyText(const orders::OrderCore& core, Money m) {
  return orders::formatMoney(m, false, core.settings().decimals);
}

// An amount as a receipt prints it and whether its line prints: on a face
// that prints what it shows, the box's text (a line unless it is exactly
// "0"); otherwise the core's amount in the decimals form (a line unless it
// is zero).
struct Printed {
  std::string text;
  bool shows = false;
};
// An empty box text falls back to the core's amount. Where the box text is used it is compared as
// text: "0.00" still prints its line, while "0" does not.
Printed printedAmount(const orders::OrderCore& core, Money m, const std::string& shown) {
  if (core.settings().face.receiptShownAmounts && !shown.empty()) return {shown, shown != "0"};
  return {moneyText(core, m), !m.isZero()};
}
struct PrintedAmounts {
  Printed total, change, unpaid;
  std::array<Printed, 3> received;
};
// received[k] has to stay in step with screen.paymentNames[k], since the prints pair the two by
// index.
PrintedAmounts printedAmounts(const orders::OrderCore& core, const orders::ReceiptScreen& screen) {
  const orders::Order& o = core.order;
  const orders::ReceiptScreen::ShownAmounts& s = screen.shown;
  return {printedAmount(core, o.totalAmount, s.total),
          printedAmount(core, o.change, s.change),
          printedAmount(core, o.ar, s.unpaid),
          {printedAmount(core, o.receive, s.received[0]), printedAmount(core, o.receive2, s.received[1]),
           printedAmount(core, o.receive3, s.received[2])}};
}

// The roll layout of a print kind in the terminal's table.
std::optional<std::int8_t> rollCopies(int kind, TPOSReceiptForm* loadInto) {
  // No row gives an empty result, which differs from a row whose count is 0. The layout is loaded
  // only when a form is passed, so printRoll can ask for the count alone.
  if (!localDatabase().isOpen()) return std::nullopt;
  dbCursor<POSReceiptSetup> rows;
  dbQuery ofKind;
  const std::int8_t type = static_cast<std::int8_t>(kind);
  // The query keeps a reference to `type` and reads it when select runs, so it has to be a
  // variable that is still alive then.
  ofKind = "type=", type;
  if (rows.select(ofKind) == 0) return std::nullopt;
  if (loadInto != nullptr) loadInto->loadLayout(*rows.current());
  return rows.current()->printCount;
}

}  // namespace

// One object for the whole run, so the address given to registerOrderPrinting stays valid.
TillPrinting& tillPrinting() {
  static TillPrinting printing;
  return printing;
}

void TillPrinting::printReceipt(orders::OrderCore& core, const orders::ReceiptScreen& screen) {
  if (screen.noReceiptPrint || !terminalPrint()) return;
  // A held order's two prints go to roll paper whatever receipt type is set: print kind 1 with the
  // A4 type still ends here.
  if (screen.printKind == 1 || screen.printKind == 2) return printRoll(core, screen);
  switch (screen.receiptType) {
    case typeA4: return printA4(core, screen);
    case typePOS: return printRoll(core, screen);
    case typeDesigned: return printDesigned(core, screen);
    case typeTemplate: return printTemplate(core, screen);
    default: return;
  }
}

// ---- A4 page ------------------------------------------------------------------------------

void TillPrinting::printA4(orders::OrderCore& core, const orders::ReceiptScreen& screen) {
  const orders::Order& o = core.order;
  const std::optional<TerminalPrint> t = terminalPrint();
  auto form = std::make_unique<TReceiptForm>(nullptr);
  // The branch's layout; any refusal keeps the form's starting layout.
  WWWconnection& con = core.link();
  // Two requests in a row: the branch record gives the object id of its receipt setup, and the
  // second request fetches that setup. A broken link is swallowed here so that the receipt is
  // still printed.
  try {
    putString(con, "Branch");
    putValue<std::int32_t>(con, screen.branch);
    if (orders::exchange(con, SELECT) && getValue<std::int32_t>(con) == STATUS_DONE) {
      Branch b;
      readRecord(b, con);
      const auto setup = static_cast<std::int32_t>(b.soSetup.getOid());
      putString(con, "ReceiptSetup");
      putValue<std::int32_t>(con, setup);
      if (orders::exchange(con, SELECT) && getValue<std::int32_t>(con) == STATUS_DONE) form->loadLayout(con);
    }
  } catch (const LinkError&) {
  }
  form->remark = "備註: " + o.remark;
  // An order without a number prints the fixed T123456 and the current time; a numbered one prints
  // its own number and its saved stamp.
  const bool numbered = !o.id.empty();
  const std::string number = numbered ? o.id : "T123456";
  const std::string date =
      orders::receiptDateText(numbered ? o.savedStamp.stamp : dbDateTime::current().stamp);
  form->buildInvoice(lineRows(core), o.customerName, date, number);

  // The totals block on the last page.
  const ReceiptSetup& layout = form->layout();
  TCanvas& c = form->page.Canvas();
  TFont bold = form->tableFont();
  bold.Style |= fsBold;
  c.Font = bold;
  c.Brush.Style = TBrushStyle::bsClear;
  // The table's bottom is held in hundredths of a millimetre while textAt works in whole ones:
  // 12345 becomes 123.
  const int top = form->tableBottomUnits / 100;
  const int x = form->tableRightMm;
  int y = top;
  // Moves down 5 mm before it draws, so the first line stands at top + 5 and, with both 支付 and 儲值
  // printed, the total at top + 15. Without layout.background only the amount is drawn.
  auto totalLine = [&](const char* caption, const std::string& amount) {
    y += 5;
    if (layout.background) textAt(c, x - 30, y, caption);
    textEndingAt(c, x, y, amount);
  };
  if (!o.pay.isZero()) totalLine("支付:", moneyText(core, o.pay));
  if (!o.couponBuy.isZero()) totalLine("儲值:", moneyText(core, o.couponBuy));
  const PrintedAmounts shown = printedAmounts(core, screen);
  totalLine("總額:", shown.total.text);
  TFont regular = form->tableFont();
  regular.Style &= ~fsBold;
  c.Font = regular;
  // Stands in for a caption when layout.background is off, so that the value still starts
  // indented.
  const std::string blanks(15, ' ');
  // Back to the top: this column runs beside the totals, not under them.
  y = top + 5;
  textAt(c, x - 80, y, "總數量: " + std::to_string(o.totalQuantity));
  y += 5;
  if (layout.printEmployee) textAt(c, x - 80, y, (layout.background ? "負責員工: " : blanks) + o.employeeName);
  // With nothing in the second and third payments, only the first method's name is printed, and
  // only if the layout wants it. A sale split 60 and 40 lists both names with their amounts; the
  // first is listed even when it is zero.
  if (!shown.received[1].shows && !shown.received[2].shows) {
    if (layout.printMethod) {
      y += 5;
      textAt(c, x - 80, y, (layout.background ? "付款方式: " : blanks) + screen.paymentNames[0]);
    }
  } else {
    for (std::size_t k = 0; k < 3; ++k) {
      if (k > 0 && !shown.received[k].shows) continue;
      y += 5;
      textAt(c, x - 30, y, screen.paymentNames[k] + " :");
      textEndingAt(c, x, y, shown.received[k].text);
    }
  }
  const int copies = orders::receiptCopies(screen.singleCopy, layout.printCount);
  const std::string printer = printerAt(t ? t->cashPrinter : -1);
  for (int i = 0; i < copies; ++i) form->printInvoice(printer);
}

// ---- roll paper ---------------------------------------------------------------------------

void TillPrinting::printRoll(orders::OrderCore& core, const orders::ReceiptScreen& screen) {
  const int kind = screen.printKind;
  std::unique_ptr<TPOSReceiptForm> form = buildRoll(core, screen);
  TPOSReceiptForm& f = *form;
  const std::optional<TerminalPrint> t = terminalPrint();
  const std::optional<std::int8_t> count = rollCopies(kind, nullptr);
  // A kind without a row in the terminal's table prints nothing, even for a sale.
  if (!count) return;
  int copies = 0;
  if (kind == kindSales) {
    // The count is a signed byte: a negative one prints no copy, yet a sale
    // not paid by the first payment method still gets its copy more.
    copies = std::max<int>(0, *count);
    // A stored count of 2 gives 3 copies here, and a count of -1 gives 1.
    if (clientSettings().nonCashExtraCopy && !screen.firstPaymentIsFirst) ++copies;
  } else if (*count > 0 && t && (kind == 1 ? t->printPreOrder : t->printPickOrder)) {
    // Kind 1 gets here only with printPreOrder set and kind 2 only with printPickOrder; a count of
    // zero or less leaves copies at 0.
    copies = *count;
  }
  for (int i = 0; i < copies; ++i) f.printReceipt();
}

std::unique_ptr<TPOSReceiptForm> TillPrinting::buildRoll(orders::OrderCore& core,
                                                         const orders::ReceiptScreen& screen) {
  const orders::Order& o = core.order;
  const int kind = screen.printKind;
  auto form = std::make_unique<TPOSReceiptForm>(nullptr);
  form->type = static_cast<std::int8_t>(kind);
  // Called to load the kind's layout; the count is not used. It has to come before buildReceipt,
  // which lays the table out on the form. With no row the form keeps its starting layout.
  if (kind != kindSales) rollCopies(kind, form.get());
  form->buildReceipt(lineRows(core), orders::receiptDateText(o.transDate.stamp), o.id, false);

  TPOSReceiptForm& f = *form;
  TCanvas& c = f.page.Canvas();
  c.Brush.Style = TBrushStyle::bsClear;
  TFont bold = f.tableFont;
  bold.Style |= fsBold;
  c.Font = bold;
  const int t0 = f.tableBottomUnits / 100;
  const double left = f.tableLeft;
  const double right = f.tableRight();
  int y = t0 + 5;
  if (!f.image2.Empty()) {
    // The picture's place is in millimetres, counted from 5 mm under the table, but StretchDraw
    // wants page pixels. It is drawn at half its size: 200 by 100 pixels cover 100 by 50.
    const int px = mmToPagePixels(f.image2Left), py = mmToPagePixels(t0 + 5 + f.image2Top);
    c.StretchDraw({px, py, px + f.image2.Width() / 2, py + f.image2.Height() / 2}, f.image2);
  }
  const PrintedAmounts shown = printedAmounts(core, screen);
  if (!f.isEnglish) {
    // The right column: the total and what was paid, 10 mm inside the
    // table's edge; the caption where the widest total would begin.
    auto rightAligned = [&](int at, const std::string& text) { textEndingAt(c, right - 10, at, text); };
    // The 11 is the 10 mm margin that the amounts keep plus 1 mm of air. If the sample text is
    // 28.4 mm wide, the caption starts 39 mm left of the table's edge.
    textAt(c, right - std::trunc(layout_drawing::widthMm(c, "總額: 1000.00") + 11), y, "總額:");
    rightAligned(y, shown.total.text);
    // Only lines that print move this down, so no gaps appear: two payments and change take it
    // from t0 + 5 to t0 + 20.
    int rightBottom = y;
    for (std::size_t k = 0; k < 3; ++k) {
      if (!shown.received[k].shows) continue;
      rightBottom += 5;
      rightAligned(rightBottom, screen.paymentNames[k] + ": " + shown.received[k].text);
    }
    if (shown.change.shows) {
      rightBottom += 5;
      rightAligned(rightBottom, "找贖: " + shown.change.text);
    }
    if (shown.unpaid.shows) {
      rightBottom += 5;
      rightAligned(rightBottom, "未付: " + shown.unpaid.text);
    }
    // The left column.
    TFont regular = f.tableFont;
    regular.Style &= ~fsBold;
    c.Font = regular;
    // The left column starts level with the total and keeps its own position, so the two grow
    // independently.
    int leftBottom = t0 + 5;
    textAt(c, left, leftBottom, "總數量: " + std::to_string(o.totalQuantity));
    leftBottom += 5;
    textAt(c, left, leftBottom, "員工: " + o.employeeName);
    if (!o.customerName.empty()) {
      leftBottom += 5;
      textAt(c, left, leftBottom, "客戶: " + o.customerName);
    }
    if (!o.remark.empty() && f.printRemark) {
      leftBottom += 5;
      textAt(c, left, leftBottom, "備註:");
      leftBottom += 5;
      textAt(c, left, leftBottom, o.remark);
    }
    // Whichever column is longer decides where the next part starts; otherwise the bars or the
    // footer would be drawn over the other one.
    y = std::max(rightBottom, leftBottom);
  } else if (kind == kindSales) {
    // The discount is the lines' regular amount less the sale amount: 120 against 100 prints 20.
    // Without one its place stays blank, because the lines of this block have fixed positions.
    const Money regular = orders::regularAmountOf(o.lines);
    if (o.saleAmount < regular) textAt(c, left, t0 + 5, "DISCOUNT: " + moneyText(core, regular - o.saleAmount));
    textAt(c, left, t0 + 10, "TOTAL: " + shown.total.text);
    textAt(c, left, t0 + 15, screen.paymentNames[0] + ": " + shown.received[0].text);
    textAt(c, left, t0 + 20, "CHANGE: " + shown.change.text);
    y = t0 + 20;
  }
  auto centredBarcode = [&](int height, int topMm) {
    // The bars' width depends on the number printed, so it is measured first and then centred:
    // bars 40 mm wide on a 70 mm page start at 15 mm.
    f.Barcode1.height = height;
    const double widthMm = pagePixelsToMm(f.Barcode1.width(o.id));
    f.Barcode1.draw(c, mmToPagePixels((f.pageWidth - widthMm) / 2), mmToPagePixels(topMm), o.id);
  };
  if (kind != kindSales) {
    // The held order's number as bars under the totals, then its date.
    y = std::max(y, t0 + 5) + 10;
    // With y at 65 before this block, it is now 75: the bars start at 70 and the date stands at
    // 85.
    centredBarcode(40, y - 5);
    y += 10;
    const std::string date = orders::receiptDateText(o.transDate.stamp);
    textAt(c, (f.pageWidth - layout_drawing::widthMm(c, date)) / 2, y, date);
  }
  y += 5;
  c.Font = f.tableFont;
  // footLeft is the switch as well as the position: at zero or less no footer text is printed.
  if (f.footLeft > 0) {
    c.Font = f.footFont;
    for (const std::string& line : layout_drawing::blockLines(f.foot)) {
      textAt(c, f.footLeft, y, line);
      y += 4;
    }
  }
  if (kind == kindSales) {
    // The bars start where y stood before this step; the 5 mm are added for the paper length. With
    // y at 100 they start at 100 and the page ends at 110.
    y += 5;
    centredBarcode(20, y - 5);
  }
  // Has to come last, as the paper is cut to the height the content reached. A layout without a
  // width gets 70 mm.
  f.page.setCustomPaperSize(f.pageWidth > 0 ? f.pageWidth : 70, y + 5);
  return form;
}

// ---- designed form ------------------------------------------------------------------------

void TillPrinting::printDesigned(orders::OrderCore& core, const orders::ReceiptScreen& screen) {
  const orders::Order& o = core.order;
  const std::optional<TerminalPrint> t = terminalPrint();
  auto preview = std::make_unique<TPrintPreviewForm>(nullptr);
  auto form = std::make_unique<TReceipt2Form>(nullptr);
  TPrintDocument& doc = preview->Preview1.Document;
  doc.setCustomPaperSize(doc.PaperWidthMm(), t->pageHeight > 0 ? t->pageHeight : 80);
  TReceipt2Form& f = *form;
  // The position down the page, handed from panel to panel, so the panels have to be printed in
  // page order.
  int height = 0;
  auto showOrHide = [](TEdit& field, TLabel& caption, const std::string& text) {
    field.setText(text);
    field.Visible = caption.Visible = !text.empty();
  };
  showOrHide(f.customer, f.Label1, o.customerName);
  showOrHide(f.customerId, f.Label12, o.customerId);
  f.employee.setText(o.employeeName);
  f.invoiceNo.setText(o.id);
  f.date.setText(orders::receiptDateText(o.transDate.stamp));
  f.printPanel(*preview, f.head, height, true);

  const orders::MoneyForm lineForm = core.settings().face.lineForm;
  // One body panel serves all rows: its fields are refilled and the panel printed again for each
  // group, so each printPanel has to follow its own setText calls.
  for (const orders::LineGroup& g : orders::groupEqualRows(o.lines, core.settings().decimals)) {
    const orders::OrderLine& l = o.lines[g.first];
    f.id.setText(std::to_string(l.item));
    f.name.setText(l.name);
    f.quantity.setText(std::to_string(g.quantity));
    // A row as the grid shows it; rows folded together in the decimals form.
    f.price.setText(orders::formatIn(l.price, lineForm, core.settings().decimals));
    // Two equal lines of 12 folded into 24 differ from the first line's 12, so the sum goes
    // through moneyText; a row standing alone keeps the grid's form.
    f.amount.setText(g.amount == l.amount ? orders::formatIn(l.amount, lineForm, core.settings().decimals)
                                          : moneyText(core, g.amount));
    f.printPanel(*preview, f.body, height, true);
    const std::string description = core.productDescription(l.product);
    // The description has its own panel, printed only when there is text, so a product without one
    // leaves no empty strip.
    if (!description.empty()) {
      f.description.setText(description);
      f.printMemoLines(*preview, &f.dPanel, f.description, height, true);
    }
  }

  const PrintedAmounts shown = printedAmounts(core, screen);
  f.total.setText(shown.total.text);
  f.totalFee.setText(moneyText(core, o.totalFee));
  f.saleAmount.setText(moneyText(core, o.saleAmount));
  TLabel* payments[] = {&f.payment1, &f.payment2, &f.payment3};
  TEdit* received[] = {&f.receive, &f.receive2, &f.receive3};
  for (std::size_t k = 0; k < 3; ++k) {
    payments[k]->Caption = screen.paymentNames[k] + ":";
    received[k]->setText(shown.received[k].text);
    // The first payment keeps its place even at zero; only the second and third disappear with
    // their captions.
    if (k > 0 && !shown.received[k].shows) received[k]->Visible = payments[k]->Visible = false;
  }
  // Appends to the text the form starts with, which works because the form is made anew for each
  // print.
  f.remark.setText(f.remark.Text() + o.remark);
  f.totalQuantity.setText(std::to_string(o.totalQuantity));
  const std::tuple<TEdit*, TLabel*, Money> hiddenWhenZero[] = {
      {&f.change, &f.changeLabel, o.change},          {&f.other, &f.otherLabel, o.other},
      {&f.pay, &f.payLabel, o.pay},                   {&f.couponBuy, &f.couponBuyLabel, o.couponBuy},
      {&f.ar, &f.arLabel, o.ar},                      {&f.couponUse, &f.couponUseLabel, o.couponUse},
      {&f.couponDiscount, &f.couponDiscountLabel, o.couponDiscount},
      {&f.markDiscount, &f.markDiscountLabel, o.markDiscount}};
  // Fields are only ever hidden here, not shown again, which relies on the new form's starting
  // state.
  for (const auto& [field, caption, amount] : hiddenWhenZero) {
    field->setText(moneyText(core, amount));
    if (amount.isZero()) field->Visible = caption->Visible = false;
  }
  // The change as the screen shows it.
  f.change.setText(shown.change.text);
  // Has to follow the loop, which has already set the change from the core's amount. If the screen
  // shows "0.00", the loop hides the field and this line shows it again.
  f.change.Visible = f.changeLabel.Visible = shown.change.shows;

  if (t->fixedFooter) {
    // The footer at its designed place, on a new page when the lines went
    // past it.
    if (f.tailTop() < height) f.newPage(*preview, height);
    height = f.tailTop();
    f.printPanel(*preview, f.tail, height, false);
  } else {
    f.printPanel(*preview, f.tail, height, true);
  }
  preview->printer.setItemIndex(t->cashPrinter);
  const int copies = orders::receiptCopies(screen.singleCopy, t->copies);
  for (int i = 0; i < copies; ++i) preview->showPageCountAndPrint();
}

// ---- report template ----------------------------------------------------------------------

void TillPrinting::printTemplate(orders::OrderCore& core, const orders::ReceiptScreen& screen) {
  const orders::Order& o = core.order;
  const std::optional<TerminalPrint> t = terminalPrint();
  auto form = std::make_unique<TReceiptFRForm>(nullptr);
  TReceiptFRForm& f = *form;
  const orders::FaceRules& face = core.settings().face;
  const bool plain = face.receiptPlainTemplate;
  if (screen.saved && t->useNewSetting && !plain) f.setTemplate("invoiceNew.fr3");
  // Comes after the invoiceNew choice and replaces it when both conditions hold.
  if (o.completed && t->invoiceComplete && face.receiptCompleteTemplate) f.setTemplate("invoiceComplete.fr3");
  orders::ReceiptSwitches switches;
  // A plain template turns off combining, resetting and the new setting whatever the system
  // options say, and is the only one that honours noPrintZero.
  switches.combinePrint = currentSystemOption->combinePrint && !plain;
  switches.printPackage = currentSystemOption->printPackage && face.receiptPackageNumbers;
  switches.resetInvoice = currentSystemOption->resetInvoice && !plain;
  switches.useNewSetting = t->useNewSetting && !plain;
  switches.noPrintZero = currentSystemOption->noPrintZero && plain;
  orders::ReceiptValues v = core.receiptValues(screen, switches, orders::ValuesFor::templateReceipt);
  // Overwrites the core's figures with the screen's before the loop below copies the values to the
  // form; later it would have no effect on the labels.
  if (face.receiptShownAmounts) {
    const PrintedAmounts shown = printedAmounts(core, screen);
    v.set("totalPayment", shown.total.text);
    v.set("change", shown.change.text);
    for (std::size_t k = 0; k < 3; ++k) v.set("payment" + std::to_string(k + 1) + "_amount", shown.received[k].text);
  }
  for (const auto& [name, text] : v.values) {
    // The three coupon values are fields of the form, not labels, so they must not reach f.label.
    if (name == "couponOld") f.couponOld = text;
    else if (name == "couponUse") f.couponUse = text;
    else if (name == "couponLeft") f.couponLeft = text;
    else f.label(name).Caption = text;
  }
  // Row 0 is kept for the heading, so line i goes to row i + 1 and the grid needs one row more
  // than there are lines.
  f.grid.setRowCount(static_cast<int>(v.lines.size()) + 1);
  f.grid.clearWideCells();
  for (std::size_t i = 0; i < v.lines.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    for (int col = 0; col < TReceiptFRForm::kColumns; ++col) f.grid.Cells[col][row] = v.lines[i].cells[col];
    if (!v.lines[i].wideName.empty()) f.grid.setWideCell(TReceiptFRForm::colWideName, row, v.lines[i].wideName);
  }
  // A plain template prints once; its own copy count decides the rest.
  const int copies = plain ? 1 : orders::receiptCopies(screen.singleCopy, t->copies);
  for (int i = 0; i < copies; ++i) {
    // Done once, on the second copy: the captions keep the mark, so of three copies the first is
    // unmarked and the other two are marked.
    if (i == 1) {
      // The second and later copies are marked as copies.
      f.label("invoice_no3").Caption = orders::callNumberShown(o.tid, o.id) + screen.copyMark;
      f.label("invoice_no").Caption = v.value("invoice_no") + screen.copyMark;
    }
    f.printButtonClick(nullptr);
  }
}
