/*
 * Builds the sales chart screen, asks the server for the figures and draws them as bars. The first
 * showing loads the filter lists, then recordChange clears the filter that the breakdown spreads
 * over, and buildChart sends the request. List positions carry meaning throughout: they pick ids
 * from the parallel id vectors or are sent as numbers themselves, so entries and ids must stay in
 * step. buildChart also fills the hidden grid, from which the export takes its data, while
 * printing uses the chart. The connection must be set before the form is shown.
 */
#include "client/reports/sales_chart_form.h"

#include <algorithm>
#include <cstdlib>

#include "client/catalogue/product_list_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/reports/report_links.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/desktop.h"
#include "common/print_preview.h"
#include "engine/datetime.h"
#include "link/message/message.h"
#include "link/message/report_codes.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// A LISTRECORD list: per row the object id and `texts` texts, the name the
// one at `nameAt`. A broken link or a reply cut short gives no rows.
struct ListedRow {
  std::int32_t oid = 0;
  std::string name;
};
std::vector<ListedRow> listRows(WWWconnection& link, const char* list, bool emptyCondition, int texts, int nameAt) {
  std::vector<ListedRow> rows;
  putString(link, list);
  // The condition follows the list name directly; values put on the link are read in the order
  // they were put.
  if (emptyCondition) putString(link, "");
  if (!orders::exchange(link, LISTRECORD)) return rows;
  try {
    const std::int32_t n = getValue<std::int32_t>(link);
    for (std::int32_t i = 0; i < n; ++i) {
      ListedRow row;
      row.oid = getValue<std::int32_t>(link);
      // Each text is read even when it is not kept, since the next row's id follows the last one.
      // For "Branch", with 3 texts and nameAt 1, the second is kept and the other two are dropped.
      for (int t = 0; t < texts; ++t) {
        std::string text = getString(link);
        if (t == nameAt) row.name = std::move(text);
      }
      rows.push_back(std::move(row));
    }
  } catch (const LinkError&) {
    // Rows read before the break are dropped too, so a list is either complete or empty.
    rows.clear();
  }
  return rows;
}

// A pick-only list with its first entry "所有" (and `more`), then `rows`;
// their ids into `ids`.
void fillList(TComboBox& box, std::vector<std::int32_t>& ids, const std::vector<ListedRow>& rows,
              std::initializer_list<const char*> first) {
  // The id of entry i is ids[i - first.size()]. chosenId relies on this, so its `skip` must equal
  // the number of fixed entries given here.
  box.Items.assign(first.begin(), first.end());
  ids.clear();
  for (const ListedRow& r : rows) {
    box.Items.push_back(r.name);
    ids.push_back(r.oid);
  }
  box.setItemIndex(0);
}

void pickOnly(TComboBox& box, TStrings items) {
  box.Style = TComboBoxStyle::csDropDownList;
  box.Items = std::move(items);
  if (!box.Items.empty()) box.setItemIndex(0);
}

TStrings numbered(int from, int to) {
  // With "所有" at position 0, each number sits at its own index when `from` is 1. buildChart uses
  // this and sends the index as month or day.
  TStrings items{"所有"};
  for (int i = from; i <= to; ++i) items.push_back(std::to_string(i));
  return items;
}

std::string figure(double value) { return formatDecimals(value, -1); }

}  // namespace

