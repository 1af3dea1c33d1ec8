// The sales chart and the daily branch sales against a real server: three
// branches, a customer category with a customer, two sales categories and
// orders over this year and the last; the client's clock on today, the
// forms headless, the product picker the main window's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/reports/daily_branch_sales_form.h"
#include "client/reports/report_links.h"
#include "client/reports/sales_chart_form.h"
#include "client/reports/tests/report_shop.h"
#include "client/session/client_settings.h"
#include "common/amount_format.h"
#include "common/jov_excel.h"
#include "common/print_preview.h"
#include "platform/clock.h"
#include "schema/customer.h"

namespace {

using report_test::ReportShop;
using report_test::SoldLine;

// The server the fixture starts counts hours and days in its own zone: the
// same as the screens' from the start.
const bool taiwanTime = [] {
  setenv("TZ", "CST-8", 1);
  tzset();
  return true;
}();

// The raw bytes of a number as the link carries it.
std::string raw(std::int32_t value) {
  std::string s(sizeof value, '\0');
  std::memcpy(s.data(), &value, sizeof value);
  return s;
}

struct Sale {
  std::int32_t branch;
  int month;  // 0: this month; else a month of last year
  int day, hour;
  std::vector<SoldLine> lines;
  std::int32_t customer = 0, soCategory = 0;
};

class SalesChartShop : public ReportShop {
 protected:
  SalesChartShop() { withMainWindow = true; }

