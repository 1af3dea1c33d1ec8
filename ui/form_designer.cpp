/*
 * Lets the user rearrange a window's controls by replacing their mouse handlers for as long as the
 * designer is active. A press selects a control and records the starting point and bounds, later
 * moves compute new bounds from that record, and the release ends the gesture. The selection and
 * drag state are shared by these handlers and by the overlay drawing, and changes to them
 * invalidate the window so that the overlay is redrawn.
 */
#include "ui/form_designer.h"

#include <algorithm>
#include <cmath>

namespace ui {

TFormDesigner::TFormDesigner(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

// The installed handlers capture this designer, so they must be taken off before it goes away.
TFormDesigner::~TFormDesigner() { setActive(false); }

void TFormDesigner::hook(TWinControl& parent) {
  for (TControl* c : parent.controls()) {
    // The program's handlers are saved before being replaced. Controls added after activation are
    // not hooked until the designer is switched off and on again.
    saved_.push_back({c, c->OnMouseDown, c->OnMouseUp, c->OnMouseMove});
    c->OnMouseDown = [this, c](TObject*, TMouseButton button, TShiftState, int x, int y) { press(*c, button, x, y); };
    c->OnMouseMove = [this, c](TObject*, TShiftState, int x, int y) { drag(*c, x, y); };
    c->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { release(); };
    if (auto* inner = dynamic_cast<TWinControl*>(c)) hook(*inner);
  }
}

void TFormDesigner::setActive(bool on) {
  // A repeated activation must do nothing: hooking twice would save the designer's own handlers as
  // the originals.
  if (on == active_) return;
  active_ = on;
  if (on) {
    // Form has to be set before activation, since the controls are hooked only at this moment.
    if (Form != nullptr) hook(*Form);
  } else {
    // saved_ holds plain pointers, so the hooked controls must still exist here.
    for (const Saved& s : saved_) {
      s.control->OnMouseDown = s.down;
      s.control->OnMouseUp = s.up;
      s.control->OnMouseMove = s.move;
    }
    saved_.clear();
    selected_ = nullptr;
    drag_ = Drag::none;
  }
  if (Form != nullptr) Form->Invalidate();
}

int TFormDesigner::snap(int v) const {
  if (!SnapToGrid || GridStep <= 1) return v;
  // Rounds to the nearest grid line, halves away from zero: with a step of 10, 14 gives 10, 15
  // gives 20 and -15 gives -20.
  return static_cast<int>(std::lround(static_cast<double>(v) / GridStep)) * GridStep;
}

void TFormDesigner::press(TControl& c, TMouseButton button, int x, int y) {
  if (button != TMouseButton::mbLeft) return;
  // OnSelectControl fires only when the selection changes, not on each press of the same control.
  if (selected_ != &c) {
    selected_ = &c;
    if (OnSelectControl) OnSelectControl(this, &c);
  }
  // Kept in screen coordinates because the control moves under the pointer during the drag, and
  // its client coordinates move with it.
  start_ = c.ClientToScreen({x, y});
  origin_ = c.BoundsRect();
  // On a 100 by 30 control the grip starts at x 94 and y 24.
  const bool corner = x >= c.Width - kSizeGrip && y >= c.Height - kSizeGrip;
  drag_ = corner ? Drag::sizing : Drag::moving;
  if (Form != nullptr) Form->Invalidate();
}

void TFormDesigner::drag(TControl& c, int x, int y) {
  if (drag_ == Drag::none || selected_ != &c) return;
  const TPoint now = c.ClientToScreen({x, y});
  const int dx = now.X - start_.X, dy = now.Y - start_.Y;
  if (drag_ == Drag::moving) {
    // Measured from the bounds at the press, so snapping errors don't add up over many moves. From
    // Left 12, a shift of 2 gives 10 and a shift of 4 gives 20.
    c.setBounds(snap(origin_.Left + dx), snap(origin_.Top + dy), origin_.Width(), origin_.Height());
  } else {
    // Never narrower than one step of the grid, never flatter than a line.
    const int width = std::max(SnapToGrid ? GridStep : 1, snap(origin_.Width() + dx));
    // A small height can snap to 0, hence the minimum of one pixel.
    const int height = std::max(1, snap(origin_.Height() + dy));
    c.setBounds(origin_.Left, origin_.Top, width, height);
  }
  if (Form != nullptr) Form->Invalidate();
}

void TFormDesigner::release() { drag_ = Drag::none; }

void TFormDesigner::paintOverlay(TCanvas& canvas) const {
  if (!active_ || Form == nullptr) return;
  if (ShowGrid && GridStep > 1) {
    canvas.Pen.Color = clGray;
    for (int y = 0; y < Form->Height; y += GridStep)
      for (int x = 0; x < Form->Width; x += GridStep) {
        canvas.MoveTo(x, y);
        canvas.LineTo(x + 1, y);
      }
  }
  if (selected_ == nullptr) return;
  // The selected control may be nested, so its corner goes through screen coordinates to reach the
  // form's.
  const TPoint origin = Form->ScreenToClient(selected_->ClientToScreen({0, 0}));
  const TRect box{origin.X, origin.Y, origin.X + selected_->Width, origin.Y + selected_->Height};
  const TBrush brush = canvas.Brush;
  // A clear brush draws only the frame and leaves the control's face visible.
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.Pen.Color = clNavy;
  canvas.Rectangle(box);
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = clNavy;
  canvas.FillRect({box.Right - kSizeGrip, box.Bottom - kSizeGrip, box.Right, box.Bottom});
  canvas.Brush = brush;
}

}  // namespace ui
