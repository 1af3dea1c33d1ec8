// The consignment report: against the real server (which has no such
// report and answers an unknown code: an empty report), then on rows a
// stand-in answers for "CS" in the server's place: the totals, the
// customer and product pickers, and printing with the photo template or
// the grid.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/records/customer_list_form.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/cs_report_form.h"
#include "client/forms/back_office_forms.h"
#include "client/reports/report_links.h"
#include "client/reports/tests/branch_report_shop.h"

namespace report_test {
namespace {

class CSReport : public BranchReportShop {
 protected:
  using BranchReportShop::prepare;
  // The using-declaration above keeps the inherited prepare overloads callable; without it this
  // overload would hide them.
  void prepare(TCSReportForm& form, WWWconnection& link) {
    form.connection = &link;
    form.Show();
  }
  // Builds the bytes the form should send: customer object id, product object id, then the two
  // ends of the period. The stamps are read back from the form, so a match shows that it sends its
  // own period, not that the period is right; the first test checks that separately.
  std::string request(const TCSReportForm& form, std::int32_t customer, std::int32_t product) const {
    return raw(customer) + raw(product) + raw(form.fromStamp().getStamp()) + raw(form.toStamp().getStamp());
  }
  // Two customers' unsold goods of the test shop's products.
  void standInRows() {
    std::string reply;
    auto row = [&](std::int32_t product, const char* customer, const char* name, const char* quantity,
                   const char* amount, const char* cost) {
      // The order of the seven texts is the order of the grid's columns: product id, date,
      // customer, name, quantity, amount, cost. Changing it here would shift values into the wrong
      // columns.
      for (const std::string& t : {std::to_string(product), std::string("2026/12/01"), std::string(customer),
                                   std::string(name), std::string(quantity), std::string(amount), std::string(cost)})
        reply += text(t);
    };
    row(blackTea, "陳先生", "紅茶", "10", "500", "120");
    row(cake, "李小姐", "蛋糕", "2.5", "75.5", "50");
    reply += text("");
    standIn("CS", reply);
  }
};

TEST_F(CSReport, TheRealServerHasNoConsignmentsAndTheScreenShowsAnEmptyReport) {
  auto till = logIn("BOSS", true);
  TCSReportForm form(nullptr);
  prepare(form, till->connection());
  EXPECT_EQ(form.customer.Text(), "所有");
  EXPECT_EQ(form.product.Text(), "所有");
  // The last 30 days up to the end of today.
  const dbDateTime today = dbDateTime::currentDate();
  // Early in a month the day argument falls below 1, for example -20 on the 10th, so the
  // expectation leans on fromDate carrying it back into the month before.
  EXPECT_EQ(form.fromStamp(), dbDateTime::fromDate(today.year(), today.month(), today.day() - 30));
  EXPECT_EQ(form.toStamp(), dbDateTime::fromDate(today.year(), today.month(), today.day(), 23, 59, 59));
  form.queryButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "寄賣報表");
  // Zero stands for no filter, in the customer's place and in the product's.
  EXPECT_EQ(lastParameters("CS"), request(form, 0, 0));
  EXPECT_EQ(form.grid.rowTexts(0),
            (std::vector<std::string>{"ID", "日期", "客戶", "貨品名稱", "未賣", "總金額", "總成本"}));
  EXPECT_EQ(form.grid.RowCount(), 1);
  // With the heading as the sole row nothing is fixed; once rows follow it, as in the next test,
  // one row is.
  EXPECT_EQ(form.grid.FixedRows(), 0);
}

TEST_F(CSReport, TotalsAndThePickers) {
  standInRows();
  auto till = logIn("BOSS", true);
  TCSReportForm form(nullptr);
  prepare(form, till->connection());
  form.queryButtonClick(nullptr);
  ASSERT_EQ(form.grid.RowCount(), 4);
  EXPECT_EQ(form.grid.FixedRows(), 1);
  EXPECT_EQ(form.grid.rowTexts(3), (std::vector<std::string>{"", "總數", "", "", "12.50", "575.50", "170.00"}));
  // Sorted by value after the text columns; the totals stay last.
  form.grid.clickCell(4, 0);
  // 2.5 comes before 10 by value. Compared as texts, "10" would come first and the cake would stay
  // in row 2.
  EXPECT_EQ(form.grid.cell(3, 1), "蛋糕");
  EXPECT_EQ(form.grid.cell(1, 3), "總數");

  // A cancelled customer pick: all customers, and the query again.
  form.customerOid = 77;
  form.customer.setText("C7");
  int picks = 0;
  // Returning false is the cancel. The count shows that the button really asked, so the cleared
  // filter below cannot come from a picker that was skipped.
  offerCustomerPicker([&](ui::TComponent*, WWWconnection*, CustomerChoice&) {
    ++picks;
    return false;
  });
  std::size_t sent = reportRequests.size();
  form.searchButtonClick(nullptr);
  EXPECT_EQ(picks, 1);
  // The preset 77 is dropped on a cancel. The product picker behaves differently: its filter
  // survives, as the last test checks.
  EXPECT_EQ(form.customerOid, 0);
  EXPECT_EQ(form.customer.Text(), "所有");
  ASSERT_EQ(reportRequests.size(), sent + 1);
  EXPECT_EQ(lastParameters("CS"), request(form, 0, 0));
  // A customer chosen: its number in the box, its object id sent.
  offerCustomerPicker([](ui::TComponent*, WWWconnection*, CustomerChoice& chosen) {
    chosen = {55, "C55", "陳先生"};
    return true;
  });
  form.searchButtonClick(nullptr);
  EXPECT_EQ(form.customer.Text(), "C55");
  EXPECT_EQ(lastParameters("CS"), request(form, 55, 0));

  // Whole numbers of "未賣" stay whole.
  std::string reply = text(std::to_string(cake)) + text("2026/12/01") + text("李小姐") + text("蛋糕") + text("12") +
                      text("10") + text("5") + text("");
  standIn("CS", reply);
  form.queryButtonClick(nullptr);
  // With one line the totals move up to row 2. The quantity total gets decimals when it has a
  // fraction (12.50 before, 12 here), while amount and cost keep two.
  EXPECT_EQ(form.grid.rowTexts(2), (std::vector<std::string>{"", "總數", "", "", "12", "10.00", "5.00"}));
}

TEST_F(CSReport, WithTheTemplateAndYesThePhotoListPrintsInsteadOfTheGrid) {
  standInRows();
  auto till = logIn("BOSS", true);
  ui::headless::current().printers = {"P1"};
  ui::headless::current().defaultPrinterIndex = 0;
  TCSReportForm form(nullptr);
  prepare(form, till->connection());
  form.queryButtonClick(nullptr);
  // No template: no question, the grid with its period.
  expectPrintTitles("寄賣報表", "由" + form.fromStamp().formatDateLocale() + "至" + form.toStamp().formatDateLocale());
  form.printActionExecute(nullptr);

  // The content is no template, yet the photo list prints below, so what changes the form's
  // behaviour is that the file exists.
  std::ofstream(folder + "/csreport.fr3") << "not yet a template";
  // Answering no leads to the same grid preview as having no template, which is why a preview form
  // is expected next.
  expectBox("是否列印貨品圖案?", ui::mrNo);
  responder().expectForm("TPrintPreviewForm").answer(ui::mrCancel);
  form.printActionExecute(nullptr);

  auto& jobs = ui::headless::current().printJobs;
  // Jobs and photo requests are reset so that the counts below belong to the photo list alone.
  jobs.clear();
  photoRequests = 0;
  expectBox("是否列印貨品圖案?", ui::mrOk);
  form.printActionExecute(nullptr);
  ASSERT_EQ(jobs.size(), 1u);
  std::string printed;
  for (const ui::PrintedPage& page : jobs[0].pages)
    for (const std::string& t : page.texts()) printed += t + "|";
  EXPECT_NE(printed.find("紅茶"), std::string::npos) << printed;
  EXPECT_NE(printed.find("蛋糕"), std::string::npos) << printed;
  // The separator added after each text lets this match a text that ends in these two characters,
  // not a longer heading that merely begins with them.
  EXPECT_EQ(printed.find("總數|"), std::string::npos) << "the totals row is no line: " << printed;
  EXPECT_NE(printed.find("12.50"), std::string::npos) << printed;
  // The totals row's amount and cost under the lines.
  EXPECT_NE(printed.find("575.50"), std::string::npos) << printed;
  EXPECT_NE(printed.find("170.00"), std::string::npos) << printed;
  // One photo asked for each line.
  EXPECT_EQ(photoRequests, 2);
}

TEST_F(CSReport, TheCustomerListIsThePickerTheBranchReportOffers) {
  CustomerCategory members;
  members.name = "會員";
  const std::int32_t category = insertRecord("CustomerCategory", members);
  ASSERT_GT(category, 0);
  Customer chen;
  chen.id = "C001";
  chen.name = "陳先生";
  chen.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
  const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& c) {
    putString(c, "Customer");
    writeRecord(chen, c);
    putValue<std::int32_t>(c, 0);
  });
  ASSERT_GT(oid, 0);
  auto till = logIn("BOSS", true);
  registerBranchReportForms();
  ASSERT_TRUE(customerPickerOffered());
  TCSReportForm form(nullptr);
  prepare(form, till->connection());
  responder().expectForm("TCustomerListForm").answer([](ui::TForm& f) {
    auto& list = dynamic_cast<TCustomerListForm&>(f);
    EXPECT_FALSE(list.actionPanel.Visible);
    // A failed ASSERT leaves just this lambda, not the test, and ModalResult would then not be set
    // here. Two rows are the heading and the one customer inserted above.
    ASSERT_EQ(list.grid.RowCount(), 2);
    list.grid.setSelection({0, 1, list.grid.ColCount() - 1, 1});
    f.ModalResult = ui::mrOk;
  });
  form.searchButtonClick(nullptr);
  EXPECT_EQ(form.customerOid, oid);
  EXPECT_EQ(form.customer.Text(), "C001");
  EXPECT_EQ(lastParameters("CS"), request(form, oid, 0));
  // Registering an empty opener takes the branch report back, so the registration does not carry
  // over into later tests.
  registerBackOfficeForm(BackOfficeForm::branchReport, {});
}

