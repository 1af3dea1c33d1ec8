// The sales list against a real ZorvantaServer: sales stored through the
// administrator's link (invoiced, void, a held seat), the list headless with
// the clock fixed on 10 March 2026 12:00 (Taiwan time), the order screens a
// stand-in, the outside invoice-edit program a script that records its
// start, prints read from the preview.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/invoice/invoice_port.h"
#include "client/records/so_list_form.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/seat_shop.h"
#include "common/db_date_time.h"
#include "common/print_preview.h"
#include "platform/clock.h"
#include "schema/client/local_tables.h"
#include "schema/customer.h"
#include "schema/category_code.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"

namespace seat_test {
namespace {

class SalesList : public SeatMap {
 protected:
  void SetUp() override {
    SeatMap::SetUp();
    platform::clock::setFixed(dbDateTime::fromDate(2026, 3, 10, 12).stamp);
    ASSERT_TRUE(localDatabase().open("ZorvantaClient", (clientFolder + "/ZorvantaClient.jov").c_str()));
    stock();
    currentEmployee.clear();
    currentEmployee.record.updatePermission = -1;
    currentEmployee.record.deletePermission = -1;
    currentEmployeeOid = admin.employee();
    currentEmployeeName = "ADMIN";
    branchOids.assign(1, branch);
    programs = dir.path() + "/Bravik";
    clientSettings().invoicePrinterFolder = programs;
  }
  void TearDown() override {
    branchOids.clear();
    currentEmployee.clear();
    currentEmployeeOid = 0;
    SeatMap::TearDown();
  }
  // A sale of `quantity` pieces at 10 on `day` at `hour` (March 2026); its object id.
  std::int32_t sale(std::int32_t id, int day, int hour, int quantity = 1, const char* init = "", std::int32_t count = 0,
                    std::int32_t customer = 0, bool completed = true) {
    SO so;
    so.id = id;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.payment = dbReference<PaymentMethod>(static_cast<oid_t>(payment));
    so.transDate = dbDateTime::fromDate(2026, 3, day, hour);
    so.init = init;
    so.count = count;
    so.completed = completed;
    so.customer = dbReference<Customer>(static_cast<oid_t>(customer));
    so.receive1 = 10.0f * static_cast<float>(quantity);
    SItem line;
    line.product = dbReference<Product>(static_cast<oid_t>(product));
    line.quantity = quantity;
    line.price = 10.0f;
    const std::int32_t oid = ask(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, quantity > 0 ? 1 : 0);
      if (quantity > 0) {
        writeRecord(line, c);
        putValue<std::int32_t>(c, 0);
      }
      if (customer != 0) putString(c, "");
    });
    EXPECT_GT(oid, 0) << id;
    return oid;
  }
  void voidSale(std::int32_t oid) {
    ASSERT_EQ(ask(REMOVE,
                  [oid](WWWconnection& c) {
                    putString(c, "SO");
                    putValue(c, oid);
                    putValue<std::int32_t>(c, 0);
                  }),
              STATUS_DONE);
  }
  void open(TSOListForm& list) {
    list.connection = &link();
    list.branch.Items = {"所有", "總店"};
    list.Show();
  }
  static std::vector<std::string> column(const TSOListForm& list, int col) {
    std::vector<std::string> cells;
    for (int r = 1; r <= list.dataRowCount(); ++r) cells.push_back(list.grid.cell(col, r));
    return cells;
  }
  static void select(TSOListForm& list, const std::string& number) {
    for (int r = 1; r <= list.dataRowCount(); ++r)
      if (list.grid.cell(2, r).ends_with(number)) list.grid.setRow(r);
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The invoice-edit program: a script that records each start.
  void installEditProgram() {
    std::filesystem::create_directories(programs);
    const std::string script = programs + "/Bravedit.exe";
    std::ofstream(script) << "#!/bin/sh\necho started >> \"" << programs << "/starts.log\"\n";
    ::chmod(script.c_str(), 0755);
  }
  // The program runs on its own: its line may come late on a busy machine,
  // and the file exists a moment before the line is in it.
  std::string starts() {
    const std::string log = programs + "/starts.log";
    for (int i = 0; i < 600 && (!std::filesystem::exists(log) || read(log).empty() || read(log).back() != '\n'); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read(log);
  }
  void invoiceSettings(const char* reason1) {
    InvoicePort p;
    p.needInvoice = true;
    p.edUniNo = "12345678";
    p.businessID = "12345678";
    p.representID = "";
    p.reason1 = reason1;
    storeInvoicePort(p);
    localDatabase().commit();
  }

  bool voidedOnServer(std::int32_t oid) {
    // The reply begins with the sale's date and time.
    EXPECT_NE(ask(SELECT,
                  [oid](WWWconnection& c) {
                    putString(c, "SO");
                    putValue(c, oid);
                  }),
              STATUS_REFUSED);
    SO so;
    readRecord(so, link());
    return so.cancel;
  }

  std::string programs;
};

TEST_F(SalesList, FiltersByNumberInvoiceStateAndCustomer) {
  CustomerCategory vip;
  vip.name = "VIP";
  const std::int32_t category = admin.insert("CustomerCategory", vip);
  ASSERT_GT(category, 0);
  Customer c;
  c.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
  c.name = "陳大文";
  c.id = "C1";
  const std::int32_t chan = admin.request(INSERT, [&](WWWconnection& con) {
    putString(con, "Customer");
    writeRecord(c, con);
    putValue<std::int32_t>(con, 0);  // no cards
  });
  ASSERT_GT(chan, 0);
  sale(101, 10, 9, 1, "AB", 12345678);
  sale(102, 10, 10, 1, "CD", 12345678);
  const std::int32_t voided = sale(103, 10, 11, 1, "", 0, chan);
  voidSale(voided);
  sale(104, 1, 10);  // outside today
  TSOListForm list(nullptr);
  open(list);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 2");
  EXPECT_EQ(column(list, 4), (std::vector<std::string>{"否", "否"}));
  EXPECT_EQ(column(list, 3), (std::vector<std::string>{"街客", "街客"}));
  EXPECT_EQ(list.grid.cell(1, 1), "2026/03/10 10:00:00");
  EXPECT_NE(list.totalText.Caption.find("總數量: 2"), std::string::npos) << list.totalText.Caption;

  // The invoice number: track and number, or the number alone.
  list.invoiceNo.setText("AB12345678");
  list.searchButtonClick(nullptr);
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_TRUE(list.grid.cell(2, 1).ends_with("101"));
  list.invoiceNo.setText("12345678");
  list.searchButtonClick(nullptr);
  EXPECT_EQ(list.dataRowCount(), 2);
  list.invoiceNo.setText("AB1234567X");
  list.searchButtonClick(nullptr);
  EXPECT_EQ(list.dataRowCount(), 0) << "a number that is no whole number finds nothing";
  list.invoiceNo.setText("");

  // Unticked "未注銷": only the void sales; ticked again: the others.
  list.cancel.setChecked(false);
  list.searchButtonClick(nullptr);
  EXPECT_EQ(column(list, 4), std::vector<std::string>{"是"});
  // Enter in the customer box searches with it and empties it; the next
  // page load no longer filters on it.
  list.customer.type("大文");
  list.customer.pressKey(ui::vk::Return);
  EXPECT_EQ(column(list, 3), std::vector<std::string>{"陳大文"});
  EXPECT_EQ(list.customer.Text(), "");
  list.customer.type("沒有");
  list.customer.pressKey(ui::vk::Return);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 0");
  list.cancel.setChecked(true);
  list.searchButtonClick(nullptr);
  EXPECT_EQ(list.dataRowCount(), 2);

  // A sale number finds that sale outside the dates, the other boxes ignored.
  list.id.setText("104");
  list.invoiceNo.setText("AB12345678");
  list.searchButtonClick(nullptr);
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_EQ(list.grid.cell(1, 1), "2026/03/01 10:00:00");
  list.id.setText("10X");
  list.searchButtonClick(nullptr);
  EXPECT_EQ(list.dataRowCount(), 0);
}

TEST_F(SalesList, AnEmptyResultKeepsTheSumsAndPrintingStartsAtThePageShown) {
  for (int i = 0; i < 30; ++i) sale(200 + i, 10, 8 + i / 10, 0);
  TSOListForm list(nullptr);
  open(list);
  // Invoices off: tax, net and invoice number hidden; column 13 the total.
  EXPECT_EQ(list.grid.ColWidths[11], 0);
  EXPECT_EQ(list.grid.ColWidths[12], 0);
  EXPECT_EQ(list.grid.ColWidths[14], 0);
  EXPECT_EQ(list.grid.cell(13, 0), "總金額");
  ASSERT_EQ(list.totalRecord.Caption, "總數: 30");
  const int firstPage = list.dataRowCount();
  ASSERT_LT(firstPage, 30);
  const std::string sums = list.totalText.Caption;
  list.nextButtonClick(nullptr);
  const int secondPage = list.dataRowCount();
  responder().expectForm("TPrintPreviewForm").answer([&](ui::TForm& f) {
    auto& preview = dynamic_cast<TPrintPreviewForm&>(f);
    EXPECT_EQ(preview.title1, "銷售列表");
    EXPECT_EQ(preview.title2, sums);
    f.ModalResult = ui::mrCancel;
  });
  list.printActionExecute(nullptr);
  EXPECT_EQ(list.eGrid.RowCount() - 1, secondPage) << "page 2 and later only";
  // Enter with a filter that matches nothing at this offset: no rows, the sums kept.
  list.remark.type("沒有");
  list.remark.pressKey(ui::vk::Return);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 0");
  EXPECT_EQ(list.totalText.Caption, sums);
  expectBox("No record.");
  list.printActionExecute(nullptr);
  (void)firstPage;
}

TEST_F(SalesList, TheImportButtonOpensTheSalesImportOnTheListsLink) {
  TSOListForm list(nullptr);
  open(list);
  responder().expectForm("TSaleImportForm").answer([](ui::TForm& f) { f.ModalResult = ui::mrCancel; });
  list.ImportButton.click();
  EXPECT_TRUE(responder().pending().empty());
}

TEST_F(SalesList, InvoicesOnShowTheTaxColumns) {
  invoiceSettings("");
  TSOListForm list(nullptr);
  EXPECT_EQ(list.grid.cell(13, 0), "含稅總額");
  EXPECT_EQ(list.grid.ColWidths[14], 90);
  EXPECT_EQ(list.grid.ColWidths[11], 80);
}

TEST_F(SalesList, VoidWithoutTheProgramWritesDataTxtAndTheUnvoidRestoresTheStock) {
  std::filesystem::create_directories(programs);
  const std::int32_t before = testing_support::branchStock(link(), product, branch);
  const std::int32_t oid = sale(301, 10, 9, 2, "AB", 123);
  ASSERT_EQ(testing_support::branchStock(link(), product, branch), before - 2);
  TSOListForm list(nullptr);
  open(list);
  ASSERT_EQ(list.dataRowCount(), 1);
  list.grid.setRow(1);
  const std::string number = list.grid.cell(2, 1);
  expectBox("注消銷售編號'" + number + "'?");
  list.pressKey(ui::vk::F4);  // no reason asked: no program
  EXPECT_EQ(list.grid.cell(4, 1), "是");
  EXPECT_EQ(testing_support::branchStock(link(), product, branch), before);
  EXPECT_EQ(read(programs + "/data.txt"), "D\r\n20260310\r\n" + list.grid.cell(14, 1) + "\r\n");
  // Taking the void back: No sends nothing, Yes voids no more and takes the stock again.
  expectBox("銷售編號 '" + number + "' 已注消, 是否取消注消'?", ui::mrCancel);
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.grid.cell(4, 1), "是");
  EXPECT_TRUE(voidedOnServer(oid));
  expectBox("銷售編號 '" + number + "' 已注消, 是否取消注消'?");
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.grid.cell(4, 1), "否");
  EXPECT_FALSE(voidedOnServer(oid));
  EXPECT_EQ(testing_support::branchStock(link(), product, branch), before - 2);
}