TSaleReportForm::TSaleReportForm(TComponent* owner) : TForm(owner) {
  Name = "SaleReportForm";
  Caption = "銷售分析報表";
  WindowState = TWindowState::wsMaximized;
  setClientSize(1000, 680);
  KeyPreview = true;
  using Self = TSaleReportForm;

  // The filters and the breakdown, on two lines at the top.
  kit::dock(Panel2, TAlign::alTop, 76);
  const auto list = [&](TLabel& label, const char* caption, TComboBox& box, int left, int top, int width) {
    kit::label(label, Panel2, caption, left, top + 4);
    kit::place(box, Panel2, left + 64, top, width, 26);
  };
  list(Label1, "貨品類別", productCategory, 8, 8, 120);
  list(Label3, "客戶類別", customerCategory, 204, 8, 120);
  list(Label4, "分店", branch, 400, 8, 120);
  list(Label11, "銷售類別:", soCategory, 596, 8, 120);
  list(Label9, "員工", employee, 792, 8, 120);
  list(Label2, "資料", record, 8, 42, 120);
  list(Label8, "分析數據", data, 204, 42, 120);
  list(Label5, "年", year, 400, 42, 80);
  list(Label6, "月", month, 556, 42, 60);
  list(Label7, "日", day, 692, 42, 60);
  pickOnly(productCategory, {"所有"});
  // The order must match the Breakdown enum: the index is compared with its values and sent to the
  // server.
  pickOnly(record, {"貨品類別", "客戶類別", "分店", "銷售類別", "員工", "年", "月", "日", "時"});
  // "非客戶" has no id of its own, so this list has two entries before its ids where the others have
  // one.
  pickOnly(customerCategory, {"所有", "非客戶"});
  pickOnly(branch, {"所有"});
  pickOnly(year, {"所有"});
  pickOnly(month, numbered(1, 12));
  pickOnly(day, numbered(1, 31));
  // The index is sent as the value kind, and registerSalesChartForm relies on "銷售量" being at index
  // 1.
  pickOnly(data, {"銷售額", "銷售量", "利潤", "成本"});
  pickOnly(employee, {"所有"});
  pickOnly(soCategory, {"所有"});

  // The product, the buttons.
  kit::dock(Panel1, TAlign::alBottom, 56);
  kit::label(Label10, Panel1, "貨品:", 8, 18);
  kit::place(name, Panel1, 48, 14, 200, 26);
  // The text changes only through the product picker, which keeps it in step with productFilter.
  name.ReadOnly = true;
  kit::Row(Panel1, 260, 8, 40)
      .add(searchButton, 80)
      .skip(20)
      .add(queryButton, 100)
      .add(exportButton, 100)
      .add(printButton, 100)
      .add(helpButton, 100)
      .add(closeButton, 100);
  searchButton.Caption = "選擇";
  exportButton.Caption = "輸出";
  exportButton.Hint = "輸出資料";
  exportButton.ShowHint = true;
  kit::bindAction(queryAction, "查詢 F2", "F2", std::bind_front(&Self::queryActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&Self::helpActionExecute, this));
  kit::bindAction(printAction, "列印 F11", "F11", std::bind_front(&Self::printActionExecute, this));
  kit::bindAction(exitAction, "退出 Esc", "Esc", std::bind_front(&Self::exitActionExecute, this));
  queryButton.setAction(&queryAction);
  helpButton.setAction(&helpAction);
  printButton.setAction(&printAction);
  closeButton.setAction(&exitAction);

  // The chart fills the rest; the table behind it is never shown.
  kit::dock(Chart1, TAlign::alClient);
  Series1.setParentChart(&Chart1);
  Series1.MarksVisible = true;
  grid.Visible = false;
  grid.setParent(this);

  searchButton.OnClick = std::bind_front(&Self::searchButtonClick, this);
  soCategory.OnChange = std::bind_front(&Self::searchButtonClick, this);
  record.OnChange = std::bind_front(&Self::recordChange, this);
  exportButton.OnClick = std::bind_front(&Self::exportButtonClick, this);
  OnShow = std::bind_front(&Self::FormShow, this);

  data.setItemIndex(0);
  // Together with the year and month that fillLists chooses, this makes the first chart show the
  // current month day by day.
  record.setItemIndex(byDay);
  productFilter = 0;
  // The label and the breakdown entry are renamed together. buildChart takes the caption for its
  // title and filter line, so the new word appears there as well.
  if (clientSettings().salesByCountry) {
    Label11.Caption = "銷售國家";
    record.Items[bySoCategory] = "銷售國家";
  }
}

TSaleReportForm::~TSaleReportForm() = default;

// ---- the lists ------------------------------------------------------------------------

