/*
 * Prints an invoice summary and three product lists by filling report templates from a form's grid
 * and labels. Each builder function lays out a whole template in code; a form's constructor puts
 * it into its report, and two of the forms then pass a file name to loadFixedTemplate. While
 * printing, the report asks ArrayDSGetValue for its fields by name, and the form answers from the
 * current grid row or from a total's label. In the lists, the question for the product name also
 * fetches that line's photo over the connection, so the photo arrives as a side effect of filling
 * a text.
 */
#include "client/dialogs/list_fr_forms.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>

#include "client/orders/core/link_exchange.h"
#include "link/message/message.h"

using namespace ui;

namespace {

// These names serve twice: the base form receives them as its labels, and ArrayDSGetValue searches
// them to answer a field. A new total needs its name here and the same name in brackets in the
// template.
const std::vector<const char*> kInvoiceLabels = {"year", "month", "day", "voidCount", "nextStart",
                                                 "invoiceAmount", "saleAmount", "tax"};

// A framed cell of the invoice table.
TReportObject& cell(TReport& r, TReportBand& band, int left, int top, int width, int height,
                    const std::string& content, TAlignment align = TAlignment::taCenter) {
  TReportObject& o = addTemplateText(r, band, left, top, width, height, content, -13, align);
  o.Frame = true;
  return o;
}

constexpr int kA4Width = 718;  // 190 mm at 96 per inch: A4 less 10 mm margins

// The first part of a picture list: A4, the title, the column titles and
// the data band with the picture at its right end.
struct ListColumn {
  const char* title;
  int width;
};
// Sets the column titles side by side, each starting where the one before ends, and returns the
// data band for the caller's fields. The last column must be the 98 wide picture column, because
// the picture is placed back from the summed width: the sale list's widths add up to 718, so its
// picture spans 620 to 718.
TReportBand& listHead(TReport& r, const char* title, std::initializer_list<ListColumn> columns) {
  r.clear();
  r.Page = {210, 297, 10, 10, 10, 10};
  TReportBand& top = r.addBand(TBandKind::ReportTitle, "ReportTitle1", 40);
  addTemplateText(r, top, 0, 0, kA4Width, 32, title, -24, TAlignment::taCenter).Font.Style = fsBold;
  TReportBand& header = r.addBand(TBandKind::PageHeader, "PageHeader1", 24);
  int left = 0;
  for (const ListColumn& c : columns) {
    addTemplateText(r, header, left, 2, c.width, 20, c.title, -13).Font.Style = fsBold;
    left += c.width;
  }
  TReportBand& line = r.addBand(TBandKind::MasterData, "MasterData1", 98);  // 26 mm
  // The picture is as tall as its band. fetchPhoto finds it by the name "Picture1" and TFRSaleForm
  // finds the band by "MasterData1", so neither name can change here alone.
  r.addObject(line, TReportObjectKind::Picture, "Picture1", left - 98, 0, 98, 98);
  return line;
}

// Page number of page count and the print time at every page's foot.
void listFoot(TReport& r) {
  TReportBand& foot = r.addBand(TBandKind::PageFooter, "PageFooter1", 24);
  addTemplateText(r, foot, 0, 2, 300, 20, "[Page#] / [TotalPages#]");
  // The box starts at 718 - 300 = 418, so the right-aligned time ends flush with the last column.
  addTemplateText(r, foot, kA4Width - 300, 2, 300, 20, "[Date] [Time]", -12, TAlignment::taRightJustify);
}

// Accepts a text only when all of it is a positive number that fits 32 bits. "123" passes; "-" and
// "12a" fail, as does a number too large, and "-5" parses but is refused by the last test. The
// output may be overwritten even on false, so it counts only when the result is true.
bool productObjectId(const std::string& text, std::int32_t& oid) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), oid);
  return ec == std::errc() && end == text.data() + text.size() && oid > 0;
}

}  // namespace

