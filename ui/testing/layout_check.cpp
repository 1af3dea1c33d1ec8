/*
 * Walks a form's control tree and collects layout faults: controls outside their parent, left
 * unplaced or overlapping, and texts too wide for their room. Each visible child is tested against
 * the parent's client area and its later siblings, then for its text, before the walk goes down
 * into it. Text widths come from the running back end, so the findings depend on its fonts. Grids
 * with a draw handler are judged by recording what the handler draws. The faults gather in one
 * list in the order found.
 */
#include "ui/testing/layout_check.h"

#include <algorithm>
#include <sstream>

#include "platform/big5.h"
#include "ui/backend.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

namespace ui::testing {
namespace {

// Climbs from the control to the root, putting each parent in front; an unnamed control shows its
// class, as in "Main.Panel1.TLabel".
std::string pathOf(const TControl& c) {
  std::string path = c.Name.empty() ? std::string(c.ClassName()) : c.Name;
  for (const TWinControl* p = c.Parent(); p; p = p->Parent())
    path = (p->Name.empty() ? std::string(p->ClassName()) : p->Name) + "." + path;
  return path;
}

std::string rectText(const TControl& c) {
  std::ostringstream s;
  s << c.Left << "," << c.Top << " " << c.Width << "x" << c.Height;
  return s.str();
}

// The widest line of a text in the control's font.
int textWidth(const TFont& font, const std::string& big5) {
  int widest = 0;
  std::size_t from = 0;
  // The bound includes the size itself, so an empty text still measures one empty line. A CR LF
  // pair gives an empty piece between its two characters, which cannot raise the maximum.
  while (from <= big5.size()) {
    std::size_t end = big5.find_first_of("\r\n", from);
    if (end == std::string::npos) end = big5.size();
    widest = std::max(widest, backend().textExtent(font, std::string_view(big5).substr(from, end - from)).cx);
    from = end + 1;
  }
  return widest;
}

// Decorations drawn behind controls on purpose.
bool isBackdrop(const TControl& c) { return c.InheritsFrom("TShape") || c.InheritsFrom("TImage"); }

// Whether the control still has the size its class is made with.
bool madeSize(const TControl& c) {
  // Filled once, on the first call, from a fresh control of each class, so the sizes follow the
  // constructors.
  static const std::vector<std::pair<const char*, TSize>> made = [] {
    std::vector<std::pair<const char*, TSize>> sizes;
    auto note = [&sizes](const char* name, const TControl& fresh) { sizes.emplace_back(name, TSize{fresh.Width, fresh.Height}); };
    // Most derived first.
    note("TAdvStringGrid", TAdvStringGrid(nullptr, ""));
    note("TStringGrid", TStringGrid(nullptr, ""));
    note("TButton", TButton(nullptr, ""));
    note("TCheckBox", TCheckBox(nullptr, ""));
    note("TRadioButton", TRadioButton(nullptr, ""));
    note("TComboBox", TComboBox(nullptr, ""));
    note("TMemo", TMemo(nullptr, ""));
    note("TEdit", TEdit(nullptr, ""));
    note("TListBox", TListBox(nullptr, ""));
    note("TGroupBox", TGroupBox(nullptr, ""));
    note("TPageControl", TPageControl(nullptr, ""));
    note("TPanel", TPanel(nullptr, ""));
    return sizes;
  }();
  // The first matching class decides, descendants included: a TALEdit is held to the size of a
  // TEdit. A control of no listed class, such as a label, is never taken as unplaced.
  for (const auto& [name, size] : made)
    if (c.InheritsFrom(name)) return c.Width == size.cx && c.Height == size.cy;
  return false;
}

// The comparisons are strict, so controls that only share an edge, one ending at 50 and the next
// starting there, do not overlap.
bool overlaps(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool contains(const TRect& outer, const TRect& inner) {
  return outer.Left <= inner.Left && outer.Top <= inner.Top && inner.Right <= outer.Right && inner.Bottom <= outer.Bottom;
}

class Checker {
 public:
  std::vector<LayoutFault> faults;

  void add(const char* kind, const TControl& c, std::string detail, const TControl* other = nullptr) {
    faults.push_back({kind, pathOf(c), other ? pathOf(*other) : std::string(), std::move(detail)});
  }

  void checkChildren(const TWinControl& parent) {
    std::vector<const TControl*> shown;
    // A hidden control is left out together with everything inside it.
    for (const TControl* c : parent.controls())
      if (c->Visible && !c->InheritsFrom("TForm")) shown.push_back(c);
    const TRect area = parent.ClientRect();
    // The sheets of a page control share the same place, so they skip the position and overlap
    // tests.
    const bool pages = parent.InheritsFrom("TPageControl");
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const TControl& c = *shown[i];
      if (!pages) {
        // Bounds count from the client area's corner, hence the comparison with 0 and the area's
        // size.
        const TRect r = c.BoundsRect();
        if (r.Left < 0 || r.Top < 0 || r.Right > area.Width() || r.Bottom > area.Height())
          add("outside", c, rectText(c) + " in " + std::to_string(area.Width()) + "x" + std::to_string(area.Height()));
        // A control no one placed stands where it was made, at 0,0 with
        // the size its class gives it.
        if (c.Left == 0 && c.Top == 0 && c.Align == TAlign::alNone && madeSize(c)) add("unplaced", c, rectText(c));
        // Starting after i reports each pair once, under the control that comes first in the
        // parent.
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
          const TControl& d = *shown[j];
          const TRect s = d.BoundsRect();
          if (!overlaps(r, s) || r.Width() <= 0 || r.Height() <= 0 || s.Width() <= 0 || s.Height() <= 0) continue;
          // A backdrop is excused only when it holds the other control entirely; one that covers
          // just part of it is still a fault.
          if ((isBackdrop(c) && contains(r, s)) || (isBackdrop(d) && contains(s, r))) continue;
          add("overlap", c, rectText(c) + " and " + pathOf(d) + " " + rectText(d), &d);
        }
      }
      checkText(c);
      if (auto* w = dynamic_cast<const TWinControl*>(&c)) {
        if (pages) {
          // Only the active sheet is entered; controls on the other pages are checked when the
          // form is checked with their page active.
          if (auto* pc = dynamic_cast<const TPageControl*>(&parent); pc && pc->ActivePage() != &c) continue;
        }
        checkChildren(*w);
      }
    }
  }