void TSaleReportForm::fillLists() {
  // Without a connection the lists keep the fixed entries from the constructor, and buildChart
  // still works with them.
  if (connection == nullptr) return;
  WWWconnection& link = *connection;
  fillList(productCategory, categoryIds, listRows(link, "ProductCategory", false, 2, 1), {"所有"});
  fillList(customerCategory, customerCategoryIds, listRows(link, "CustomerCategory", false, 2, 1),
           {"所有", "非客戶"});
  fillList(branch, branchIds, listRows(link, "Branch", false, 3, 1), {"所有"});
  // The client's own branch; "所有" when it is not among them.
  const auto own = std::find(branchIds.begin(), branchIds.end(), static_cast<std::int32_t>(currentBranch.record.oid));
  // The + 1 steps over "所有": a branch at position 2 of branchIds is entry 3 of the box.
  if (currentBranch.record.oid != 0 && own != branchIds.end())
    branch.setItemIndex(static_cast<int>(own - branchIds.begin()) + 1);
  // The only list requested with a condition, and the only one whose name is the third text
  // instead of the second.
  fillList(employee, employeeIds, listRows(link, "Employee", true, 3, 2), {"所有"});

  // The years from the earliest sale's to this one, this one chosen.
  const dbDateTime now = dbDateTime::current();
  // Starts at this year, so a failed request still leaves a usable list with "所有" and the current
  // year.
  int firstYear = now.year();
  putString(link, reportCode("SO_START"));
  if (orders::exchange(link, REPORT) && bytesLeft(link) >= 4) {
    try {
      // The minimum keeps a start in the future from emptying the loop below. A first sale in 2021
      // read in 2024 gives the entries 2021 to 2024.
      firstYear = std::min(firstYear, dbDateTime::fromTime(getValue<std::int32_t>(link)).year());
    } catch (const LinkError&) {
    }
  }
  year.Items = {"所有"};
  for (int y = firstYear; y <= now.year(); ++y) year.Items.push_back(std::to_string(y));
  // The loop above ends at the current year, so the last entry is this year.
  year.setItemIndex(static_cast<int>(year.Items.size()) - 1);
  month.setItemIndex(now.month());
  day.setItemIndex(0);

  fillList(soCategory, soCategoryIds, listRows(link, "SOCategory", false, 2, 1), {"所有"});
}

void TSaleReportForm::FormShow(TObject*) {
  // The lists are read once per showing of the screen, not per query.
  if (!listsFilled_) {
    fillLists();
    // Set even when there was no connection or a list came back empty, so the lists are not asked
    // for again while this form lives.
    listsFilled_ = true;
  }
  // Must follow fillLists, which chooses a branch, year and month. When the breakdown is one of
  // these, its filter has to be cleared again before the chart is built.
  recordChange(&record);
  buildChart();
}

void TSaleReportForm::recordChange(TObject*) {
  // The filter the new breakdown spreads over goes back to "所有".
  switch (record.ItemIndex()) {
    case byProductCategory: productCategory.setItemIndex(0); break;
    case byCustomerCategory: customerCategory.setItemIndex(0); break;
    case byBranch: branch.setItemIndex(0); break;
    case bySoCategory: soCategory.setItemIndex(0); break;
    case byEmployee: employee.setItemIndex(0); break;
    // A year's bar should cover the whole year, so the finer filters month and day are cleared as
    // well; a breakdown by month clears the day for the same reason.
    case byYear:
      year.setItemIndex(0);
      month.setItemIndex(0);
      day.setItemIndex(0);
      break;
    case byMonth:
      month.setItemIndex(0);
      day.setItemIndex(0);
      break;
    case byDay: day.setItemIndex(0); break;
    // The breakdown by hour clears nothing, so the hours of one chosen day or month can be
    // charted.
    default: break;
  }
}

std::int32_t TSaleReportForm::chosenId(const TComboBox& list, const std::vector<std::int32_t>& ids, int skip) {
  // With skip 2, entry 3 gives i = 1, the second id. Fixed entries and an empty choice (-1) give a
  // negative i and so 0, which stands for no filter.
  const int i = list.ItemIndex() - skip;
  return i >= 0 && i < static_cast<int>(ids.size()) ? ids[static_cast<std::size_t>(i)] : 0;
}

// ---- the chart ------------------------------------------------------------------------

