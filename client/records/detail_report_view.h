#pragma once
// The report screens' detail view (TDetailReportForm) as record forms use
// it: a form fills a DetailReportView (caption, title, columns, the rows it
// read, how a double click drills down) and shows it. A test puts a
// stand-in viewer here (setDetailReportViewer) to see what would show.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datetime.h"

class WWWconnection;

namespace ui {
class TComponent;
}

struct DetailReportView {
  // What a double click on a row opens: nothing, the sale whose object id
  // is in column 0, or the sales of the row's product to `customerOid` in
  // the period.
  enum Mode : std::int32_t { plain = 0, openSale = 1, customerProduct = 20 };
  WWWconnection* connection = nullptr;
  std::int32_t mode = plain;
  std::int32_t customerOid = 0;
  dbDateTime from, to;
  std::string caption, title;
  // Columns after this one are right-aligned.
  int lastLeftColumn = 2;
  // Caption and width of each column (column 0 the object id).
  std::vector<std::pair<std::string, int>> columns;
  std::vector<std::vector<std::string>> rows;
  // The last row is a totals row (never sorted, never drilled into).
  bool totalsRow = false;
};

using DetailReportViewer = std::function<void(ui::TComponent* owner, const DetailReportView& view)>;

// A stand-in viewer (an empty one takes it back).
void setDetailReportViewer(DetailReportViewer viewer);
// Shows the view modally in the detail report form (or the stand-in).
void showDetailReport(ui::TComponent* owner, const DetailReportView& view);