  void checkText(const TControl& c) {
    if (auto* l = dynamic_cast<const TLabel*>(&c)) {
      if (l->WordWrap || l->Caption.empty()) return;
      const int w = textWidth(l->Font, l->Caption);
      if (w > l->Width) add("cut", c, "\"" + platform::big5ToUtf8(l->Caption) + "\" needs " + std::to_string(w) + " in " + std::to_string(l->Width));
      return;
    }
    // Stays -1 for classes whose caption is not measured. A button 75 wide leaves 67 pixels for
    // its caption.
    int room = -1;
    if (c.InheritsFrom("TButton")) room = c.Width - 8;
    else if (c.InheritsFrom("TCheckBox") || c.InheritsFrom("TRadioButton")) room = c.Width - 20;
    else if (c.InheritsFrom("TGroupBox")) room = c.Width - 16;
    if (room >= 0 && !c.Caption.empty()) {
      const int w = textWidth(c.Font, c.Caption);
      if (w > room)
        add("cut", c, "\"" + platform::big5ToUtf8(c.Caption) + "\" needs " + std::to_string(w) + " in " + std::to_string(room));
      return;
    }
    if (auto* g = dynamic_cast<const TStringGrid*>(&c)) checkCells(*g);
    if (auto* l = dynamic_cast<const TCustomListBox*>(&c)) checkItems(*l);
  }

  // A list's items within its column (the scroll bar and, in a check list,
  // the box take their room).
  void checkItems(const TCustomListBox& l) {
    const int columns = std::max(1, l.Columns);
    // Six items of 16 pixels need 96, so a one-column list 80 high scrolls; if it is a check list
    // 120 wide, the room is 120 - 24 - 18 = 78.
    const bool scrolls = columns == 1 && static_cast<int>(l.Items.size()) * l.ItemHeight > l.Height;
    const int room = l.Width / columns - (l.InheritsFrom("TCheckListBox") ? 24 : 4) - (scrolls ? 18 : 0);
    for (const std::string& item : l.Items) {
      const int w = textWidth(l.Font, item);
      if (w > room) {
        add("cut", l, "item \"" + platform::big5ToUtf8(item) + "\" needs " + std::to_string(w) + " in " + std::to_string(room));
        // One fault per list is enough, so the first item too wide ends the check.
        return;
      }
    }
  }