  void SetUp() override {
    ReportShop::SetUp();
    if (HasFatalFailure()) return;
    // The client's clock on today: the server dates "now" by the machine's.
    platform::clock::setFixed(static_cast<std::int64_t>(std::time(nullptr)));
    const dbDateTime now = dbDateTime::current();
    thisYear = now.year();
    thisMonth = now.month();
    north = branch;
    south = admin.addBranch("S", "南店");
    ASSERT_GT(south, 0);
    CustomerCategory vip;
    vip.name = "貴賓";
    vips = admin.insert("CustomerCategory", vip);
    ASSERT_GT(vips, 0);
    Customer chan;
    chan.name = "陳大文";
    chan.category = dbReference<CustomerCategory>(static_cast<oid_t>(vips));
    chanOid = admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "Customer");
      writeRecord(chan, c);
      putValue<std::int32_t>(c, 0);
    });
    ASSERT_GT(chanOid, 0);
    // The new shop's own sales categories include "外帶".
    const std::int32_t n = admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "SOCategory"); });
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t oid = getValue<std::int32_t>(admin.connection());
      getString(admin.connection());
      if (std::string(getString(admin.connection())) == "外帶") takeAways = oid;
    }
    ASSERT_GT(takeAways, 0);
    headOffice = branchOids.front();
    // Each branch sells what it stocks.
    branch = south;
    southTea = addProduct(drinks, "奶茶", "777", 10);
    branch = headOffice;
    officeTea = addProduct(drinks, "豆漿", "778", 5);
    branch = north;
    ASSERT_GT(southTea, 0);
    ASSERT_GT(officeTea, 0);

    // This month: north 110 on the 3rd (60 walk-in at 10:00, 50 to a
    // customer at 15:00, take-away), 60 on the 28th at 20:00; south 30 on
    // the 3rd. Last year: north 200 in June, the head office 30 on 31 Dec.
    const Sale sales[] = {
        {north, 0, 3, 10, {{blackTea, 2, 30}}},
        {north, 0, 3, 15, {{cake, 1, 50}}, chanOid, takeAways},
        {north, 0, 28, 20, {{greenTea, 3, 20}}},
        {south, 0, 3, 11, {{southTea, 1, 30}}},
        {north, 6, 15, 9, {{cake, 4, 50}}},
        {headOffice, 12, 31, 23, {{officeTea, 1, 30}}},
    };
    std::int32_t number = 100;
    for (const Sale& s : sales) store(s, ++number);
    currentBranch.record.oid = static_cast<oid_t>(north);
    till = logIn("BOSS", true);
    reportRequests.clear();
  }
  void TearDown() override {
    currentBranch.clear();
    clientSettings().salesByCountry = false;
    offerReportScreen(ReportScreen::salesChart, {});
    offerReportScreen(ReportScreen::branchSales, {});
    ReportShop::TearDown();
  }

  void store(const Sale& s, std::int32_t number) {
    SO so;
    so.id = number;
    so.branch = dbReference<Branch>(static_cast<oid_t>(s.branch));
    so.payment = dbReference<PaymentMethod>(static_cast<oid_t>(payment));
    so.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
    so.customer = dbReference<Customer>(static_cast<oid_t>(s.customer));
    so.soCategory = dbReference<SOCategory>(static_cast<oid_t>(s.soCategory));
    so.transDate = s.month == 0 ? dbDateTime::fromDate(thisYear, thisMonth, s.day, s.hour)
                                : dbDateTime::fromDate(thisYear - 1, s.month, s.day, s.hour);
    so.startDate = so.transDate;
    so.completed = true;
    const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, static_cast<std::int32_t>(s.lines.size()));
      for (const SoldLine& l : s.lines) {
        SItem line;
        line.product = dbReference<Product>(static_cast<oid_t>(l.product));
        line.quantity = l.quantity;
        line.price = l.price;
        writeRecord(line, c);
        putValue<std::int32_t>(c, 0);
      }
      if (s.customer != 0) putString(c, "");
    });
    ASSERT_GT(oid, 0) << number << ": " << (oid < 0 ? getString(admin.connection()) : std::string());
  }

  // The chart screen on its own link, shown as its opener shows it.
  void open(TSaleReportForm& form) {
    form.connection = &till->connection();
    form.Show();
  }
  // The eleven numbers of the last chart request.
  std::vector<std::int32_t> lastChartRequest() const {
    const std::string code = std::string("SO_ANALYSE_BAR") + '\0';
    for (auto r = reportRequests.rbegin(); r != reportRequests.rend(); ++r) {
      if (r->compare(0, code.size(), code) != 0) continue;
      std::vector<std::int32_t> values(11);
      if (r->size() != code.size() + 44) return {};
      std::memcpy(values.data(), r->data() + code.size(), 44);
      return values;
    }
    return {};
  }
  static std::vector<std::string> labels(const TSaleReportForm& form) {
    std::vector<std::string> out;
    for (const ui::TChartBar& b : form.Series1.bars()) out.push_back(b.label);
    return out;
  }
  static std::vector<double> values(const TSaleReportForm& form) {
    std::vector<double> out;
    for (const ui::TChartBar& b : form.Series1.bars()) out.push_back(b.value);
    return out;
  }
  // The description's part of this year and month.
  std::string period() const { return " 年: " + std::to_string(thisYear) + " 月: " + std::to_string(thisMonth); }
  static int indexOf(const ui::TStrings& items, const std::string& item) {
    const auto at = std::find(items.begin(), items.end(), item);
    return at == items.end() ? -1 : static_cast<int>(at - items.begin());
  }
  static std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
    return out;
  }

  std::unique_ptr<report_test::ShopTill> till;
  int thisYear = 0, thisMonth = 0;
  std::int32_t north = 0, south = 0, headOffice = 0, vips = 0, chanOid = 0, takeAways = 0, southTea = 0, officeTea = 0;
};

// ---- the chart --------------------------------------------------------------------------

