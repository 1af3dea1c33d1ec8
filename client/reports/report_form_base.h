#pragma once
// TReportFormBase: the frame of every report screen. A report button asks
// the server's report service for one named report (REPORT), reads the
// reply's rows into the one grid, appends the totals row, hides what the
// employee may not see of costs, restores the column widths the terminal
// keeps for that report, and offers sorting by a column, a double click for
// the detail of a row, printing and export. A screen derived from it adds
// its controls, its report buttons and what a double click opens.
//
// Reading never passes the reply: a broken link or a reply shorter than
// the report drops the rows read, keeps the heading row, adds no totals
// and says "無法連線, 請從新連線."; a code the server refuses (one empty
// text) is an empty report.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/datetime.h"
#include "link/message/report_codes.h"
#include "ui/actions.h"
#include "ui/form_kit.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class WWWconnection;
class TPrintPreviewForm;
class TPhotoListFRForm;

class TReportFormBase : public ui::TForm {
  UI_CLASS(TReportFormBase, ui::TForm)
  explicit TReportFormBase(ui::TComponent* owner);
  ~TReportFormBase() override;

  ui::TPanel Panel2{this, "Panel2"};
  ui::TLabel hint{this, "hint"};
  ui::TButton exportButton{this, "exportButton"};
  ui::TButton printButton{this, "printButton"};
  ui::TButton closeButton{this, "closeButton"};
  ui::TAdvStringGrid grid{this, "grid"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction printAction{this, "printAction", &ActionList1};
  ui::TAction exportAction{this, "exportAction", &ActionList1};
  ui::TAction closeAction{this, "closeAction", &ActionList1};
  ui::TAction helpAction{this, "helpAction", &ActionList1};
  ui::TAction resetColAction{this, "resetColAction", &ActionList1};

  // The client's connection (set by the opener; never opened or closed here).
  WWWconnection* connection = nullptr;
  // The report the grid shows (0: none): it selects the drill-down, the
  // sort, the print layout and the kept widths.
  std::int32_t reportType = 0;
  // Columns after it are drawn and printed right-aligned.
  std::int32_t lastTextColumn = 0;
  // The third title line of the printout.
  std::string printSubtitle;
  // The logged-in employee's cost right (read when the form is made).
  bool costRight = false;
  // Cell borders on the printout.
  bool printBorders = true;

  // ---- handlers ----
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void gridCanSort(ui::TObject* sender, int col, bool& doSort);
  void gridClickSort(ui::TObject* sender, int col);
  void gridDblClickCell(ui::TObject* sender, int row, int col);
  virtual void printActionExecute(ui::TObject* sender);
  virtual void exportActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
  virtual void resetColActionExecute(ui::TObject* sender);
  void closeActionExecute(ui::TObject* sender);

  // Rows below the heading, the totals row included.
  int dataRows() const { return grid.RowCount() - 1; }

 protected:
  // ---- what a screen says about its reports ----
  // Whether a report type keeps its column widths.
  virtual bool keepsWidths(int type) const;
  // The first column sorted by amount (-1: none); sorting is refused
  // altogether for a type that answers -2.
  virtual int firstNumberColumn(int type) const;
  // The grid's own comparison, no preparation (the totals row still stays
  // last).
  virtual bool sortsAsGrid(int type) const;
  // Sorting however few rows there are (else refused at 3 rows or fewer).
  virtual bool sortsAtAnySize() const { return false; }
  // A double click on a data row (never the heading, nor the last row
  // while that is the totals).
  virtual void openDetail(int row, int col);
  // The grid's last row holds the totals (it opens nothing).
  virtual bool lastRowIsTotals() const { return true; }
  // The second and third title lines of the printout (the first is the
  // shop's name).
  virtual void printTitles(std::string& line2, std::string& line3);
  // The printout laid out on the preview (the grid at (50, 150) by
  // default); false: printing was done another way and no preview shows.
  virtual bool layOutPrint(TPrintPreviewForm& preview);
  std::string helpPage = "/client_help/branchReport.htm";

  // ---- running a report ----
  // Steps before the request: the widths left on the grid are kept when
  // the same report runs again; the type, alignment, hint (null: hidden)
  // and caption are set.
  void beginReport(int type, const std::string& caption, int lastText, const char* hintText);
  // The grid reset to one heading row of these columns.
  void setReportColumns(std::initializer_list<ui::kit::GridColumn> columns);
  void setReportColumns(const std::vector<ui::kit::GridColumn>& columns);
  // The request: the code, its parameters, sent as REPORT. False when the
  // link broke (said, the grid keeps its heading).
  void putCode(ReportCodeText code);
  void putInt(std::int32_t value);
  void putByte(std::int8_t value);
  void putText(const std::string& text);
  void putStamp(const dbDateTime& date) { putInt(date.getStamp()); }
  bool sendReport();
  // Reads the reply under the guard: `read` reads fields with nextText and
  // nextInt and appends rows; a reply cut short drops every row read,
  // keeps the heading and says so (false).
  bool readReply(const std::function<void()>& read);
  // The reply of a plain list of text rows: rows until an empty first
  // text, each of as many texts as the shape of the code sent says
  // (link/message/report_codes.h).
  bool readTextRows();
  std::string nextText();
  std::int32_t nextInt();
  double nextDouble();
  float nextFloat();
  // A reply of one empty text where a report's own layout was due: the
  // server refused the report (the employee lacks its right). Read.
  bool refusedReply();
  // Nothing of the reply is left to read.
  bool replyEnded() const;
  // A new row at the end, every cell empty: its index.
  int addRow();
  // Without the cost right: the columns get width 0 and every row below
  // the heading holds `fill` there (kept hidden after the saved widths).
  void hideCostColumns(std::initializer_list<int> columns, const char* fill);
  // The totals row: `label` in `labelCol`, the sums of `sums` over the data
  // rows in the short money form.
  void appendTotals(int labelCol, const std::string& label, std::initializer_list<int> sums);
  // Last steps: the heading fixed when there are rows below it, the kept
  // widths applied (cost columns stay hidden).
  void finishReport();

  // The sales of one employee with their commission over every branch
  // ("SO_COMMISSION_EMP", the employee by name): the columns, the request,
  // a row per sale (its object id in column 0) and the totals row after
  // the server's end mark; an employee the server does not know (the end
  // mark alone) gets no totals row. False when the link broke (said).
  bool readCommissionSales(const dbDateTime& from, const dbDateTime& to, const std::string& employeeName);

  // The picture print of a report: whether the program folder holds the
  // template and the user wants the product pictures ("是否列印貨品圖案?");
  // then the data rows (the totals row left out) printed through the
  // picture form with the totals row's quantity and amount (and cost, when
  // the form has a cost total).
  bool wantsPictures(const char* templateName);
  void printPictures(TPhotoListFRForm& pictures, int quantityCol, int amountCol, int costCol = -1);

  // The texts of the sum of a column over rows 1 to `lastRow`.
  double columnSum(int col, int lastRow) const;
  // The sum of the whole numbers of a column over rows 1 to `lastRow`.
  long long columnIntSum(int col, int lastRow) const;
  // "日期由:" [from] "至" [to] at the start of a screen's top panel.
  static void placePeriod(ui::TPanel& panel, ui::TLabel& fromLabel, ui::TDateTimePicker& from, ui::TLabel& toLabel,
                          ui::TDateTimePicker& to);
  // The pickers of a period: `days` days back from 00:00:00 to today
  // 23:59:59.
  static void showLastDays(ui::TDateTimePicker& from, ui::TDateTimePicker& to, int days);
  // The visible buttons placed two to a line without gaps, from `top` on.
  static void arrangeInPairs(ui::TPanel& panel, const std::vector<ui::TButton*>& buttons, int top);
  // Text of the system's short date of a picker's value.
  static std::string shortDate(const dbDateTime& date) { return date.formatDateLocale(); }

  std::string connectionMessage = "無法連線, 請從新連線.";

 private:
  // The code of the request being built or last sent.
  const char* sentCode_ = "";
  void resetToHeading();
  std::vector<int> costColumns_;
  int sortColumn_ = -1;
  bool sortDescending_ = false;
};
