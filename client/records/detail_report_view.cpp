/*
 * Copies a filled view into a detail report form and shows it modally, unless a replacement viewer
 * has been set, which then receives the view instead.
 */
#include "client/records/detail_report_view.h"

#include <vector>

#include "client/reports/detail_report_form.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// Built on first use, so a viewer can be set before main starts. An empty function means the real
// form is shown.
DetailReportViewer& viewer() {
  static DetailReportViewer v;
  return v;
}

}  // namespace

void setDetailReportViewer(DetailReportViewer v) { viewer() = std::move(v); }

void showDetailReport(TComponent* owner, const DetailReportView& view) {
  if (viewer()) {
    viewer()(owner, view);
    return;
  }
  TDetailReportForm form(owner);
  form.connection = view.connection;
  form.detailMode = view.mode;
  form.customerId = view.customerOid;
  form.periodFrom = view.from;
  form.periodTo = view.to;
  form.lastTextColumn = view.lastLeftColumn;
  form.Caption = view.caption;
  form.title.Caption = view.title;
  std::vector<kit::GridColumn> columns;
  // Bound by reference so that c_str() points into the view's own strings; a copy would be gone
  // after each pass.
  for (const auto& [caption, width] : view.columns) columns.push_back({caption.c_str(), width});
  form.grid.setFixedRows(0);
  form.grid.setRowCount(1);
  form.grid.ClearCells();
  kit::setColumns(form.grid, columns.data(), columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) form.grid.Cells[static_cast<int>(c)][0] = columns[c].header;
  for (const std::vector<std::string>& cells : view.rows) {
    const int row = form.addRow();
    // Cells beyond the declared columns are dropped.
    for (std::size_t c = 0; c < cells.size() && c < columns.size(); ++c) form.grid.Cells[static_cast<int>(c)][row] = cells[c];
  }
  // The totals row stays last whatever the sort.
  form.grid.FixedFooters = view.totalsRow ? 1 : 0;
  form.finishReport();
  form.ShowModal();
}