class CSReportOnTill : public CSReport {
 protected:
  // Set in the constructor because GoogleTest runs SetUp after it, and the fixture needs to know
  // by then.
  CSReportOnTill() { withMainWindow = true; }
};

TEST_F(CSReportOnTill, ACancelledProductPickKeepsTheFilterAndQueriesAgain) {
  standInRows();
  ASSERT_NE(productListForm, nullptr);
  TCSReportForm form(main.get());
  prepare(form, main->connection);
  form.productOid = blackTea;
  form.product.setText("紅茶");
  responder().expectForm("TProductListForm").answer([](ui::TForm& f) {
    EXPECT_FALSE(dynamic_cast<TProductListForm&>(f).actionPanel.Visible);
    f.ModalResult = ui::mrCancel;
  });
  const std::size_t sent = reportRequests.size();
  form.selectProductButtonClick(nullptr);
  EXPECT_EQ(form.productOid, blackTea);
  EXPECT_EQ(form.product.Text(), "紅茶");
  ASSERT_EQ(reportRequests.size(), sent + 1);
  // The request still carries the product, so the cancel led to a new query with the old filter,
  // not to a query of everything.
  EXPECT_EQ(lastParameters("CS"), request(form, 0, blackTea));
}

}  // namespace
}  // namespace report_test