TEST_F(SalesList, VoidWithTheProgramAsksAReasonAndStartsItOnce) {
  installEditProgram();
  invoiceSettings("開錯");
  const std::int32_t oid = sale(401, 10, 9, 1, "AB", 123);
  TSOListForm list(nullptr);
  open(list);
  list.grid.setRow(1);
  const std::string number = list.grid.cell(2, 1);
  // Cancelled reason: the sale stays, no file.
  expectBox("注消銷售編號'" + number + "'?");
  responder().expectForm("TInputReasonForm").answer([](ui::TForm& f) {
    auto& d = dynamic_cast<TInputReasonForm&>(f);
    EXPECT_TRUE(d.reason1.Visible);
    EXPECT_EQ(d.reason1.Caption, "開錯");
    EXPECT_FALSE(d.reason2.Visible);
    d.YesAction.Execute();  // nothing typed: stays open
    EXPECT_EQ(d.ModalResult, 0);
    d.NoAction.Execute();
  });
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.grid.cell(4, 1), "否");
  EXPECT_FALSE(voidedOnServer(oid));
  EXPECT_FALSE(std::filesystem::exists(programs + "/Bravedit_data.txt"));
  EXPECT_FALSE(std::filesystem::exists(programs + "/data.txt"));
  // A typed reason: the eight lines and one start.
  expectBox("注消銷售編號'" + number + "'?");
  responder().expectForm("TInputReasonForm").answer([](ui::TForm& f) {
    auto& d = dynamic_cast<TInputReasonForm&>(f);
    d.inputText.type("客人退貨; rm -rf");
    d.inputText.pressKey(ui::vk::Return);
  });
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.grid.cell(4, 1), "是");
  EXPECT_EQ(read(programs + "/Bravedit_data.txt"),
            "CancelInvoice\r\nAB00000123\r\n20260310\r\n12345678\r\n00000000\r\n20260310\r\n12:00:00\r\n"
            "客人退貨; rm -rf\r\n");
  EXPECT_EQ(starts(), "started\n");
}

