#include "client/reports/daily_branch_sales_form.h"

#include <charconv>
#include <vector>

#include "client/reports/report_links.h"
#include "client/reports/sheet_export.h"
#include "common/amount_format.h"
#include "engine/datetime.h"
#include "ui/dialogs.h"
#include "common/typed_number.h"

using namespace ui;

namespace {

// The report type the frame knows this grid by.
constexpr int kDailyBranchSales = 60;

// The year typed: a whole number, or the class library's conversion error.
std::int32_t yearOf(const std::string& text) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw EConvertError(conversionMessage(NumberKind::whole, text));
  return value;
}

}  // namespace

TSaleBranchReportForm::TSaleBranchReportForm(TComponent* owner) : TReportFormBase(owner) {
  Name = "SaleBranchReportForm";
  Caption = "銷售分析報表";
  kit::label(yearLabel, Panel2, "年:", 8, 18);
  kit::place(year, Panel2, 32, 14, 60, 26);
  kit::label(monthLabel, Panel2, "月:", 104, 18);
  kit::place(month, Panel2, 128, 14, 60, 26);
  kit::label(reportLabel, Panel2, "報表:", 200, 18);
  kit::place(report, Panel2, 240, 14, 80, 26);
  kit::place(queryButton, Panel2, 340, 8, 100, 40);
  month.Style = TComboBoxStyle::csDropDownList;
  for (int m = 1; m <= 12; ++m) month.Items.push_back(std::to_string(m));
  report.Style = TComboBoxStyle::csDropDownList;
  report.Items = {"金額", "數量", "利潤"};
  queryButton.Caption = "查詢";
  queryButton.OnClick = std::bind_front(&TSaleBranchReportForm::queryButtonClick, this);
  SaveDialog1.Filter = "Excel File|*.xls";
  SaveDialog1.DefaultExt = "xls";
  helpPage = "/client_help/setting.htm";
  const dbDateTime now = dbDateTime::current();
  year.setText(std::to_string(now.year()));
  month.setItemIndex(now.month() - 1);
  report.setItemIndex(0);
  lastTextColumn = 0;
}

TSaleBranchReportForm::~TSaleBranchReportForm() = default;

void TSaleBranchReportForm::queryButtonClick(TObject*) {
  // The year is read before anything goes into the request: a text that
  // is no number stops here with nothing half-built on the link.
  std::int32_t y = 0;
  try {
    y = yearOf(year.Text());
  } catch (const EConvertError& e) {
    MessageDlg(e.what(), MsgType::mtError, MsgButtons::mbOK);
    return;
  }
  const int kind = std::max(0, report.ItemIndex());
  const char* caption = kind == 0 ? "銷售金額每日報表" : kind == 1 ? "銷售數量每日報表" : "銷售利潤每日報表";
  beginReport(kDailyBranchSales, caption, 0, nullptr);
  setReportColumns(std::vector<kit::GridColumn>{{"", 50}});
  putCode("SO_ANALYSE");
  putInt(y);
  putInt(month.ItemIndex() + 1);
  putByte(static_cast<std::int8_t>(kind));
  if (!sendReport()) return;
  // A refused report (one empty text) is an empty grid, nothing said.
  if (refusedReply()) return;
  readReply([&] {
    const std::int32_t n = nextInt();
    std::vector<kit::GridColumn> columns{{"", 50}};
    for (std::int32_t c = 0; c < n && c < 1000; ++c) columns.push_back({"", 100});
    setReportColumns(columns);
    const int width = grid.ColCount();
    // The first row is the heading ("日", the branches, "總數"); then a
    // row per day and the totals row.
    for (bool heading = true;; heading = false) {
      std::string first = nextText();
      if (first.empty()) return;
      const int row = heading ? 0 : addRow();
      grid.Cells[0][row] = std::move(first);
      for (int c = 1; c < width; ++c) grid.Cells[c][row] = nextText();
    }
  });
  finishReport();
}

void TSaleBranchReportForm::printTitles(std::string& line2, std::string& line3) {
  line2 = Caption;
  line3 = year.Text() + "年 " + month.Text() + "月";
}

void TSaleBranchReportForm::exportActionExecute(TObject*) { exportGridToSheet(grid, SaveDialog1, this); }

void registerDailyBranchSalesForm() {
  offerReportScreen(ReportScreen::branchSales, [](const ReportScreenOpening& o) {
    TSaleBranchReportForm form(o.owner);
    form.connection = o.connection;
    form.ShowModal();
  });
}