TEST_F(SalesChartShop, FirstChartIsThisMonthsDailyAmountsOfTheOwnBranch) {
  TSaleReportForm form(nullptr);
  open(form);
  // The lists as the server has them; the own branch and this month chosen.
  EXPECT_EQ(form.branch.Items, (ui::TStrings{"所有", branchNames[0], "北店", "南店"}));
  EXPECT_EQ(form.branch.Text(), "北店");
  EXPECT_EQ(form.year.Items, (ui::TStrings{"所有", std::to_string(thisYear - 1), std::to_string(thisYear)}));
  EXPECT_EQ(form.year.Text(), std::to_string(thisYear));
  EXPECT_EQ(form.month.ItemIndex(), thisMonth);
  EXPECT_EQ(form.day.Text(), "所有");
  EXPECT_EQ(form.soCategory.Items.front(), "所有");
  EXPECT_EQ(form.soCategory.Items.size(), form.soCategoryIds.size() + 1);
  EXPECT_EQ(form.customerCategory.Items[1], "非客戶");
  EXPECT_EQ(form.record.Text(), "日");
  EXPECT_EQ(form.data.Text(), "銷售額");

  EXPECT_EQ(lastChartRequest(), (std::vector<std::int32_t>{0, 0, 0, north, 0, 0, thisYear, thisMonth, 0, 7, 0}));
  // 31 bars whatever the month's length, "1" to "31".
  EXPECT_EQ(labels(form), numbers(1, 31));
  std::vector<double> expected(31, 0.0);
  expected[2] = 110;
  expected[27] = 60;
  EXPECT_EQ(values(form), expected);
  EXPECT_EQ(form.Chart1.Title, (ui::TStrings{"每日銷售額分析報表", " 分店: 北店" + period(), "總數: 170.00"}));
  // Colours counted from the palette's second entry for days.
  EXPECT_EQ(form.Series1.Bar(0).color, ui::TChart::DefaultColor(1));
  // The hidden table holds the same figures.
  ASSERT_EQ(form.grid.RowCount(), 32);
  EXPECT_EQ(form.grid.cell(0, 0), "數據");
  EXPECT_EQ(form.grid.cell(1, 0), "數值");
  EXPECT_EQ(form.grid.cell(0, 3), "3");
  EXPECT_EQ(form.grid.cell(1, 3), "110.00");
  // The chart draws what the series holds.
  const std::vector<ui::CanvasOp> ops = ui::headless::paint(form.Chart1);
  bool titleDrawn = false;
  for (const ui::CanvasOp& op : ops) titleDrawn = titleDrawn || op.text == "總數: 170.00";
  EXPECT_TRUE(titleDrawn);
}

TEST_F(SalesChartShop, BreakdownsGiveTheirBarsAndResetOnlyTheirFilters) {
  TSaleReportForm form(nullptr);
  open(form);
  form.customerCategory.setItemIndex(2);
  form.employee.setItemIndex(1);

  // Hours: 24 bars "0" to "23"; the change itself asks nothing and keeps
  // every filter.
  const std::size_t asked = reportRequests.size();
  ASSERT_TRUE(form.record.select(TSaleReportForm::byHour));
  EXPECT_EQ(reportRequests.size(), asked);
  EXPECT_EQ(form.branch.Text(), "北店");
  EXPECT_EQ(form.customerCategory.ItemIndex(), 2);
  EXPECT_EQ(form.employee.ItemIndex(), 1);
  form.customerCategory.setItemIndex(0);
  form.employee.setItemIndex(0);
  form.pressKey(ui::vk::F2);
  EXPECT_EQ(labels(form), numbers(0, 23));
  EXPECT_DOUBLE_EQ(values(form)[10], 60);
  EXPECT_DOUBLE_EQ(values(form)[15], 50);
  EXPECT_DOUBLE_EQ(values(form)[20], 60);
  EXPECT_EQ(form.Series1.Bar(0).color, ui::TChart::DefaultColor(0));
  EXPECT_EQ(form.Chart1.Title.front(), "每小時銷售額分析報表");

  // Years: the year, month and day filters go back to "所有"; one bar per
  // year from the earliest sale's.
  ASSERT_TRUE(form.record.select(TSaleReportForm::byYear));
  EXPECT_EQ(form.year.Text(), "所有");
  EXPECT_EQ(form.month.Text(), "所有");
  EXPECT_EQ(form.branch.Text(), "北店");
  form.queryAction.Execute();
  EXPECT_EQ(labels(form), (std::vector<std::string>{std::to_string(thisYear - 1), std::to_string(thisYear)}));
  EXPECT_EQ(values(form), (std::vector<double>{200, 170}));
  EXPECT_EQ(form.Chart1.Title[2], "總數: 370.00");

  // Months of last year over every branch, as quantities.
  ASSERT_TRUE(form.record.select(TSaleReportForm::byMonth));
  form.year.select(1);
  form.branch.select(0);
  form.data.select(1);
  form.queryAction.Execute();
  EXPECT_EQ(labels(form), numbers(1, 12));
  EXPECT_DOUBLE_EQ(values(form)[5], 4);
  EXPECT_DOUBLE_EQ(values(form)[11], 1);
  EXPECT_EQ(form.Chart1.Title[0], "每月銷售量分析報表");
  EXPECT_EQ(form.Chart1.Title[1], " 年: " + std::to_string(thisYear - 1));

  // Branches: the branch filter goes back to "所有"; a bar per branch.
  form.year.select(0);
  form.data.select(0);
  ASSERT_TRUE(form.record.select(TSaleReportForm::byBranch));
  form.queryAction.Execute();
  EXPECT_EQ(labels(form), (std::vector<std::string>{branchNames[0], "北店", "南店"}));
  EXPECT_EQ(values(form), (std::vector<double>{30, 370, 30}));
  EXPECT_EQ(lastChartRequest()[9], 2);
}

