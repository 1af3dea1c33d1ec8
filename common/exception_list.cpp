/*
 * Shows rows of text that the caller has put into a grid, lets one be picked and prints them. The
 * constructor leaves an empty grid of one cell without fixed rows; the caller sizes and fills it,
 * and may set pickMode, before ShowModal. The grid's own state then drives the rest: its column
 * widths choose the paper's direction, and its fixed rows tell the header from the data in drawing
 * and picking.
 */
#include "common/exception_list.h"

#include <functional>
#include <numeric>

#include "common/print_preview.h"
#include "ui/form_kit.h"

using namespace ui;

TExceptionListForm::TExceptionListForm(TComponent* owner) : TForm(owner) {
  Name = "ExceptionListForm";
  Caption = "列表";
  setClientSize(640, 480);
  topPanel.Align = TAlign::alTop;
  topPanel.Height = 56;
  kit::label(title, topPanel, "Title:", 12, 18, 300);
  kit::place(closeButton, topPanel, 400, 6, 110, 44);
  kit::place(printButton, topPanel, 520, 6, 110, 44);
  kit::bindAction(closeAction, "關閉 Esc", "Esc", std::bind_front(&TExceptionListForm::closeActionExecute, this));
  kit::bindAction(printAction, "列印 F11", "F11", std::bind_front(&TExceptionListForm::printActionExecute, this));
  closeButton.setAction(&closeAction);
  printButton.setAction(&printAction);

  grid.Align = TAlign::alClient;
  grid.Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing;
  grid.setColCount(1);
  grid.setRowCount(1);
  grid.setFixedCols(0);
  grid.setFixedRows(0);
  grid.OnDblClick = std::bind_front(&TExceptionListForm::gridDblClick, this);
  grid.OnDrawCell = std::bind_front(&TExceptionListForm::gridDrawCell, this);
  realign();
}

void TExceptionListForm::closeActionExecute(TObject*) { ModalResult = mrCancel; }

void TExceptionListForm::printActionExecute(TObject*) {
  TPrintPreviewForm preview(this);
  // Widths of 90, 200 and 200 add up to 490 and print upright; a sum above 701 turns the page.
  int widths = std::accumulate(grid.ColWidths.begin(), grid.ColWidths.end(), 0);
  preview.Preview1.Document.setOrientation(widths > 701 ? TPrinterOrientation::poLandscape
                                                        : TPrinterOrientation::poPortrait);
  preview.setTitles(Caption, title.Caption, "");
  preview.printGrid(50, 150, grid, -1);
  preview.ShowModal();
}

void TExceptionListForm::gridDblClick(TObject*) {
  // The row is checked against both ends, so a double click on the header does not count as a
  // pick.
  if (pickMode && grid.Row() >= grid.FixedRows() && grid.Row() < grid.RowCount()) ModalResult = mrOk;
}

void TExceptionListForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  TCanvas& canvas = grid.Canvas;
  canvas.Font.Color = clBlack;
  // Compares the row alone, so the whole line is highlighted, not just one cell; of a selection
  // over several rows only the first is.
  bool selectedTop = row == grid.Selection().Top;
  if (row < grid.FixedRows()) {
    canvas.Brush.Color = grid.FixedColor;
  } else if (selectedTop) {
    canvas.Brush.Color = clHighlight;
    canvas.Font.Color = clWhite;
  } else {
    canvas.Brush.Color = clWhite;
  }
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.FillRect(rect);
  const std::string& text = grid.cell(col, row);
  // Centres the text vertically: in a cell 24 high, text 16 high starts 4 below the top.
  canvas.TextRect(rect, rect.Left + 1, rect.Top + (rect.Height() - canvas.TextHeight(text)) / 2, text);
}