// ---- built-in templates ---------------------------------------------------------------

void buildInvoiceSummaryTemplate(TReport& r) {
  r.clear();
  r.Page = {210, 0, 3, 10, 3, 10};
  // 210 mm less 3 mm at either side leaves 204 mm, about 771 units at 96 per inch, taken as 770.
  const int w = 770;  // 204 mm
  TReportBand& head = r.addBand(TBandKind::PageHeader, "PageHeader1", 150);
  addTemplateText(r, head, 0, 0, w, 32, "營業人使用二聯式收銀機統一發票明細表", -24, TAlignment::taCenter)
      .Font.Style = fsBold;
  addTemplateText(r, head, 0, 40, w, 22, "中華民國 [year] 年 [month] 月 [day] 日", -15, TAlignment::taCenter);
  // Columns: day, number range, taxable sales (invoice total under it),
  // tax-free sales, void numbers.
  const int x[] = {0, 90, 330, 480, 600, w};
  // Widths are differences of neighbouring edges, and the data cells below use the same edges, so
  // moving one edge keeps titles and data aligned. The third column splits its 70 into two titles
  // of 35, at 80 and 115, which end at 150 like the others and like the band.
  cell(r, head, x[0], 80, x[1] - x[0], 70, "開立日期");
  cell(r, head, x[1], 80, x[2] - x[1], 70, "開立發票起訖號碼");
  cell(r, head, x[2], 80, x[3] - x[2], 35, "應稅銷售額");
  cell(r, head, x[2], 115, x[3] - x[2], 35, "發票總金額");
  cell(r, head, x[3], 80, x[4] - x[3], 70, "免稅銷售額");
  cell(r, head, x[4], 80, x[5] - x[4], 70, "誤開作廢發票號碼");
  TReportBand& line = r.addBand(TBandKind::MasterData, "MasterData1", 24);
  cell(r, line, x[0], 0, x[1] - x[0], 24, "[d]");
  cell(r, line, x[1], 0, x[2] - x[1], 24, "[invoice]");
  cell(r, line, x[2], 0, x[3] - x[2], 24, "[amount]", TAlignment::taRightJustify);
  // The tax-free column has no field; the empty cell is there for its frame, so the table's grid
  // stays closed.
  cell(r, line, x[3], 0, x[4] - x[3], 24, "");
  cell(r, line, x[4], 0, x[5] - x[4], 24, "[voidInvoice]", TAlignment::taLeftJustify);
  TReportBand& foot = r.addBand(TBandKind::PageFooter, "PageFooter1", 60);
  // The bracketed names in this band must match entries of kInvoiceLabels, as no grid column
  // answers them.
  addTemplateText(r, foot, 0, 6, 190, 22, "次期起號: [nextStart]", -13);
  addTemplateText(r, foot, 190, 6, 190, 22, "發票金額: [invoiceAmount]", -13);
  addTemplateText(r, foot, 380, 6, 200, 22, "銷售額: [saleAmount]", -13);
  addTemplateText(r, foot, 580, 6, 190, 22, "稅額: [tax]", -13);
  addTemplateText(r, foot, 0, 32, 380, 22, "作廢張數: [voidCount]", -13);
}

void buildSaleListTemplate(TReport& r) {
  TReportBand& line = listHead(r, "銷售詳表",
                               {{"貨品條碼", 120}, {"貨品", 240}, {"數量", 70}, {"單價", 90}, {"金額", 100}, {"圖案", 98}});
  // The fields repeat the left edges and widths of the title columns by hand (0, 120, 360, 430,
  // 520), so a changed column width has to be changed here too.
  addTemplateText(r, line, 0, 0, 120, 18, "[product_id]");
  addTemplateText(r, line, 120, 0, 240, 18, "[product_name]").WordWrap = true;
  addTemplateText(r, line, 360, 0, 70, 18, "[quantity]", -12, TAlignment::taRightJustify);
  addTemplateText(r, line, 430, 0, 90, 18, "[price]", -12, TAlignment::taRightJustify);
  addTemplateText(r, line, 520, 0, 100, 18, "[amount]", -12, TAlignment::taRightJustify);
  listFoot(r);
}