  // Draws the cell as the grid's handler does and answers whether a text
  // it writes runs past the cell's edges (a fault is noted).
  bool ownerDrawnCut(const TStringGrid& grid, int col, int row) {
    // The handler draws on the grid's own canvas, so the canvas itself is lent to the recorder.
    // Its font and device must be put back before returning, as the recorder is a local.
    auto& g = const_cast<TStringGrid&>(grid);
    const TRect rect = g.CellRect(col, row);
    if (rect.Width() <= 4) return false;
    RecordingDevice device;
    CanvasDevice* was = g.Canvas.device();
    g.Canvas.setDevice(&device);
    const TFont font = g.Canvas.Font;
    g.Canvas.Font = g.Font;
    g.OnDrawCell(&g, col, row, rect, row < g.FixedRows() ? gdFixed : 0);
    g.Canvas.Font = font;
    g.Canvas.setDevice(was);
    for (const CanvasOp& op : device.ops) {
      if ((op.kind != CanvasOpKind::TextRect && op.kind != CanvasOpKind::TextOut) || op.text.empty()) continue;
      const int w = textWidth(op.font, op.text);
      // A clipped text ends where its clip does.
      const int right = op.kind == CanvasOpKind::TextRect ? std::min(rect.Right, op.rect.Right) : rect.Right;
      const int left = op.kind == CanvasOpKind::TextRect ? std::max(rect.Left, op.rect.Left) : rect.Left;
      // One pixel of overrun is allowed on either side. In a cell from 100 to 160, a 60-pixel
      // TextOut at 102 ends at 162, past the limit of 161, and is noted as 60 from 2 in 60.
      if (op.x < left - 1 || op.x + w > right + 1) {
        add("cut", g, "cell " + std::to_string(col) + "," + std::to_string(row) + " \"" + platform::big5ToUtf8(op.text) +
                          "\" needs " + std::to_string(w) + " from " + std::to_string(op.x - rect.Left) + " in " +
                          std::to_string(rect.Width()));
        return true;
      }
    }
    return false;
  }

  void checkCells(const TStringGrid& g) {
    // The rows in view: the fixed ones and those from the top row.
    std::vector<int> rows;
    // With one fixed row, top row 5 and ten rows visible, this gathers row 0 and then rows 5 to
    // 14. At least one row from the top row is asked for, even when the grid reports none visible.
    for (int r = 0; r < g.FixedRows() && r < g.RowCount(); ++r) rows.push_back(r);
    const int shownRows = std::max(1, g.VisibleRowCount());
    for (int r = std::max(g.TopRow(), g.FixedRows()); r < g.RowCount() && r < g.TopRow() + shownRows; ++r) rows.push_back(r);
    for (int col = 0; col < g.ColCount(); ++col) {
      // Columns beyond the end of ColWidths have the default width.
      const int width = col < static_cast<int>(g.ColWidths.size()) ? g.ColWidths[col] : g.DefaultColWidth;
      // Columns of a pixel or two hold object ids out of sight.
      if (width <= 4) continue;
      for (int r : rows) {
        // The first cut cell ends its column, so a column gives at most one fault.
        if (g.OnDrawCell && ownerDrawnCut(g, col, r)) break;
        // With a handler the stored text is not measured, since the handler decides what is
        // written.
        if (g.OnDrawCell) continue;
        const std::string& text = g.cell(col, r);
        if (text.empty()) continue;
        const int w = textWidth(g.Font, text);
        // Four pixels are kept for the cell's margins: a 57-pixel text needs 61 and is cut in a
        // column of 60.
        if (w + 4 > width) {
          add("cut", g, "cell " + std::to_string(col) + "," + std::to_string(r) + " \"" + platform::big5ToUtf8(text) +
                            "\" needs " + std::to_string(w + 4) + " in " + std::to_string(width));
          break;
        }
      }
    }
  }
};

}  // namespace

// The form's own bounds and caption are not tested, only what stands on it.
std::vector<LayoutFault> checkLayout(const TForm& form) {
  Checker checker;
  checker.checkChildren(form);
  return checker.faults;
}

std::string describeFaults(const std::vector<LayoutFault>& faults) {
  std::string out;
  // One line per fault, the second control shown only for an overlap: "overlap Main.Ok / Main.No:
  // 8,8 75x25 and Main.No 40,8 75x25".
  for (const LayoutFault& f : faults) out += f.kind + " " + f.where + (f.other.empty() ? "" : " / " + f.other) + ": " + f.detail + "\n";
  return out;
}

}  // namespace ui::testing
