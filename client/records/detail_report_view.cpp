#include "client/records/detail_report_view.h"

#include "client/records/list_form.h"

using namespace ui;

namespace {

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
  TListForm list(owner);
  list.Caption = view.caption;
  list.title.Caption = view.title;
  list.lastLeftColumn = view.lastLeftColumn;
  list.selectButton.Visible = false;
  list.grid.setColCount(static_cast<int>(view.columns.size()));
  list.grid.setRowCount(1 + static_cast<int>(view.rows.size()));
  for (std::size_t c = 0; c < view.columns.size(); ++c) {
    list.grid.Cells[static_cast<int>(c)][0] = view.columns[c].first;
    list.grid.ColWidths[static_cast<int>(c)] = view.columns[c].second;
  }
  for (std::size_t r = 0; r < view.rows.size(); ++r) {
    for (std::size_t c = 0; c < view.rows[r].size() && c < view.columns.size(); ++c) {
      list.grid.Cells[static_cast<int>(c)][static_cast<int>(r) + 1] = view.rows[r][c];
    }
  }
  if (!view.rows.empty()) list.grid.setFixedRows(1);
  list.ShowModal();
}
