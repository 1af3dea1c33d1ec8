// The printing room's kitchen and bar tickets: the order core's ticket pass
// (client/orders/core/kitchen_tickets.h) on the report-template forms
// TKitchFRForm and TBarFRForm and on the terminal's sticker form.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "client/catalogue/product_list_form.h"
#include "client/dialogs/ticket_fr_forms.h"
#include "client/orders/core/kitchen_tickets.h"
#include "client/orders/receipt_printing.h"
#include "client/setup/bar_receipt_form.h"
#include "client/session/session.h"
#include "engine/cursor.h"
#include "platform/big5.h"
#include "platform/clock.h"
#include "schema/system_option.h"
#include "schema/terminal_setup.h"

using namespace ui;

namespace {

// Chooses the entry of that name in a printer box; false when there is none.
bool choosePrinter(TComboBox& box, const std::string& name) {
  // The match is exact and the first equal entry wins. With no match the box keeps its earlier
  // choice, so a caller has to stop on false or the ticket would go to whatever printer was
  // selected before.
  for (std::size_t i = 0; i < box.Items.size(); ++i)
    if (box.Items[i] == name) {
      box.setItemIndex(static_cast<int>(i));
      return true;
    }
  return false;
}

// One kitchen ticket form, filled in two stages: the constructor writes the header captions that
// stay the same, and each print() call sets only the printer, the package and the lines. The same
// object can therefore print for several printers in turn.
class KitchenForm : public orders::KitchenTicketForm {
 public:
  KitchenForm(WWWconnection& link, const orders::TicketHeader& h, bool removal) : form_(nullptr) {
    form_.connection = &link;
    form_.soCategoryOid = h.soCategoryOid;
    if (removal) form_.setTemplate("kitchenDel.fr3");
    // The table holds pointers to the header's strings, and the loop below copies them into the
    // captions at once. The header need not outlive the constructor.
    const std::pair<const char*, const std::string*> labels[] = {
        {"invoice_no", &h.invoiceNo},       {"invoice_no3", &h.invoiceNo3}, {"seatNo", &h.seatNo},
        {"remark", &h.remark},              {"personCount", &h.personCount}, {"employee", &h.employee},
        {"soCategory", &h.soCategory},      {"itemTotal", &h.itemTotal},    {"totalQuantity", &h.totalQuantity},
        {"packageTotal", &h.packageTotal}};
    for (const auto& [name, text] : labels) form_.label(name).Caption = *text;
  }
  void print(const std::string& printer, const std::string& package,
             const std::vector<orders::TicketLine>& lines) override {
    // A printer name missing from the box drops this ticket without a message, before the form is
    // touched.
    if (!choosePrinter(form_.printer, printer)) return;
    form_.label("package").Caption = package;
    TAdvStringGrid& g = form_.grid;
    // Wide names are written only for lines that have one, so names left from the previous print()
    // would otherwise show up on this ticket's rows.
    g.clearWideCells();
    // Row 0 is the heading: two lines give three rows, with the lines in rows 1 and 2.
    g.setRowCount(static_cast<int>(lines.size()) + 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      // Ten columns are copied whatever the line holds, so each line must supply at least ten
      // cells. Cells is indexed by column first, then row.
      for (int c = 0; c < 10; ++c) g.Cells[c][row] = lines[i].cells[static_cast<std::size_t>(c)];
      if (!lines[i].wideName.empty()) g.setWideCell(TKitchFRForm::colWideName, row, lines[i].wideName);
    }
    form_.printButtonClick(nullptr);
  }

 private:
  TKitchFRForm form_;
};

class BarForm : public orders::BarTicketForm {
 public:
  BarForm(WWWconnection& link, const orders::BarLine& b) : form_(nullptr) {
    form_.connection = &link;
    form_.soCategoryOid = b.soCategoryOid;
    const std::pair<const char*, const std::string*> labels[] = {
        {"invoice_no", &b.invoiceNo}, {"invoice_no3", &b.invoiceNo3}, {"seatNo", &b.seatNo},
        {"remark", &b.remark},        {"itemTotal", &b.itemTotal},    {"productName", &b.productName},
        {"price", &b.price},          {"amount", &b.amount},          {"option", &b.option},
        {"optionU", &b.optionIds},    {"package", &b.package},        {"packageTotal", &b.packageTotal},
        {"soCategory", &b.soCategory}, {"productCategory", &b.productCategory}};
    for (const auto& [name, text] : labels) form_.label(name).Caption = *text;
    // The wide name is used when the line has one; otherwise it is converted from the Big5 text.
    form_.productUniName =
        b.productUniName.empty() ? platform::big5ToUtf16(b.productUniNameText) : b.productUniName;
  }
  void print(const std::string& printer, const std::string& item) override {
    if (!choosePrinter(form_.printer, printer)) return;
    form_.label("item").Caption = item;
    form_.printButtonClick(nullptr);
  }

