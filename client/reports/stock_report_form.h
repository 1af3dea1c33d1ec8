#pragma once
// TProductStockReportForm ("貨品存貨報表"): the stock of every product of a
// branch (or of all), of one category or all, as it stood at a date, with
// its unit cost and value and a totals row that stays last after a sort.
// The same screen runs the stock take: counts from the device reader's
// file or from the terminal's count list (TStockTakeForm) are set against
// the stock of the present moment, the differences in quantity and value
// shown, unknown barcodes listed, and "自動調整" books the differences as
// stock adjustments.
#include <cstdint>
#include <string>
#include <vector>

#include "client/reports/report_form_base.h"
#include "ui/date_time.h"

struct CountLine;
class TListForm;

class TProductStockReportForm : public TReportFormBase {
  UI_CLASS(TProductStockReportForm, TReportFormBase)
  explicit TProductStockReportForm(ui::TComponent* owner);
  ~TProductStockReportForm() override;

  ui::TPanel topPanel{this, "topPanel"};
  ui::TLabel branchLabel{this, "branchLabel"}, categoryLabel{this, "categoryLabel"}, toLabel{this, "toLabel"};
  // "所有", then the names in the order of the session's branch list.
  ui::TComboBox branch{this, "branch"};
  // "所有", then the categories (their object ids in categoryOids).
  ui::TComboBox category{this, "category"};
  ui::TCheckBox showZero{this, "showZero"};
  ui::TDateTimePicker toDate{this, "toDate"};
  ui::TButton queryButton{this, "queryButton"};
  ui::TButton readButton{this, "readButton"};
  ui::TButton adjButton{this, "adjButton"};

  std::vector<std::int32_t> categoryOids;

  // 0 for "所有".
  std::int32_t branchOid() const;
  std::int32_t categoryOid() const;

  void FormShow(ui::TObject* sender);
  void queryButtonClick(ui::TObject* sender);
  void readButtonClick(ui::TObject* sender);
  void adjButtonClick(ui::TObject* sender);

  // The stock take of counted lines on the grid the report left: each line
  // onto the first row of its barcode, the unmatched ones collected (their
  // pieces summed), then the totals. Used by both sources.
  struct Unmatched {
    std::vector<CountLine> lines;
    std::int64_t pieces = 0;
  };
  void prepareStockTake();
  void applyCounts(const std::vector<CountLine>& lines, Unmatched& unmatched);
  void totalStockTake();
  bool stockTakeShown() const { return stockTake_; }

 protected:
  bool keepsWidths(int) const override { return false; }
  int firstNumberColumn(int) const override { return 2; }
  void printTitles(std::string& line2, std::string& line3) override;
  bool layOutPrint(TPrintPreviewForm& preview) override;

 private:
  // The report of the moment `at` into the grid; false when it could not
  // be read.
  bool runReport(const dbDateTime& at);
  void showUnmatched(const Unmatched& unmatched);
  bool stockTake_ = false;
};

// Offers the stock report to the branch report.
void registerStockReportForm();