void buildStockListTemplate(TReport& r) {
  TReportBand& line =
      listHead(r, "存貨報表", {{"貨品條碼", 140}, {"貨品", 280}, {"數量", 90}, {"金額", 110}, {"圖案", 98}});
  addTemplateText(r, line, 0, 0, 140, 18, "[product_barcode]");
  addTemplateText(r, line, 140, 0, 280, 18, "[product_name]");
  // The category stands on a second text line under the name and has no column title of its own.
  addTemplateText(r, line, 140, 20, 280, 18, "[product_category]");
  addTemplateText(r, line, 420, 0, 90, 18, "[quantity]", -12, TAlignment::taRightJustify);
  addTemplateText(r, line, 510, 0, 110, 18, "[amount]", -12, TAlignment::taRightJustify);
  TReportBand& sum = r.addBand(TBandKind::Summary, "ReportSummary1", 24);
  // The amount total ends at 420 + 200 = 620, the right edge of the amount column, so the figures
  // line up. The quantity total ends at 420, where the quantity column begins.
  addTemplateText(r, sum, 240, 4, 180, 18, "總數: [totalQuantity]", -12, TAlignment::taRightJustify);
  addTemplateText(r, sum, 420, 4, 200, 18, "總額: [totalAmount]", -12, TAlignment::taRightJustify);
  listFoot(r);
}

void buildConsignmentListTemplate(TReport& r) {
  TReportBand& line = listHead(r, "寄售報表", {{"日期", 90}, {"客戶", 120}, {"貨品", 180}, {"數量", 60},
                                               {"金額", 85}, {"成本", 85}, {"圖案", 98}});
  addTemplateText(r, line, 0, 0, 90, 18, "[date]");
  addTemplateText(r, line, 90, 0, 120, 18, "[customer]");
  addTemplateText(r, line, 210, 0, 180, 18, "[product_name]").WordWrap = true;
  addTemplateText(r, line, 390, 0, 60, 18, "[quantity]", -12, TAlignment::taRightJustify);
  addTemplateText(r, line, 450, 0, 85, 18, "[amount]", -12, TAlignment::taRightJustify);
  addTemplateText(r, line, 535, 0, 85, 18, "[cost]", -12, TAlignment::taRightJustify);
  TReportBand& sum = r.addBand(TBandKind::Summary, "ReportSummary1", 24);
  // All three totals end at the right edges of their columns: 210 + 240 = 450 for the quantity,
  // 535 for the amount and 620 for the cost.
  addTemplateText(r, sum, 210, 4, 240, 18, "總數: [totalQuantity]", -12, TAlignment::taRightJustify);
  addTemplateText(r, sum, 450, 4, 85, 18, "[totalAmount]", -12, TAlignment::taRightJustify);
  addTemplateText(r, sum, 535, 4, 85, 18, "[totalCost]", -12, TAlignment::taRightJustify);
  listFoot(r);
}

// ---- the invoice summary ---------------------------------------------------------------

TInvoiceFRForm::TInvoiceFRForm(TComponent* owner) : TTemplatePrintForm(owner, kColumns, kInvoiceLabels) {
  Name = "InvoiceFRForm";
  Caption = "InvoiceFRForm";
  setDemoGrid();
  printButton.OnClick = std::bind_front(&TInvoiceFRForm::printButtonClick, this);
  // Clears the busy mark once the report has printed; the next click's wait depends on it.
  frxReport1.OnAfterPrint = [this](TObject*) { printing = false; };
  OnClose = [this](TObject*, TCloseAction&) { writeBack(); };
  // The built-in template must be in the report before the file is asked for, because a missing
  // file is written from what the report holds at that moment.
  buildInvoiceSummaryTemplate(frxReport1);
  loadFixedTemplate("invoice_tw.fr3");
}