TEST_F(SalesChartShop, WalkInSalesAreMinusOneAndTheFirstCustomerBar) {
  TSaleReportForm form(nullptr);
  open(form);
  ASSERT_TRUE(form.record.select(TSaleReportForm::byCustomerCategory));
  form.queryAction.Execute();
  const std::vector<std::string> bars = labels(form);
  ASSERT_FALSE(bars.empty());
  EXPECT_EQ(bars.front(), "非客戶");
  EXPECT_EQ(bars.back(), "貴賓");
  EXPECT_DOUBLE_EQ(values(form).front(), 120);  // north's walk-in sales this month
  EXPECT_DOUBLE_EQ(values(form).back(), 50);
  EXPECT_EQ(form.Chart1.Title[0], "客戶類別銷售額分析報表");

  // Walk-in sales only, by day.
  form.record.select(TSaleReportForm::byDay);
  form.customerCategory.select(1);
  form.queryAction.Execute();
  EXPECT_EQ(lastChartRequest()[2], -1);
  EXPECT_DOUBLE_EQ(values(form)[2], 60);
  EXPECT_EQ(form.Chart1.Title[1], " 客戶類別: 非客戶 分店: 北店" + period());
  // A category sends its id.
  form.customerCategory.select(static_cast<int>(form.customerCategory.Items.size()) - 1);
  form.queryAction.Execute();
  EXPECT_EQ(lastChartRequest()[2], vips);
  EXPECT_DOUBLE_EQ(values(form)[2], 50);
}

TEST_F(SalesChartShop, EveryListIsPickOnly) {
  TSaleReportForm form(nullptr);
  open(form);
  for (ui::TComboBox* box : {&form.productCategory, &form.record, &form.customerCategory, &form.branch, &form.year,
                             &form.month, &form.day, &form.data, &form.employee, &form.soCategory}) {
    EXPECT_EQ(box->Style, ui::TComboBoxStyle::csDropDownList) << box->Name;
    const int before = box->ItemIndex();
    box->setText("99");  // typed text picks nothing in a pick-only list
    EXPECT_EQ(box->ItemIndex(), before) << box->Name;
  }
  form.queryAction.Execute();
  const std::vector<std::int32_t> sent = lastChartRequest();
  ASSERT_EQ(sent.size(), 11u);
  EXPECT_EQ(sent[3], north);
  EXPECT_EQ(sent[9], 7);
}

