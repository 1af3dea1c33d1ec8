/*
 * Builds and prints kitchen tickets, one record per grid row, and drink stickers, one per print.
 * Each constructor lays out a built-in template and then turns to the template file in the program
 * folder. Callers fill the labels and the grid and press print; while the report is prepared it
 * asks ArrayDSGetValue for each value by name, and the answer comes from a label, a grid cell or a
 * request to the server. The shared base handles the call number with its QR code, the wide names
 * and the printing flag that holds back a print while another is under way.
 */
#include "client/dialogs/ticket_fr_forms.h"

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <functional>

#include "client/catalogue/code_tables.h"
#include "client/orders/core/link_exchange.h"
#include "platform/big5.h"
#include "schema/category_code.h"
#include "schema/order_option.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"

using namespace ui;

namespace {

// The package label here goes into the QR code only; the report value "package" of a kitchen
// ticket comes from the grid row.
const std::vector<const char*> kKitchenLabels = {"seatNo",  "invoice_no", "invoice_no3", "itemTotal",
                                                 "packageTotal", "package", "remark", "soCategory",
                                                 "employee", "personCount", "totalQuantity"};

// These are also the value names the sticker's ArrayDSGetValue answers straight from the labels.
const std::vector<const char*> kStickerLabels = {
    "seatNo", "invoice_no", "invoice_no3", "item",  "itemTotal", "productName", "productCategory", "package",
    "packageTotal", "price", "amount",   "option",  "optionU", "soCategory",  "remark"};

// A whole number of the text; false when it is not one.
bool wholeNumber(const std::string& text, long long& out) {
  if (text.empty()) return false;
  // from_chars takes no leading blank or plus sign and stops at the first character that does not
  // fit, so the end check refuses "12a"; a number too large for long long is refused through ec. A
  // minus sign passes, so callers check the range.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Tells only that the file exists; one that exists but cannot be loaded is dealt with in
// setTemplate.
bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

constexpr int kRollWidth = 264;  // 70 mm at 96 per inch: 76 mm less the side margins

}  // namespace

namespace {

// A ticket's title band: the seat and the ticket's word on top, the print
// time under them.
TReportBand& ticketTitle(TReport& r, const char* word, int height) {
  // Clearing first lets a builder run on a report that already holds a template.
  r.clear();
  r.Page = {76, 0, 3, 3, 3, 3};
  TReportBand& title = r.addBand(TBandKind::ReportTitle, "ReportTitle1", height);
  addTemplateText(r, title, 0, 0, 160, 24, "座號: [seatNo]", -16).Font.Style = fsBold;
  // Starts where the seat ends: 160 and 104 together fill the 264 of the roll.
  addTemplateText(r, title, 160, 0, 104, 24, word, -16).Alignment = TAlignment::taRightJustify;
  addTemplateText(r, title, 0, 26, kRollWidth, 20, "時間: [Date] [Time]");
  return title;
}

}  // namespace

void buildKitchenTemplate(TReport& r) {
  // The height fits the last text exactly, 92 + 20 = 112; a line added below needs a taller band.
  TReportBand& title = ticketTitle(r, "廚房", 112);
  addTemplateText(r, title, 0, 48, kRollWidth, 20, "[itemTotal]");
  addTemplateText(r, title, 0, 70, kRollWidth, 20, "[remark]");
  addTemplateText(r, title, 0, 92, kRollWidth, 20, "[soCategory]");
  TReportBand& line = r.addBand(TBandKind::MasterData, "MasterData1", 50);
  addTemplateText(r, line, 0, 0, 28, 28, "[item]");
  addTemplateText(r, line, 28, 0, kRollWidth - 28, 28, "[productName]", -20).Font.Style = fsBold;
  addTemplateText(r, line, 28, 30, kRollWidth - 28, 20, "[option]");
}

void buildStickerTemplate(TReport& r) {
  TReportBand& title = ticketTitle(r, "貼紙", 68);
  addTemplateText(r, title, 0, 48, kRollWidth, 20, "[item] / [itemTotal]");
  // The name and option stand in a page header and there is no data band, so they print once for
  // the page and not once for each record.
  TReportBand& header = r.addBand(TBandKind::PageHeader, "PageHeader1", 52);
  addTemplateText(r, header, 0, 0, kRollWidth, 28, "[productName]", -20).Font.Style = fsBold;
  addTemplateText(r, header, 0, 30, kRollWidth, 20, "[option]");
}

// ---- what the ticket forms share ---------------------------------------------------

TTicketFRForm::TTicketFRForm(TComponent* owner, int columns, const std::vector<const char*>& labels)
    : TTemplatePrintForm(owner, columns, labels) {
  setDemoGrid();
  grid.Cells[6][0] = "uniName";
  grid.Cells[7][0] = "package";
  fillPrinters();
  // The report tells when the printer has the job.
  frxReport1.OnAfterPrint = [this](TObject*) { printing = false; };
  OnClose = [this](TObject*, TCloseAction&) { writeBack(); };
}

// Takes ids separated by semicolons and asks the server for them one at a time. An id that is
// malformed, unknown or fails on the way is skipped and the rest still count: "5;x;7" gives the
// names of 5 and 7 with one blank between them.
std::u16string TTicketFRForm::optionNames(const std::string& ids) {
  std::u16string names;
  if (!connection) return names;
  auto append = [&](const std::string& id, bool blank) {
    long long oid = 0;
    // Only object ids are asked for; anything else would be a request
    // the server can only refuse.
    if (!wholeNumber(id, oid) || oid <= 0 || oid > INT32_MAX) return;
    WWWconnection& con = *connection;
    try {
      putString(con, "ProductCategoryOption");
      putValue<std::int32_t>(con, static_cast<std::int32_t>(oid));
      // The status comes before the record in the reply and has to be read first; without
      // STATUS_DONE no record is read.
      if (!orders::exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return;
      ProductCategoryOption option;
      readRecord(option, con);
      names += unitsOf(option.uniName);
      // Added only once a name has been read, so a skipped id leaves no stray blank.
      if (blank) names += u' ';
    } catch (const LinkError&) {
      // A reply cut short: that name is left out.
    }
  };
  std::size_t start = 0;
  for (std::size_t semi; (semi = ids.find(';', start)) != std::string::npos; start = semi + 1)
    append(ids.substr(start, semi - start), true);
  // The last id may come without a semicolon, and its name then gets no blank; a list that ends in
  // a semicolon has nothing left here.
  if (start < ids.size()) append(ids.substr(start), false);
  return names;
}

// Writes name only when the whole record has been read; on false the caller's text is unchanged.
bool TTicketFRForm::categoryName(std::u16string& name) {
  if (!connection) return false;
  WWWconnection& con = *connection;
  try {
    putString(con, "SOCategory");
    putValue<std::int32_t>(con, soCategoryOid);
    if (!orders::exchange(con, SELECT) || getValue<std::int32_t>(con) != STATUS_DONE) return false;
    SOCategory category;
    readRecord(category, con);
    name = unitsOf(category.uniName);
    return true;
  } catch (const LinkError&) {
    return false;
  }
}

std::string TTicketFRForm::callNumberCode(const std::string& callNumber, const std::string& package) {
  long long n = 0;
  // Package "7" with call number "A12" gives "A12U07" and "12" gives "A12U12". Text that is not a
  // number follows the plain U as it stands.
  const bool single = wholeNumber(package, n) && n >= 0 && n < 10;
  return callNumber + (single ? "U0" : "U") + package;
}

void TTicketFRForm::printTicket(bool setRecordCount) {
  // With setRecordCount the number of records follows the grid, as kitchen tickets need; stickers
  // pass false and keep the data set's own count.
  runPrint({.waitBefore = 5, .setRecordCount = setRecordCount, .useChosenPrinter = true, .waitAfter = 10});
}

// True means the name was dealt with, even if value was left alone because the category could not
// be fetched; callers then look no further.
bool TTicketFRForm::commonValue(const std::string& name, std::string& value) {
  if (name == "invoice_no3") {
    value = labelText("invoice_no3");
    // A side effect of asking for the number: the QR code is drawn into Picture1 during the print,
    // from the labels as they are at that moment.
    putQRCode(frxReport1, "Picture1", callNumberCode(value, labelText("package")));
  } else if (name == "soCategoryU") {
    std::u16string wide;
    if (categoryName(wide)) value = platform::utf16ToBig5(wide);
  } else if (name == "printer_name") {
    value = chosenPrinter();
  } else {
    return false;
  }
  return true;
}

// ---- kitchen tickets ----------------------------------------------------------------

TKitchFRForm::TKitchFRForm(TComponent* owner) : TTicketFRForm(owner, kColumns, kKitchenLabels) {
  Name = "KitchFRForm";
  Caption = "KitchFRForm";
  grid.Cells[1][1] = "牛肉麵";
  grid.Cells[8][0] = "optionU";
  grid.Cells[9][0] = "id_for_packageSort";
  printButton.OnClick = std::bind_front(&TKitchFRForm::printButtonClick, this);
  kit::place(fastPrintButton, 424, 380, 96, 32).Caption = "Fast Print";
  fastPrintButton.Visible = false;
  fastPrintButton.OnClick = std::bind_front(&TKitchFRForm::fastPrintButtonClick, this);
  // Has to come before setTemplate, which keeps this layout as the content for a missing
  // kitchen.fr3.
  buildKitchenTemplate(frxReport1);
  setTemplate("kitchen.fr3");
}

// Switches to the named template file, creating it when it is missing. The kept definition is the
// one loaded before, so a first switch from kitchen.fr3 to kitchenDel.fr3 starts the new file as a
// copy of the shop's kitchen ticket.
void TKitchFRForm::setTemplate(const std::string& name) {
  // At construction the template "loaded now" is the built-in one.
  if (templateFile.empty()) keepDefinition();
  const std::string path = templatePath(name);
  // The first time a file is needed it starts as the template loaded now.
  if (!fileExists(path)) writeKeptTo(path);
  templateFile = name;
  if (!frxReport1.load(path)) {
    // A file that cannot be read is replaced by the template loaded before.
    writeKeptTo(path);
    frxReport1.load(path);
  }
  frxReport1.FileName = path;
  // Kept last, once the load is done, so that the next missing file starts from this template.
  keepDefinition();
}

void TKitchFRForm::printButtonClick(TObject*) { printTicket(true); }

void TKitchFRForm::fastPrintButtonClick(TObject*) {
  // The title row is no record: a grid of three rows prints two. This path does not go through
  // runPrint, so it sets the count itself and does not wait for a print under way.
  ArrayDS.RecordCount = grid.RowCount() - 1;
  const std::string chosen = chosenPrinter();
  for (int i = 0; i < 10; ++i) {
    frxReport1.prepare();
    if (chosen.empty()) frxReport1.print();
    else frxReport1.print(chosen);
  }
}

void TKitchFRForm::ArrayDSGetValue(const std::string& name, std::string& value) {
  const int row = currentRow();
  auto cell = [&](int col) { return grid.cell(col, row); };
  // These come from labels and are the same for every row; the names further down depend on the
  // current row. An unknown name leaves value as it was.
  if (name == "seatNo" || name == "invoice_no" || name == "itemTotal" || name == "packageTotal" ||
      name == "remark" || name == "soCategory" || name == "employee" || name == "personCount" ||
      name == "totalQuantity")
    value = labelText(name);
  else if (commonValue(name, value)) return;
  else if (name == "item") value = cell(colItem);
  else if (name == "productName") value = cell(colName);
  else if (name == "option") value = cell(colOptions);
  else if (name == "productCategory") value = cell(colCategory);
  else if (name == "price") value = cell(colPrice);
  else if (name == "productUniName") {
    // The wide text of the cell is preferred, and the plain cell text stands in when there is
    // none.
    const std::u16string wide = grid.WideCell(colWideName, row);
    value = wide.empty() ? cell(colWideName) : platform::utf16ToBig5(wide);
  } else if (name == "optionU") value = platform::utf16ToBig5(optionNames(cell(colOptionIds)));
  else if (name == "package") value = cell(colPackage);
}

// ---- drink stickers -----------------------------------------------------------------

TBarFRForm::TBarFRForm(TComponent* owner) : TTicketFRForm(owner, 12, kStickerLabels) {
  Name = "BarFRForm";
  Caption = "BarFRForm";
  printButton.OnClick = std::bind_front(&TBarFRForm::printButtonClick, this);
  // Laid out before the load, so that a folder without bar.fr3 gets this layout.
  buildStickerTemplate(frxReport1);
  loadFixedTemplate("bar.fr3");
}

// The data set keeps its own count (one record): one sticker per print.
void TBarFRForm::printButtonClick(TObject*) { printTicket(false); }

void TBarFRForm::ArrayDSGetValue(const std::string& name, std::string& value) {
  // Asked before the label loop because invoice_no3 is also a label name: answered there, it would
  // give the number without drawing the QR code. optionU is caught early too, since its label
  // holds ids that must be turned into names.
  if (commonValue(name, value)) return;
  if (name == "productUniName") value = platform::utf16ToBig5(productUniName);
  else if (name == "optionU") value = platform::utf16ToBig5(optionNames(labelText("optionU")));
  else {
    for (const char* label : kStickerLabels)
      if (name == label) {
        value = labelText(name);
        return;
      }
  }
}