void TInvoiceFRForm::printButtonClick(TObject*) {
  runPrint({.waitBefore = 5, .skipBelowOneCopy = true, .showFailure = false});
}

// Four names are read from the current row and the rest are looked up among the labels. An unknown
// name leaves the value as it was handed in.
void TInvoiceFRForm::ArrayDSGetValue(const std::string& name, std::string& value) {
  const int row = currentRow();
  if (name == "d") value = grid.cell(colDay, row);
  else if (name == "invoice") value = grid.cell(colRange, row);
  else if (name == "amount") value = grid.cell(colAmount, row);
  else if (name == "voidInvoice") value = grid.cell(colVoid, row);
  else
    for (const char* label : kInvoiceLabels)
      if (name == label) value = labelText(name);
}

// ---- the picture lists -------------------------------------------------------------------

TPhotoListFRForm::TPhotoListFRForm(TComponent* owner, const std::vector<const char*>& labels)
    : TTemplatePrintForm(owner, 10, labels) {
  // No template is built here: each derived constructor puts in its own after this one has run.
  setDemoGrid();
  printButton.OnClick = std::bind_front(&TPhotoListFRForm::printButtonClick, this);
}

// The derived form's members are already destroyed when this runs, so writing back can rely only
// on what the base classes hold, such as the report itself.
TPhotoListFRForm::~TPhotoListFRForm() { writeBack(); }

void TPhotoListFRForm::printButtonClick(TObject*) {
  runPrint({.useChosenPrinter = true, .busy = false, .showFailure = false});
}

// Sends the request name and the object id, then reads a 32-bit length followed by that many bytes
// of picture data. The steps must keep this order on both ends of the connection. The result tells
// TFRSaleForm how tall to make the line.
bool TPhotoListFRForm::fetchPhoto(const std::string& productId) {
  TReportObject* picture = frxReport1.findView("Picture1");
  // A template without the picture ends the work here, so such a list costs no exchange with the
  // server.
  if (!picture || picture->Kind != TReportObjectKind::Picture) return false;
  // Clearing comes before every later way out; otherwise a line without a photo would print the
  // one of the line before.
  picture->clearPicture();
  std::int32_t oid = 0;
  if (!connection || !productObjectId(productId, oid)) return false;
  WWWconnection& con = *connection;
  try {
    putString(con, "ProductPhoto");
    putValue<std::int32_t>(con, oid);
    if (!orders::exchange(con, SELECT)) return false;
    const std::int32_t n = getValue<std::int32_t>(con);
    // A length of zero or less means no photo, and no bytes are read after it.
    if (n <= 0) return false;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    getBytes(con, bytes.data(), bytes.size());
    // A stored photo that does not decode prints as no photo; one damaged
    // file never stops the list.
    return picture->setPictureData(std::move(bytes));
  } catch (const LinkError&) {
    // A link failure costs this line its photo while the list goes on. Exceptions of other kinds
    // still reach the caller.
    return false;
  }
}

TFRSaleForm::TFRSaleForm(TComponent* owner) : TPhotoListFRForm(owner, {"totalQuantity", "totalAmount"}) {
  Name = "FRSaleForm";
  Caption = "FRSaleForm";
  // Built first for the same reason as in the invoice form: setTemplate may write it out as the
  // file.
  buildSaleListTemplate(frxReport1);
  setTemplate("sale.fr3");
}