TEST_F(SalesList, AFileThatCannotBeWrittenIsNamedAndTheVoidStands) {
  installEditProgram();
  // data.txt is a folder here: it cannot be written.
  std::filesystem::create_directories(programs + "/data.txt/x");
  const std::int32_t oid = sale(501, 10, 9);
  TSOListForm list(nullptr);
  open(list);
  list.grid.setRow(1);
  expectBox("注消");
  responder().expectForm("TInputReasonForm").answer([](ui::TForm& f) {
    dynamic_cast<TInputReasonForm&>(f).reason1.Caption = "";
    dynamic_cast<TInputReasonForm&>(f).inputText.setText("重開");
    f.ModalResult = ui::mrOk;
  });
  expectBox("無法寫入檔案: " + programs + "/data.txt");
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.grid.cell(4, 1), "是");
  EXPECT_TRUE(voidedOnServer(oid));
  EXPECT_EQ(starts(), "started\n") << "the cancel file beside it was written";
}

TEST_F(SalesList, ThePickerOpensSettledSalesAndHandsOpenOnesBack) {
  registerSalesRecordForms();
  const std::int32_t settled = sale(601, 10, 9);
  const std::int32_t open = sale(602, 10, 10, 1, "", 0, 0, false);
  const std::int32_t voided = sale(603, 10, 11, 1, "", 0, 0, false);
  voidSale(voided);
  responder().expectForm("銷售列表").answer([&](ui::TForm& f) {
    auto& list = dynamic_cast<TSOListForm&>(f);
    EXPECT_TRUE(list.closeButton2.Visible);
    ASSERT_EQ(list.dataRowCount(), 2);
    // A settled sale opens in the order screen.
    expectScreen([](TStandInOrderForm& s) { s.ModalResult = ui::mrCancel; });
    for (int r = 1; r <= 2; ++r) {
      if (list.grid.cell(0, r) == std::to_string(settled)) ASSERT_TRUE(list.grid.clickCell(3, r));
    }
    EXPECT_EQ(log.storedOrder, settled);
    EXPECT_EQ(f.ModalResult, 0);
    // An open one goes back to the main window.
    for (int r = 1; r <= 2; ++r) {
      if (list.grid.cell(0, r) == std::to_string(open)) ASSERT_TRUE(list.grid.clickCell(3, r));
    }
    EXPECT_EQ(f.ModalResult, ui::mrNo);
  });
  SalesRecordChoice choice;
  choice.connection = &link();
  choice.branches = {{"所有", "總店"}, 0, false};
  EXPECT_EQ(tillForms().showSalesRecords(nullptr, choice), ui::mrNo);
  EXPECT_EQ(choice.order, open);
  tillForms().showSalesRecords = nullptr;
}

