// A record form printed as it looks: each control drawn on the preview's
// page at its own place, by its kind.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/print_preview.h"
#include "ui/date_time.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

using namespace ui;

namespace {

// Keeps the canvas's pen and brush and puts them back at the end.
class SavedPenAndBrush {
 public:
  // Takes copies of the pen and brush but only a reference to the canvas, which must outlive this
  // object.
  explicit SavedPenAndBrush(TCanvas& canvas) : canvas_(canvas), pen_(canvas.Pen), brush_(canvas.Brush) {}
  ~SavedPenAndBrush() {
    canvas_.Pen = pen_;
    canvas_.Brush = brush_;
  }
  SavedPenAndBrush(const SavedPenAndBrush&) = delete;
  SavedPenAndBrush& operator=(const SavedPenAndBrush&) = delete;

 private:
  TCanvas& canvas_;
  TPen pen_;
  TBrush brush_;
};

// A frame in silver around a box; the pen's colour is put back.
void silverFrame(TCanvas& canvas, const TRect& box) {
  const TColor before = canvas.Pen.Color;
  canvas.Pen.Color = clSilver;
  // A clear brush keeps the inside of the box from being painted over. Afterwards the style is
  // solid, whatever it was before, so a caller who needs it clear must set it again.
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.Rectangle(box);
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Pen.Color = before;
}

// Leaves the pen at the second point; the check box's tick goes on from there with a bare LineTo.
void line(TCanvas& canvas, int x1, int y1, int x2, int y2) {
  canvas.MoveTo(x1, y1);
  canvas.LineTo(x2, y2);
}

// Matches the exact class name, so a derived class with its own name does not pass, unlike with
// InheritsFrom.
bool isClass(const TControl& c, const char* name) { return std::string_view(c.ClassName()) == name; }

}  // namespace

// Draws a container's controls with x, y as its corner. drawControl calls back here for panels and
// group boxes, so nesting is followed to any depth. byComponents chooses between the components
// the container owns and the controls that sit directly in it; a container of the wrong kind gives
// an empty list.
void TPrintPreviewForm::addControls(TComponent* container, int x, int y, bool byComponents) {
  if (!container) return;
  // A copy: drawing never adds components, but a list is not walked while
  // something might change it.
  std::vector<TControl*> drawn;
  if (byComponents) {
    for (TComponent* c : container->components())
      if (auto* control = dynamic_cast<TControl*>(c)) drawn.push_back(control);
  } else if (auto* parent = dynamic_cast<TWinControl*>(container)) {
    drawn = parent->controls();
  }
  // Must be read before the depth is raised. Only the outermost call sets the scale; nested panels
  // keep it, so the whole form shrinks evenly.
  const bool outermost = formDepth_ == 0;
  if (outermost) {
    // What is laid out must stay on the paper: a form wider than the room
    // right of x is drawn smaller as a whole.
    int right = 0;
    for (const TControl* c : drawn)
      if (c->Visible) right = std::max(right, c->Left + c->Width);
    const TPrintDocument& doc = Preview1.Document;
    const int room = doc.PageWidth() - mmToPagePixels(doc.MarginRight) - x;
    // With right 1000 and room 700 the scale is 0.7, and a control at 500 is drawn 350 right of x.
    // A form that fits is not enlarged.
    formScale_ = right > room && room > 0 ? static_cast<double>(room) / right : 1.0;
  }
  struct Depth {
    TPrintPreviewForm& form;
    bool outermost;
    // Being a destructor, it lowers the depth and resets the scale even if drawing throws, so the
    // next form starts afresh.
    ~Depth() {
      --form.formDepth_;
      if (outermost) form.formScale_ = 1.0;
    }
  } depth{*this, outermost};
  ++formDepth_;
  for (TControl* c : drawn) drawControl(c, x, y, byComponents);
}

void TPrintPreviewForm::drawLines(const std::vector<std::string>& lines, int x, int y, int step, double reserve) {
  TPrintDocument& doc = Preview1.Document;
  const int limit = static_cast<int>(doc.PageHeight() - reserve);
  TCanvas& canvas = doc.Canvas();
  int base = y, first = 0;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    // The line is drawn first and its place checked afterwards, so the line that passes the limit
    // still prints on the old page. From y 100 with step 20 and limit 150, lines stand at 100,
    // 120, 140 and 160; then the page turns and the fifth is at 70.
    const int at = base + (i - first) * step;
    canvas.TextOut(x, at, lines[static_cast<std::size_t>(i)]);
    // The last line never turns the page, which would leave an empty one behind.
    if (at <= limit || i + 1 >= static_cast<int>(lines.size())) continue;
    // Without pagination the remaining lines are dropped.
    if (!paginateText) return;
    // The rest goes on a new page, the next line one step below 50.
    doc.NewPage();
    base = 50;
    first = i;
  }
}