TEST_F(SalesChartShop, TheProductPickerSetsOrClearsTheProductFilter) {
  TSaleReportForm form(nullptr);
  open(form);
  // Picking a sales category opens the picker; choosing tea filters on it.
  responder().expectForm("TProductListForm").answer([](ui::TForm& f) {
    auto& picker = dynamic_cast<TProductListForm&>(f);
    EXPECT_FALSE(picker.actionPanel.Visible);
    for (int r = 1; r < picker.grid.RowCount(); ++r)
      if (picker.grid.cell(3, r) == "紅茶") picker.grid.setRow(r);
    f.ModalResult = ui::mrOk;
  });
  form.soCategory.select(indexOf(form.soCategory.Items, "外帶"));
  EXPECT_EQ(form.productFilter, blackTea);
  EXPECT_EQ(form.name.Text(), "紅茶");
  EXPECT_EQ(lastChartRequest()[0], blackTea);
  EXPECT_EQ(lastChartRequest()[4], takeAways);
  EXPECT_EQ(form.Chart1.Title[1], " 貨品: 紅茶 分店: 北店 銷售類別:外帶" + period());
  EXPECT_EQ(form.Chart1.Title.size(), 3u);

  // A cancelled pick clears the filter and draws again.
  form.soCategory.setItemIndex(0);
  const std::size_t asked = reportRequests.size();
  responder().expectForm("TProductListForm").answer(ui::mrCancel);
  form.searchButton.click();
  EXPECT_EQ(form.productFilter, 0);
  EXPECT_EQ(form.name.Text(), "");
  EXPECT_EQ(reportRequests.size(), asked + 1);
  EXPECT_EQ(lastChartRequest()[0], 0);
  EXPECT_DOUBLE_EQ(values(form)[2], 110);
}

TEST_F(SalesChartShop, SalesCategoriesAreCountriesWhenTheShopSaysSo) {
  struct Case {
    bool countries;
    const char* label;
  };
  for (const Case c : {Case{false, "銷售類別:"}, Case{true, "銷售國家"}}) {
    SCOPED_TRACE(c.label);
    clientSettings().salesByCountry = c.countries;
    TSaleReportForm form(nullptr);
    open(form);
    EXPECT_EQ(form.Label11.Caption, c.label);
    EXPECT_EQ(form.record.Items[3], c.countries ? "銷售國家" : "銷售類別");
    ASSERT_TRUE(form.record.select(TSaleReportForm::bySoCategory));
    form.queryAction.Execute();
    EXPECT_EQ(form.Chart1.Title[0], std::string(c.label) + "銷售額分析報表");
    // A bar per category in the list's order.
    ASSERT_EQ(labels(form), ui::TStrings(form.soCategory.Items.begin() + 1, form.soCategory.Items.end()));
    const int takeAway = indexOf(form.soCategory.Items, "外帶");
    ASSERT_GT(takeAway, 0);
    EXPECT_DOUBLE_EQ(values(form)[static_cast<std::size_t>(takeAway - 1)], 50);
    // The filter's part of the description.
    ASSERT_TRUE(form.record.select(TSaleReportForm::byDay));
    form.soCategory.setItemIndex(takeAway);
    form.queryAction.Execute();
    EXPECT_EQ(form.Chart1.Title[1], " 分店: 北店 " + std::string(c.label) + "外帶" + period());
  }
}