TEST_F(SalesList, OpeningASaleHandsTheScreenTheSaleAndReadsItsEnd) {
  const std::int32_t oid = sale(701, 10, 9);
  TSOListForm list(nullptr);
  list.connection = &link();
  // Unseen (seat map, reports): the screen's own prompt runs; refused: nothing shown.
  prepare = [](TStandInOrderForm& s) { s.startAnswer = false; };
  EXPECT_EQ(list.openSale(oid), 0);
  EXPECT_EQ(log.shows, 0);
  prepare = nullptr;
  expectScreen([](TStandInOrderForm& s) {
    EXPECT_TRUE(s.printButtonControl.Visible);
    s.resultValue = -s.resultValue;  // settled in the screen
    s.ModalResult = ui::mrOk;
  });
  EXPECT_EQ(list.openSale(oid), -oid);
  EXPECT_EQ(log.storedOrder, oid);
  EXPECT_TRUE(log.storedCompleted);
  EXPECT_EQ(log.branch, branch);
  EXPECT_TRUE(list.saleCompleted);
  EXPECT_FALSE(list.heldSeatCheckout);
  // The screen's delete: returned as it is, for the caller to carry out.
  expectScreen([](TStandInOrderForm& s) { s.ModalResult = 3; });
  EXPECT_EQ(list.openSale(oid), 3);
  EXPECT_EQ(list.lastScreenResult, 3);
  expectScreen([](TStandInOrderForm& s) { s.ModalResult = 9; });
  list.openSale(oid);
  EXPECT_TRUE(list.heldSeatCheckout);
  // A sale the server does not have.
  expectBox("無法檢視.");
  EXPECT_EQ(list.openSale(999999), 0);
  EXPECT_FALSE(list.saleCompleted);
}

}  // namespace
}  // namespace seat_test