 private:
  TBarFRForm form_;
};

// The sticker form has its own edit boxes instead of template labels and takes no connection. It
// carries fewer fields than BarForm: the second invoice number, option ids, package, package total
// and wide product name are left out.
class StickerForm : public orders::BarTicketForm {
 public:
  explicit StickerForm(const orders::BarLine& b) : form_(nullptr) {
    form_.id.edit.setText(b.invoiceNo);
    form_.seat.edit.setText(b.seatNo);
    form_.remark.edit.setText(b.remark);
    form_.itemTotal.edit.setText(b.itemTotal);
    form_.product.edit.setText(b.productName);
    form_.price.edit.setText(b.price);
    form_.amount.edit.setText(b.amount);
    form_.option.edit.setText(b.option);
    form_.soCategory.edit.setText(b.soCategory);
    form_.productCategory.edit.setText(b.productCategory);
  }
  void print(const std::string& printer, const std::string& item) override {
    if (!choosePrinter(form_.printer, printer)) return;
    form_.item.edit.setText(item);
    // As the template forms tell a refused ticket.
    if (!form_.printActionExecute(nullptr)) ShowMessage("無法列印.");
  }

 private:
  TBarReceiptForm form_;
};

// Creates the forms the ticket pass asks for and answers its questions about the terminal. It
// keeps only a reference to the link and hands it to the template forms, so the link must outlive
// both.
class FormOutput : public orders::TicketOutput {
 public:
  explicit FormOutput(WWWconnection& link) : link_(link) {}
  std::vector<std::string> printers() override { return printerNames(); }
  std::unique_ptr<orders::KitchenTicketForm> kitchenForm(const orders::TicketHeader& header, bool removal) override {
    return std::make_unique<KitchenForm>(link_, header, removal);
  }
  std::unique_ptr<orders::BarTicketForm> barForm(const orders::BarLine& line, bool sticker) override {
    if (sticker) return std::make_unique<StickerForm>(line);
    return std::make_unique<BarForm>(link_, line);
  }
  bool removalTemplateExists() override {
    // access() returns 0 when the file exists; F_OK asks for existence only, not for read
    // permission.
    return ::access(TTemplatePrintForm::templatePath("kitchenDel.fr3").c_str(), F_OK) == 0;
  }
  // From the category list the client keeps (loaded from the category
  // records at login): no request per line.
  std::string categoryName(std::int32_t category) override {
    if (productListForm == nullptr) return {};
    const std::vector<std::int32_t>& ids = productListForm->categoryOids;
    const TStrings& names = productListForm->category.Items;
    // The name list has one extra entry in front, so the id at index i belongs to name i + 1: with
    // ids 7 and 9, category 9 is found at i = 1 and takes names[2]. A name list that is too short
    // gives an empty name, as does an unknown id.
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == category) return i + 1 < names.size() ? names[i + 1] : std::string();
    return {};
  }
  void pause(std::int64_t milliseconds) override {
    // A fixed clock is moved forward by the pause, so time still passes for whoever reads it,
    // without real waiting.
    if (platform::clock::isFixed()) platform::clock::advanceMillis(milliseconds);
    else std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

 private:
  WWWconnection& link_;
};

}  // namespace

void TillPrinting::printTickets(orders::OrderCore& core, const orders::ReceiptScreen& screen) {
  orders::TicketSettings settings;
  {
    // Stays null when the local database is closed or has no row. It points to the cursor's
    // current row, so the settings are built inside this block, while the cursor still exists.
    const ReceiptSetting* terminal = nullptr;
    dbCursor<ReceiptSetting> rows;
    if (localDatabase().isOpen() && rows.selectAll() > 0) terminal = rows.current();
    settings = orders::TicketSettings::from(terminal, currentSystemOption.record);
    // The night market's pass knows only onePrint; without a terminal row
    // it prints with onePrint off.
    if (core.settings().face.ticketsByGridRow) {
      // Starts from default settings and copies one field, so nothing else from the terminal row
      // or the system option reaches this pass.
      orders::TicketSettings only;
      only.onePrint = settings.onePrint;
      settings = only;
    }
  }
  FormOutput out(core.link());
  core.printKitchenTickets(screen, settings, out);
}