void TSaleReportForm::buildChart() {
  // Every value is taken from the lists before the request starts.
  std::string filters;
  if (productFilter != 0) filters += " 貨品: " + name.Text();
  categoryFilter = chosenId(productCategory, categoryIds, 1);
  if (categoryFilter != 0) filters += " 貨品類別: " + productCategory.Text();
  // Three cases share this value: 0 for all, -1 for "非客戶" and otherwise a category id. "非客戶" is
  // tested first because chosenId would return 0 for it, the same as for "所有".
  std::int32_t customer = 0;
  if (customerCategory.ItemIndex() == 1) {
    customer = -1;
    filters += " 客戶類別: 非客戶";
  } else if ((customer = chosenId(customerCategory, customerCategoryIds, 2)) != 0) {
    filters += " 客戶類別: " + customerCategory.Text();
  }
  const std::int32_t branchId = chosenId(branch, branchIds, 1);
  if (branchId != 0) filters += " 分店: " + branch.Text();
  const std::int32_t soCategoryId = chosenId(soCategory, soCategoryIds, 1);
  if (soCategoryId != 0) filters += " " + Label11.Caption + soCategory.Text();
  const std::int32_t employeeId = chosenId(employee, employeeIds, 1);
  if (employeeId != 0) filters += " 員工: " + employee.Text();
  // The year's index is not the year itself, so the number is read from the entry's text; "所有"
  // gives 0.
  const std::int32_t y = year.ItemIndex() >= 1 ? std::atoi(year.Text().c_str()) : 0;
  if (y != 0) filters += " 年: " + year.Text();
  // The index is the month number already. The maximum turns -1, no entry chosen, into 0 for all
  // months.
  const std::int32_t m = std::max(0, month.ItemIndex());
  if (m != 0) filters += " 月: " + month.Text();
  const std::int32_t d = std::max(0, day.ItemIndex());
  if (d != 0) filters += " 日: " + day.Text();
  // The clamp also keeps the index inside titleWords below.
  const std::int32_t breakdown = std::clamp(record.ItemIndex(), 0, static_cast<int>(byHour));
  const std::int32_t kind = std::clamp(data.ItemIndex(), 0, 3);

  // Cleared before the request, so a failed exchange leaves an empty chart under the new title,
  // not old bars under it.
  Series1.Clear();
  Chart1.Title.clear();
  grid.setColCount(2);
  grid.setRowCount(1);
  grid.Cells[0][0] = "數據";
  grid.Cells[1][0] = "數值";
  // The empty slot belongs to bySoCategory, whose word comes from Label11. It must never reach the
  // std::string below, which cannot be built from a null pointer.
  static const char* const titleWords[] = {"貨品類別", "客戶類別", "分店", nullptr, "員工",
                                           "每年",     "每月",     "每日", "每小時"};
  const std::string word = breakdown == bySoCategory ? Label11.Caption : titleWords[breakdown];
  Chart1.Title = {word + data.Text() + "分析報表", filters};
  if (connection == nullptr) return;

  WWWconnection& link = *connection;
  putString(link, reportCode("SO_ANALYSE_BAR"));
  // These eleven values carry no names in the request, so their order is their only meaning and
  // must not change.
  for (std::int32_t v : {productFilter, categoryFilter, customer, branchId, soCategoryId, employeeId, y, m, d,
                         breakdown, kind})
    putValue<std::int32_t>(link, v);
  if (!orders::exchange(link, REPORT)) return;

  // The labels of the bars that come as one value each.
  TStrings labels;
  // Drops "所有", which has no bar. In the customer list "非客戶" stays, so the first value of that
  // reply is matched to it.
  const auto entriesOf = [&](const TComboBox& box) { return TStrings(box.Items.begin() + 1, box.Items.end()); };
  switch (breakdown) {
    case byCustomerCategory: labels = entriesOf(customerCategory); break;
    case byBranch: labels = entriesOf(branch); break;
    case bySoCategory: labels = entriesOf(soCategory); break;
    case byEmployee: labels = entriesOf(employee); break;
    case byYear: labels = entriesOf(year); break;
    case byMonth: labels = TStrings(month.Items.begin() + 1, month.Items.end()); break;
    case byDay: labels = TStrings(day.Items.begin() + 1, day.Items.end()); break;
    case byHour:
      // Hours have no list on the screen, so the labels 0 to 23 are made here and 24 values are
      // expected.
      for (int h = 0; h < 24; ++h) labels.push_back(std::to_string(h));
      break;
    default: break;
  }
  // Palette positions count from 0 for product categories and hours.
  const int colorFrom = breakdown == byProductCategory || breakdown == byHour ? 0 : 1;
  double total = 0;
  std::vector<std::pair<std::string, double>> bars;
  try {
    if (breakdown == byProductCategory) {
      // Product categories come as pairs of label and value, ended by an empty label, so the reply
      // decides how many bars there are.
      for (;;) {
        std::string label = getString(link);
        if (label.empty()) break;
        // std::move only casts here. The label is taken over inside emplace_back, after getValue
        // has returned, so a link error at this point adds no bar.
        bars.emplace_back(std::move(label), getValue<double>(link));
      }
    } else {
      // The other breakdowns send bare values, one per label and in label order. If an entry were
      // added to or removed from a list, the later values would fall under the wrong labels.
      for (std::string& label : labels) bars.emplace_back(std::move(label), getValue<double>(link));
    }
  } catch (const LinkError&) {
    // A reply cut short (or refused) draws no bars rather than some.
    bars.clear();
  }
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const auto& [label, value] = bars[i];
    // Row 0 holds the headings, so bar i lands in row i + 1.
    const int row = grid.RowCount();
    grid.setRowCount(row + 1);
    grid.Cells[0][row] = label;
    grid.Cells[1][row] = figure(value);
    Series1.Add(value, label, TChart::DefaultColor(static_cast<int>(i) + colorFrom));
    total += value;
  }
  // Added after the two title lines set earlier. When the exchange fails this point is not reached
  // and no total is shown; a reply cut short shows a total of 0.
  Chart1.Title.push_back("總數: " + figure(total));
  Chart1.Invalidate();
}