TEST_F(SalesChartShop, PrintsTheChartLandscapeAndExportsTheTable) {
  TSaleReportForm form(nullptr);
  open(form);
  ui::headless::current().printers = {"辦公室"};
  ui::headless::current().defaultPrinterIndex = 0;
  responder().expectForm("TPrintPreviewForm").answer([](ui::TForm& f) {
    auto& preview = dynamic_cast<TPrintPreviewForm&>(f);
    EXPECT_EQ(preview.Preview1.Document.Orientation(), ui::TPrinterOrientation::poLandscape);
    preview.printButton.click();
    f.ModalResult = ui::mrCancel;
  });
  form.pressKey(ui::vk::F11);
  const std::vector<ui::PrintJob>& jobs = ui::headless::current().printJobs;
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].orientation, ui::TPrinterOrientation::poLandscape);
  EXPECT_EQ(jobs[0].printer, "辦公室");
  const std::vector<std::string> texts = jobs[0].pages.at(0).texts();
  for (const std::string& t : {std::string("每日銷售額分析報表"), " 分店: 北店" + period(), std::string("總數: 170.00"),
                               std::string("110"), std::string("31")})
    EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;

  const std::string sheet = dir.path() + "/chart.xls";
  responder().expect(ui::headless::ModalKind::SaveFile).answerText(sheet);
  responder().expectForm("TYesNoForm").answer(ui::mrNo);
  form.exportButton.click();
  ASSERT_TRUE(std::filesystem::exists(sheet));
  TJovExcel back(sheet);
  EXPECT_EQ(back.getCellText(1, 1), "數據");
  EXPECT_EQ(back.getCellText(2, 4), "110.00");  // a number, shown with the grid's decimals
}

TEST_F(SalesChartShop, TheBranchReportOpensItWithQuantitiesOnlyWithoutTheCostRight) {
  registerSalesChartForm();
  responder().expectForm("TSaleReportForm").answer([&](ui::TForm& f) {
    auto& chart = dynamic_cast<TSaleReportForm&>(f);
    EXPECT_FALSE(chart.branch.Enabled);
    EXPECT_FALSE(chart.data.Enabled);
    EXPECT_EQ(chart.data.Text(), "銷售量");
    EXPECT_EQ(lastChartRequest()[10], 1);
    EXPECT_DOUBLE_EQ(chart.Series1.Bar(2).value, 3);  // three items on the 3rd
    chart.pressKey(ui::vk::Escape);
  });
  ReportScreenOpening o;
  o.connection = &till->connection();
  o.branchEnabled = false;
  o.costRight = false;
  EXPECT_TRUE(openReportScreen(ReportScreen::salesChart, o));
}

// ---- the daily branch sales -------------------------------------------------------------

TEST_F(SalesChartShop, DailyBranchQuantitiesOfAMonthNeverSort) {
  TSaleBranchReportForm form(nullptr);
  form.connection = &till->connection();
  form.Show();
  EXPECT_EQ(form.year.Text(), std::to_string(thisYear));
  EXPECT_EQ(form.month.Text(), std::to_string(thisMonth));
  EXPECT_EQ(form.report.Text(), "金額");
  form.report.select(1);
  form.queryButton.click();
  EXPECT_EQ(form.Caption, "銷售數量每日報表");
  ASSERT_EQ(reportRequests.size(), 1u);
  std::string expected = std::string("SO_ANALYSE") + '\0' + raw(thisYear) + raw(thisMonth) + '\1';
  EXPECT_EQ(reportRequests.back(), expected);
  // Heading, the days with sales (the 3rd and the 28th), the totals.
  ASSERT_EQ(form.grid.ColCount(), 5);
  ASSERT_EQ(form.grid.RowCount(), 4);
  EXPECT_EQ(form.grid.FixedRows(), 1);
  EXPECT_EQ(form.grid.cell(0, 0), "日");
  EXPECT_EQ(form.grid.cell(2, 0), "北店");
  EXPECT_EQ(form.grid.cell(4, 0), "總數");
  EXPECT_EQ(form.grid.cell(0, 1), "3");
  EXPECT_EQ(form.grid.ColWidths[0], 50);
  EXPECT_EQ(form.grid.ColWidths[1], 100);
  const std::string north3 = form.grid.cell(2, 1), total3 = form.grid.cell(4, 1);
  EXPECT_EQ(parseAmount(north3), 3);
  EXPECT_EQ(parseAmount(total3), 4);
  // Never sorted, a double click opens nothing.
  bool sort = true;
  form.grid.OnCanSort(&form.grid, 2, sort);
  EXPECT_FALSE(sort);
  EXPECT_EQ(form.grid.cell(2, 1), north3);
  form.grid.OnDblClickCell(&form.grid, 1, 2);

  // The printout: the shop, the caption, the month.
  responder().expectForm("TPrintPreviewForm").answer([&](ui::TForm& f) {
    auto& preview = dynamic_cast<TPrintPreviewForm&>(f);
    EXPECT_EQ(preview.title2, "銷售數量每日報表");
    EXPECT_EQ(preview.title3, std::to_string(thisYear) + "年 " + std::to_string(thisMonth) + "月");
    f.ModalResult = ui::mrCancel;
  });
  form.printButton.click();
}

