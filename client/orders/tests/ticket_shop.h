#pragma once
// The kitchen and bar paper of the order screens as a till prints it: a real
// ZorvantaServer process on a loopback port with products naming kitchen
// printers and a bar printer, the client logged in through its main window,
// a screen driven headless, the terminal's printers installed by the test.
// The templates of the folder print every field they are given, so each
// recorded job tells what the ticket carried; the pauses between bursts are
// read from the one clock, which the pass moves instead of sleeping.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/dialogs/number_pads.h"
#include "client/dialogs/ticket_fr_forms.h"
#include "client/orders/core/kitchen_tickets.h"
#include "client/orders/receipt_printing.h"
#include "client/orders/tests/order_screen_test.h"
#include "schema/system_option.h"
#include "platform/clock.h"
#include "ui/headless.h"
#include "ui/ini_file.h"

namespace ticket_test {


namespace fs = std::filesystem;
using Fields = std::vector<std::string>;

inline Fields split(const std::string& text) {
  Fields out;
  std::stringstream in(text);
  for (std::string f; std::getline(in, f, '|');) out.push_back(f);
  if (!text.empty() && text.back() == '|') out.emplace_back();
  return out;
}

// A template that prints one text per band: "tag|[a]|[b]..." of the fields.
inline void saveTemplate(const std::string& path, const char* head, const char* line) {
  ui::TReport r(nullptr, "t");
  r.Page = {76, 0, 0, 0, 0, 0};
  ui::TReportBand& title = r.addBand(ui::TBandKind::ReportTitle, "ReportTitle1", 20);
  r.addObject(title, ui::TReportObjectKind::Text, "Memo1", 0, 0, 4000, 18).Text = head;
  if (line != nullptr) {
    ui::TReportBand& data = r.addBand(ui::TBandKind::MasterData, "MasterData1", 20);
    r.addObject(data, ui::TReportObjectKind::Text, "Memo2", 0, 0, 4000, 18).Text = line;
  }
  ASSERT_TRUE(r.save(path));
}

constexpr const char* kitchenHead =
    "H|[invoice_no]|[invoice_no3]|[seatNo]|[remark]|[soCategory]|[itemTotal]|[totalQuantity]|[packageTotal]|"
    "[package]|[printer_name]";
constexpr const char* kitchenLine =
    "L|[item]|[productName]|[option]|[productCategory]|[price]|[productUniName]|[package]";
constexpr const char* barHead =
    "B|[item]|[itemTotal]|[productName]|[productUniName]|[productCategory]|[price]|[amount]|[invoice_no]|"
    "[seatNo]|[printer_name]";

// One printed ticket: its printer, its head fields and its lines' fields.
struct Ticket {
  std::string printer;
  Fields head;
  std::vector<Fields> lines;
  std::uint64_t tick = 0;
  // Column `c` of every line ("item" 1, "productName" 2, ...).
  Fields column(std::size_t c) const {
    Fields out;
    for (const Fields& l : lines) out.push_back(c < l.size() ? l[c] : "?");
    return out;
  }
};

inline Ticket ticketOf(const ui::PrintJob& job) {
  Ticket t;
  t.printer = job.printer;
  t.tick = job.tick;
  for (const ui::PrintedPage& page : job.pages)
    for (const std::string& text : page.texts()) {
      if (text.rfind("H|", 0) == 0 || text.rfind("B|", 0) == 0 || text.rfind("D|", 0) == 0) t.head = split(text);
      else if (text.rfind("L|", 0) == 0) t.lines.push_back(split(text));
    }
  return t;
}

class TicketShop : public OrderScreenTest {
 protected:
  // The categories are there before the till logs in (it lists them then).
  void seed() override {
    noodles = addCategory("麵食");
    drinks = addCategory("飲料");
    ASSERT_GT(noodles, 0);
    ASSERT_GT(drinks, 0);
  }
  void SetUp() override {
    OrderScreenTest::SetUp();
    if (HasFatalFailure()) return;
    ui::headless::current().printers = {"廚房一", "廚房二", "水吧", "收據機"};
    ui::headless::current().defaultPrinterIndex = 3;
    orders::registerOrderPrinting(&tillPrinting());
    saveTemplate(folder + "/kitchen.fr3", kitchenHead, kitchenLine);
    saveTemplate(folder + "/bar.fr3", barHead, nullptr);
    setting([](ReceiptSetting& r) {
      r.packagePrint = false;
      r.printOne = true;
    });
    // Two kitchens for the noodles, the bar for the tea.
    beef = addProduct("牛肉麵", "9001", 120, noodles, {"廚房一", "廚房二"}, "水吧", u"牛肉麵W");
    dumpling = addProduct("水餃", "9002", 80, noodles, {"廚房一"}, "");
    tea = addProduct("紅茶", "9003", 30, drinks, {}, "水吧");
    soup = addProduct("酸辣湯", "9004", 50, noodles, {"廚房二"}, "水吧");
    ASSERT_GT(beef, 0);
    ASSERT_GT(soup, 0);
  }

  // The tickets of one pass, as a face's reprint button prints them (no
  // receipt).
  template <class Face>
  std::vector<Ticket> reprint(Face& f) {
    jobs().clear();
    question("重印收據碼?", false);
    question("重印單貼碼?", true);
    EXPECT_TRUE(f.rePrintButton.click());
    EXPECT_TRUE(responder().pending().empty());
    std::vector<Ticket> out;
    for (const ui::PrintJob& j : jobs()) out.push_back(ticketOf(j));
    return out;
  }
  static std::vector<Ticket> on(const std::vector<Ticket>& all, const std::string& printer) {
    std::vector<Ticket> out;
    for (const Ticket& t : all)
      if (t.printer == printer) out.push_back(t);
    return out;
  }
  static std::vector<Ticket> kitchenOnly(const std::vector<Ticket>& all) {
    std::vector<Ticket> out;
    for (const Ticket& t : all)
      if (!t.head.empty() && t.head[0] == "H") out.push_back(t);
    return out;
  }
  static std::vector<Ticket> barOnly(const std::vector<Ticket>& all) {
    std::vector<Ticket> out;
    for (const Ticket& t : all)
      if (!t.head.empty() && t.head[0] == "B") out.push_back(t);
    return out;
  }
  // Lines of the order in set-meal groups (as the set-meal panel makes them).
  template <class Face>
  static void groups(Face& f, const std::vector<std::int32_t>& packages) {
    for (std::size_t i = 0; i < packages.size() && i < f.order().lines.size(); ++i)
      f.order().lines[i].package = packages[i];
  }

  std::int32_t noodles = 0, drinks = 0, beef = 0, dumpling = 0, tea = 0, soup = 0;
};

}  // namespace ticket_test