// ---- the buttons ----------------------------------------------------------------------

void TSaleReportForm::queryActionExecute(TObject*) { buildChart(); }

void TSaleReportForm::searchButtonClick(TObject*) {
  // The old product is dropped before the picker opens, so cancelling goes back to all products
  // and the chart is rebuilt that way.
  productFilter = 0;
  name.setText("");
  if (productListForm != nullptr) {
    TProductListForm& picker = *productListForm;
    picker.actionPanel.Visible = false;
    if (picker.pick()) {
      const PickedProduct chosen = picker.product(picker.grid.Row());
      productFilter = chosen.oid;
      // Without an id the box stays empty, so it does not name a product that the filter ignores.
      if (chosen.oid != 0) name.setText(chosen.name);
    }
  }
  buildChart();
}

void TSaleReportForm::printActionExecute(TObject*) {
  // The chart on a landscape page of the one print preview, where the
  // printer is chosen and the print confirmed.
  TPrintPreviewForm preview(this);
  // The first title line holds the breakdown and the measure; the form's caption stands in before
  // a chart has been built.
  preview.title1 = Chart1.Title.empty() ? Caption : Chart1.Title.front();
  Chart1.PrintLandscape(preview.Preview1.Document);
  preview.ShowModal();
}

void TSaleReportForm::exportButtonClick(TObject*) {
  TPrintPreviewForm preview(this);
  // This preview is never shown: it only lends its export routine, which gets the hidden grid with
  // labels in column 0 and figures in column 1.
  preview.printedGrid = &grid;
  preview.lastTextColumn = 0;
  preview.exportButtonClick(this);
}

void TSaleReportForm::helpActionExecute(TObject*) { openDocumentIfExists(clientStartDirectory + "/help/anaylse.htm"); }

void TSaleReportForm::exitActionExecute(TObject*) {
  // A modal showing ends through its result, which ShowModal returns to the opener; otherwise the
  // form is closed directly.
  if (Modal()) ModalResult = mrCancel;
  else Close();
}

// ---- the branch report's opener -------------------------------------------------------

void registerSalesChartForm() {
  offerReportScreen(ReportScreen::salesChart, [](const ReportScreenOpening& o) {
    TSaleReportForm form(o.owner);
    // Set before ShowModal, because the first showing already reads the lists and builds the chart
    // over this connection. The form lives on the stack, and ShowModal holds the function until
    // the screen is closed.
    form.connection = o.connection;
    form.branch.Enabled = o.branchEnabled;
    if (o.startMeasure >= 0) form.data.setItemIndex(o.startMeasure);
    // Without the cost right only quantities are shown.
    if (!o.costRight) {
      // Comes after the starting measure and overrides it: an opening with startMeasure 2 but no
      // cost right still begins at entry 1, and the disabled box keeps it there.
      form.data.setItemIndex(1);
      form.data.Enabled = false;
    }
    form.ShowModal();
  });
}