TEST_F(SalesChartShop, TheGeneralReportsOpenTheDailyBranchSales) {
  registerDailyBranchSalesForm();
  responder().expectForm("TSaleBranchReportForm").answer([&](ui::TForm& f) {
    auto& days = dynamic_cast<TSaleBranchReportForm&>(f);
    days.queryButton.click();
    EXPECT_EQ(days.grid.RowCount(), 4);  // heading, the 3rd, the 28th, totals
    days.pressKey(ui::vk::Escape);
  });
  ReportScreenOpening o;
  o.connection = &till->connection();
  EXPECT_TRUE(openReportScreen(ReportScreen::branchSales, o));
}

TEST_F(SalesChartShop, DailyBranchYearIsCheckedBeforeTheRequest) {
  TSaleBranchReportForm form(nullptr);
  form.connection = &till->connection();
  form.Show();
  for (const char* typed : {"2O25", "", "二零二五"}) {
    form.year.setText(typed);
    responder().expectMessage("'" + std::string(typed) + "' 不是有效的整數.").answer(ui::mrOk);
    form.queryButton.click();
    EXPECT_TRUE(reportRequests.empty());
  }
  // Nothing was left half-built on the link: the next query is whole.
  form.year.setText(std::to_string(thisYear - 1));
  form.month.select(5);
  form.queryButton.click();
  ASSERT_EQ(reportRequests.size(), 1u);
  EXPECT_EQ(form.Caption, "銷售金額每日報表");
  ASSERT_EQ(form.grid.RowCount(), 3);  // heading, the 15th, totals
  EXPECT_EQ(form.grid.cell(0, 1), "15");
}

TEST_F(SalesChartShop, DailyBranchExportWritesTheHeadingAsRowOneWithoutTheDays) {
  TSaleBranchReportForm form(nullptr);
  form.connection = &till->connection();
  form.Show();
  responder().expectForm("TYesNoForm").answer([](ui::TForm& f) {
    EXPECT_NE(f.transcriptText().find("沒有資料."), std::string::npos);
    f.ModalResult = ui::mrOk;
  });
  form.exportButton.click();

  form.queryButton.click();
  const std::string sheet = dir.path() + "/days.xls";
  responder().expect(ui::headless::ModalKind::SaveFile).answerText(sheet);
  responder().expectForm("TYesNoForm").answer([&](ui::TForm& f) {
    EXPECT_NE(f.transcriptText().find("3資料已成功輸出到" + sheet + ", 開啟嗎?"), std::string::npos)
        << f.transcriptText();
    f.ModalResult = ui::mrNo;
  });
  form.exportButton.click();
  TJovExcel back(sheet);
  // Sheet column c is grid column c: the day column is not there.
  EXPECT_EQ(back.getCellText(1, 1), branchNames[0]);
  EXPECT_EQ(back.getCellText(2, 1), "北店");
  EXPECT_EQ(back.getCellText(4, 1), "總數");
  EXPECT_EQ(back.getCellText(2, 2), form.grid.cell(2, 1));
  EXPECT_EQ(back.getCellText(4, 4), form.grid.cell(4, 3));
  EXPECT_EQ(back.getCellText(5, 1), "");

  // A file that is there is replaced only when the user agrees.
  responder().expect(ui::headless::ModalKind::SaveFile).answerText(sheet);
  responder().expectForm("TYesNoForm").answer(ui::mrNo);
  form.exportButton.click();
  EXPECT_TRUE(std::filesystem::exists(sheet));
}

}  // namespace
