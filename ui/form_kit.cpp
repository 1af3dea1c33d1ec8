/*
 * Gathers the setup steps that forms repeat for controls, actions and grids. The placing helpers
 * attach a control to its parent before setting its geometry, and Row builds on them by keeping a
 * running x position. The grid helpers set columns and options directly, while fitColumnsToText
 * measures the text, running an owner-drawn grid's handler against a recording device to learn
 * what it writes.
 */
#include "ui/form_kit.h"

#include <algorithm>

#include "ui/actions.h"
#include "ui/graphics.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

namespace ui::kit {

void placeControl(TControl& c, TWinControl* parent, int left, int top, int width, int height) {
  // Without a parent argument the control stays on the parent it already has.
  if (parent) c.setParent(parent);
  c.setBounds(left, top, width, height);
}

void dockControl(TControl& c, TWinControl* parent, TAlign align, int size) {
  if (parent) c.setParent(parent);
  c.Align = align;
  // Only the dimension across the docked side is set; for other alignments the size is ignored.
  if (align == TAlign::alTop || align == TAlign::alBottom) c.Height = size;
  if (align == TAlign::alLeft || align == TAlign::alRight) c.Width = size;
}

TLabel& label(TLabel& l, const std::string& caption, int left, int top, int width) {
  l.Caption = caption;
  l.Left = left;
  l.Top = top;
  // Zero or less means no width was asked for, and the label's own width stays.
  if (width > 0) l.Width = width;
  return l;
}

TLabel& label(TLabel& l, TWinControl& parent, const std::string& caption, int left, int top, int width) {
  l.setParent(&parent);
  return label(l, caption, left, top, width);
}

TAction& bindAction(TAction& a, const std::string& caption, const char* shortcut, TNotifyEvent onExecute) {
  a.setCaption(caption);
  // The pointer is tested before it is read. A missing shortcut or an empty handler leaves what
  // the action already had.
  if (shortcut && *shortcut) a.ShortCut = TextToShortCut(shortcut);
  if (onExecute) a.OnExecute = std::move(onExecute);
  return a;
}

Row::Row(TWinControl& parent, int left, int top, int height, int gap)
    : parent_(parent), x_(left), top_(top), height_(height), gap_(gap) {}

Row& Row::add(TControl& c, int width) {
  placeControl(c, &parent_, x_, top_, width, height_);
  // With left 8 and gap 6, a first control 100 wide puts the next at 114, and another 100 puts the
  // one after at 220.
  x_ += width + gap_;
  return *this;
}

Row& Row::skip(int pixels) {
  // No gap is added here, so this widens the space already left after the last control.
  x_ += pixels;
  return *this;
}

void setColumns(TStringGrid& g, const GridColumn* columns, std::size_t count) {
  g.setColCount(static_cast<int>(count));
  for (std::size_t c = 0; c < count; ++c) {
    g.ColWidths[c] = columns[c].width;
    // Without a fixed row, row 0 holds data, so the header texts are not written.
    if (g.FixedRows() > 0) g.Cells[static_cast<int>(c)][0] = columns[c].header;
  }
}

void setColumns(TStringGrid& g, std::initializer_list<GridColumn> columns) {
  setColumns(g, columns.begin(), columns.size());
}

TStringGrid& surfaceGrid(TStringGrid& g) {
  g.setFixedRows(0);
  g.setFixedCols(0);
  // Clears only these bits; the grid's other options stay as they were.
  g.Options &= ~(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect);
  g.ScrollBars = TScrollStyle::ssNone;
  return g;
}

void fitColumnsToText(TStringGrid& g, int padding) {
  // An owner-drawn grid is measured by what its handler writes (a colour
  // held as a number may be drawn as a word), the others by their cells.
  RecordingDevice recording;
  // The device and font are remembered because measuring an owner-drawn grid changes both on the
  // grid's real canvas.
  CanvasDevice* device = g.Canvas.device();
  const TFont kept = g.Canvas.Font;
  if (g.OnDrawCell) g.Canvas.setDevice(&recording);
  for (int c = 0; c < g.ColCount() && c < static_cast<int>(g.ColWidths.size()); ++c) {
    // Hidden columns (ids kept out of sight) stay hidden.
    if (g.ColWidths[c] <= 4) continue;
    int widest = 0;
    for (int r = 0; r < g.RowCount(); ++r) {
      if (!g.OnDrawCell) {
        const std::string& text = g.cell(c, r);
        if (!text.empty()) widest = std::max(widest, measureText(g.Font, text).cx);
        continue;
      }
      // Each cell starts with an empty recording and the grid's font, so nothing from the previous
      // cell's drawing enters its measurement.
      recording.ops.clear();
      g.Canvas.Font = g.Font;
      const int height = r < static_cast<int>(g.RowHeights.size()) ? g.RowHeights[r] : g.DefaultRowHeight();
      // The handler gets the cell's real size but at the origin, as only text widths matter; the
      // state marks fixed rows and nothing else.
      g.OnDrawCell(&g, c, r, TRect{0, 0, g.ColWidths[c], height}, r < g.FixedRows() ? gdFixed : 0);
      for (const CanvasOp& op : recording.ops)
        if ((op.kind == CanvasOpKind::TextRect || op.kind == CanvasOpKind::TextOut) && !op.text.empty())
          widest = std::max(widest, measureText(op.font, op.text).cx);
    }
    // Widths only grow: text 90 wide with padding 6 turns a width of 80 into 96, but leaves 100
    // alone.
    if (widest + padding > g.ColWidths[c]) g.ColWidths[c] = widest + padding;
  }
  // The recording device is local to this function, so the canvas must be given its own device
  // back before returning.
  g.Canvas.setDevice(device);
  g.Canvas.Font = kept;
  g.Invalidate();
}

}  // namespace ui::kit