// Besides answering fields, this sets the height of the data band for each line. That happens on
// "product_name", so a template without this field gets neither photos nor changing heights.
void TFRSaleForm::ArrayDSGetValue(const std::string& name, std::string& value) {
  const int row = currentRow();
  if (name == "product_id") value = grid.cell(colCode, row);
  else if (name == "product_name") {
    value = grid.cell(colName, row);
    TReportBand* band = frxReport1.findBand("MasterData1");
    // The height is remembered before the first line can shrink the band; taken later it could be
    // 18 instead of the template's 98. The test asks whether a height is stored, not whether it is
    // zero.
    if (band && !bandHeight_) bandHeight_ = band->Height;
    // A line without a product ("-") is no object id: no photo is asked.
    const bool photoLine = fetchPhoto(grid.cell(colProduct, row));
    if (!band) return;
    // A true result from fetchPhoto proves that "Picture1" exists, which is why the lookup below
    // is used without a null test.
    if (photoLine) {
      // Back to the template's height, the photo inside the band.
      TReportObject& picture = *frxReport1.findView("Picture1");
      band->Height = *bandHeight_;
      // With a band of 98 and the picture at 0 this gives 98; a picture starting at 10 would get
      // 88. One that starts below the band gets 0 instead of a negative height.
      picture.Height = std::max(0, *bandHeight_ - picture.Top);
    } else {
      // One text line high, the same 18 as the field boxes, so a line without a photo leaves no
      // gap.
      band->Height = kTextLineHeight;
    }
  } else if (name == "quantity") value = grid.cell(colQuantity, row);
  else if (name == "price") value = grid.cell(colPrice, row);
  else if (name == "amount") value = grid.cell(colAmount, row);
  else if (name == "totalQuantity" || name == "totalAmount") value = labelText(name);
}

TFRStockForm::TFRStockForm(TComponent* owner) : TPhotoListFRForm(owner, {"totalQuantity", "totalAmount"}) {
  Name = "FRStockForm";
  Caption = "FRStockForm";
  fillPrinters();
  // No file is loaded here. The built-in template stands until a caller uses setTemplate.
  buildStockListTemplate(frxReport1);
}

// Answers more fields than the built-in template asks for: the two descriptions are there for
// template files that name them.
void TFRStockForm::ArrayDSGetValue(const std::string& name, std::string& value) {
  const int row = currentRow();
  if (name == "product_barcode") value = grid.cell(colBarcode, row);
  else if (name == "product_name") {
    value = grid.cell(colName, row);
    // The result is not needed, since lines here keep their height and a failed fetch has already
    // cleared the picture.
    fetchPhoto(grid.cell(colProduct, row));
  } else if (name == "product_category") value = grid.cell(colCategory, row);
  else if (name == "description1") value = grid.cell(colDescription1, row);
  else if (name == "description2") value = grid.cell(colDescription2, row);
  else if (name == "quantity") value = grid.cell(colQuantity, row);
  else if (name == "amount") value = grid.cell(colAmount, row);
  else if (name == "totalQuantity" || name == "totalAmount") value = labelText(name);
}

TFRCSReportForm::TFRCSReportForm(TComponent* owner)
    : TPhotoListFRForm(owner, {"totalQuantity", "totalAmount", "totalCost"}) {
  Name = "FRCSReportForm";
  Caption = "FRCSReportForm";
  buildConsignmentListTemplate(frxReport1);
}

// Works as the stock list does, with a third total for the cost. A name outside the chain leaves
// the value untouched.
void TFRCSReportForm::ArrayDSGetValue(const std::string& name, std::string& value) {
  const int row = currentRow();
  if (name == "date") value = grid.cell(colDate, row);
  else if (name == "customer") value = grid.cell(colCustomer, row);
  else if (name == "product_name") {
    value = grid.cell(colName, row);
    fetchPhoto(grid.cell(colProduct, row));
  } else if (name == "quantity") value = grid.cell(colQuantity, row);
  else if (name == "amount") value = grid.cell(colAmount, row);
  else if (name == "cost") value = grid.cell(colCost, row);
  else if (name == "totalQuantity" || name == "totalAmount" || name == "totalCost") value = labelText(name);
}