void TPrintPreviewForm::drawControl(TControl* control, int x, int y, bool byComponents) {
  // A hidden panel is skipped together with everything in it.
  if (!control || !control->Visible) return;
  TCanvas& canvas = Preview1.Document.Canvas();
  const double s = formScale_;
  auto scaled = [s](int pixels) { return s == 1.0 ? pixels : static_cast<int>(std::lround(pixels * s)); };
  const int L = scaled(control->Left), T = scaled(control->Top), W = scaled(control->Width),
            H = scaled(control->Height);
  const int left = x + L, top = y + T;
  canvas.Font = control->Font;
  if (s != 1.0) {
    const TFont& f = control->Font;
    // Keeps the sign of the font's height and at least one pixel, however small the scale. This
    // comes before any text is measured, so alignment uses the scaled font.
    canvas.Font.Height = (f.Height < 0 ? -1 : 1) * std::max(1, scaled(f.pixelHeight()));
  }
  canvas.Brush.Style = TBrushStyle::bsClear;
  auto rightAligned = [&](const std::string& text) { canvas.TextOut(left + W - canvas.TextWidth(text), top, text); };

  if (isClass(*control, "TLabel")) {
    auto& label = static_cast<TLabel&>(*control);
    // Grey labels appear on the form but are left out of the print.
    if (label.Font.Color == clGray || label.Caption.empty()) return;
    if (label.Alignment == TAlignment::taRightJustify) rightAligned(label.Caption);
    else if (label.Alignment == TAlignment::taCenter)
      canvas.TextOut(left + W / 2 - canvas.TextWidth(label.Caption) / 2, top, label.Caption);
    else canvas.TextOut(left, top, label.Caption);
  } else if (isClass(*control, "TEdit")) {
    canvas.TextOut(left, top, static_cast<TEdit&>(*control).Text());
  } else if (isClass(*control, "TumEdit") || isClass(*control, "TALEdit")) {
    // The branch is chosen by name only, so the cast makes sure of the type before the edit is
    // used.
    if (auto* edit = dynamic_cast<TALEdit*>(control)) {
      if (edit->Alignment == TAlignment::taRightJustify) rightAligned(edit->Text());
      else canvas.TextOut(left, top, edit->Text());  // a centred box prints left-aligned
    }
  } else if (control->InheritsFrom("TComboBox")) {
    if (auto* combo = dynamic_cast<TComboBox*>(control)) canvas.TextOut(left, top, combo->Text());
  } else if (isClass(*control, "TMemo")) {
    drawLines(static_cast<TMemo&>(*control).Lines(), left, top, canvas.Font.pixelHeight() + 3, textBottomReserve);
  } else if (isClass(*control, "TRichEdit") || isClass(*control, "TRichEditURL")) {
    if (auto* rich = dynamic_cast<TMemo*>(control))
      drawLines(rich->Lines(), left, top, canvas.Font.pixelHeight(), 80);
  } else if (isClass(*control, "TCheckBox")) {
    auto& box = static_cast<TCheckBox&>(*control);
    canvas.TextOut(left + 20, top, box.Caption);
    canvas.Pen.Color = clBlack;
    // The box is 20 pixels square around the control's left edge, with the caption 20 to the right
    // of that edge. These offsets are not scaled.
    canvas.Rectangle({left - 10, top, left + 10, top + 20});
    if (box.Checked()) {
      line(canvas, left - 7, top + 7, left - 3, top + 17);
      canvas.LineTo(left + 7, top + 3);
    }
  } else if (isClass(*control, "TRadioButton")) {
    auto& radio = static_cast<TRadioButton&>(*control);
    canvas.TextOut(left + 23, top, radio.Caption);
    canvas.Ellipse({left + 3, top + 3, left + 17, top + 17});
    if (radio.Checked()) {
      // The brush is put back because the start of drawControl resets only its style; the black
      // colour would otherwise carry over to later controls.
      const TBrush before = canvas.Brush;
      canvas.Brush.Color = clBlack;
      canvas.Brush.Style = TBrushStyle::bsSolid;
      canvas.Ellipse({left + 7, top + 7, left + 13, top + 13});
      canvas.Brush = before;
    }
  } else if (isClass(*control, "TDateTimePicker")) {
    canvas.TextOut(left, top, DateToStr(static_cast<TDateTimePicker&>(*control).Date()));
  } else if (isClass(*control, "TMaskEdit")) {
    if (auto* edit = dynamic_cast<TCustomEdit*>(control)) canvas.TextOut(left, top, edit->Text());
  } else if (isClass(*control, "TStringGrid") || isClass(*control, "TAdvStringGrid")) {
    printGrid(left, top, static_cast<TStringGrid&>(*control), lastTextColumn);
  } else if (isClass(*control, "TPanel") || isClass(*control, "TGroupBox")) {
    bool framed = true;
    // A group box is no TPanel and so stays framed; a panel loses its frame only when both bevels
    // are off.
    if (auto* panel = dynamic_cast<TPanel*>(control))
      framed = panel->BevelOuter != TBevelCut::bvNone || panel->BevelInner != TBevelCut::bvNone;
    if (framed) silverFrame(canvas, {left, top, left + W, top + H});
    // The caption interrupts the frame's top line, a blank on each side.
    if (!control->Caption.empty()) {
      canvas.Brush.Style = TBrushStyle::bsSolid;
      canvas.Brush.Color = clWhite;
      canvas.TextOut(left + 20, top - 7, " " + control->Caption + " ");
    }
    // This panel's corner becomes the origin, because its children's places count from it.
    addControls(control, left, top, false);
  } else if (isClass(*control, "TCheckListBox")) {
    auto& list = static_cast<TCheckListBox&>(*control);
    silverFrame(canvas, {left, top, left + W, top + H});
    const int columns = list.Columns == 0 ? 1 : list.Columns;
    const int width = W / columns, step = canvas.Font.pixelHeight() + 2;
    const int count = static_cast<int>(list.Items.size());
    int item = 0;
    for (int k = 0; k < columns; ++k) {
      const int column = left + width * k;
      // item runs on across the columns. With 10 items in 3 columns each takes up to 10 / 3 + 1 =
      // 4: items 0 to 3, 4 to 7, then 8 and 9.
      for (int v = 1; item < (count / columns + 1) * (k + 1) && item < count; ++item, v += step) {
        canvas.TextOut(column + 30, top + v, list.Items[static_cast<std::size_t>(item)]);
        canvas.Pen.Color = clBlack;
        canvas.Rectangle({column + 5, top + v, column + 20, top + v + 15});
        if (list.Checked(item)) {
          line(canvas, column + 6, top + v + 5, column + 10, top + v + 15);
          line(canvas, column + 10, top + v + 15, column + 16, top + v + 1);
        }
      }
    }
  } else if (isClass(*control, "TShape")) {
    auto& shape = static_cast<TShape&>(*control);
    // The shape brings its own pen and brush; without this they would stay on the canvas for the
    // controls drawn after it.
    SavedPenAndBrush saved(canvas);
    canvas.Pen = shape.Pen;
    canvas.Brush = shape.Brush;
    const TRect bounds{left, top, left + W, top + H};
    switch (shape.Shape) {
      case TShapeType::stRectangle:
      case TShapeType::stSquare:
      case TShapeType::stRoundSquare:
        // A shape one pixel high serves as a rule and is drawn as a plain line.
        if (H == 1) line(canvas, left, top, left + W, top);
        else canvas.Rectangle(bounds);
        break;
      case TShapeType::stRoundRect:
        canvas.RoundRect(bounds, 5);  // corners of 10 x 10
        break;
      case TShapeType::stEllipse:
      case TShapeType::stCircle:
        canvas.Ellipse(bounds);
        break;
    }
  } else if (isClass(*control, "TImage")) {
    auto& image = static_cast<TImage&>(*control);
    const TBitmap& picture = image.Picture.Bitmap;
    // Leaving here also keeps the divisions below from meeting a width or height of zero.
    if (picture.Empty()) return;
    double scale = 1;
    if (!image.AutoSize)
      scale = std::min(static_cast<double>(W) / picture.Width(), static_cast<double>(H) / picture.Height());
    const int w = static_cast<int>(std::lround(picture.Width() * scale));
    const int h = static_cast<int>(std::lround(picture.Height() * scale));
    canvas.StretchDraw({left, top, left + w, top + h}, picture);
  }
  (void)byComponents;
}
