#pragma once
// TProductReportForm ("貨品進銷報表"): one product in one branch over a
// period. The stock card lists every sale, goods-in, stock correction and
// transfer oldest first with the running stock after each; the product's
// sales, goods-in notes and stock adjustments each have their own list
// with a totals row. A double click opens the document behind a line.
// Opened from the branch report ("貨品進銷") with its branch box, and from
// the product record form ("貨品報表") on that product with the card of
// the last 30 days already shown.
#include <cstdint>
#include <string>
#include <vector>

#include "client/reports/report_form_base.h"
#include "ui/date_time.h"

// One line of the stock card as the server sends it.
struct StockCardLine {
  std::int32_t stamp = 0;
  std::string kind, number, party, price;
  std::int32_t quantity = 0;
  std::string oid;
};

// The card's lines oldest first (equal stamps keep the server's order),
// with the stock after each line: the closing stock less every later
// movement.
std::vector<std::int64_t> orderStockCard(std::vector<StockCardLine>& lines, std::int64_t closing);

class TProductReportForm : public TReportFormBase {
  UI_CLASS(TProductReportForm, TReportFormBase)
  explicit TProductReportForm(ui::TComponent* owner);
  ~TProductReportForm() override;

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel fromLabel{this, "fromLabel"}, toLabel{this, "toLabel"}, branchLabel{this, "branchLabel"},
      nameLabel{this, "nameLabel"};
  ui::TDateTimePicker fromDate{this, "fromDate"};
  ui::TDateTimePicker toDate{this, "toDate"};
  // The names in the order of the session's branch list.
  ui::TComboBox branch{this, "branch"};
  ui::TEdit name{this, "name"};
  ui::TButton searchButton{this, "searchButton"};
  ui::TButton queryButton{this, "queryButton"};
  ui::TButton soButton{this, "soButton"};
  ui::TButton poButton{this, "poButton"};
  ui::TButton stockButton{this, "stockButton"};

  // The chosen product (0: none).
  std::int32_t productOid = 0;

  std::int32_t branchOid() const;
  dbDateTime fromStamp() const;
  dbDateTime toStamp() const;

  void queryButtonClick(ui::TObject* sender);
  void soButtonClick(ui::TObject* sender);
  void poButtonClick(ui::TObject* sender);
  void stockButtonClick(ui::TObject* sender);
  void searchButtonClick(ui::TObject* sender);
  // A double click below the heading (the card has no totals row; the
  // lists' totals row opens nothing).
  void gridDblClick(ui::TObject* sender, int row, int col);

 protected:
  bool keepsWidths(int) const override { return false; }
  // The lines stay in time order: no sort.
  int firstNumberColumn(int) const override { return -2; }
  void printTitles(std::string& line2, std::string& line3) override;

 private:
  // Checks the product, begins the report and sends the request; false
  // when nothing is to be read.
  bool request(int type, ReportCodeText code, const std::string& caption, int lastText,
               std::initializer_list<ui::kit::GridColumn> columns);
  // The three lists: `texts` texts after each stamp, the totals of `sums`.
  void runList(int type, ReportCodeText code, const std::string& caption, int lastText,
               std::initializer_list<ui::kit::GridColumn> columns, int texts, std::initializer_list<int> sums);
};

// Offers the movement report to the branch report and to the product form.
void registerProductReportForm();
