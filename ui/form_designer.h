#pragma once
// A run-time designer over a window's controls: while it is active, a press
// on a control selects it (OnSelectControl), dragging it moves it and
// dragging its bottom-right corner resizes it, both on a grid of GridStep
// pixels. It takes the controls' mouse events while active (the ones the
// program set are put back when it stops), so it works the same wherever
// the back end delivers them: a person's mouse in a window, a test's
// gestures headless.
#include <functional>
#include <vector>

#include "ui/controls.h"

namespace ui {

using TSelectControlEvent = std::function<void(TObject* sender, TControl* control)>;

class TFormDesigner : public TComponent {
  UI_CLASS(TFormDesigner, TComponent)
  TFormDesigner(TComponent* owner, std::string name);
  ~TFormDesigner() override;

  // The designed window (its own area is never moved).
  TWinControl* Form = nullptr;
  int GridStep = 10;
  bool SnapToGrid = true;
  bool ShowGrid = true;
  TColor Color = clWhite;
  TSelectControlEvent OnSelectControl;
  // The pixels of the corner that resizes instead of moving.
  static constexpr int kSizeGrip = 6;

  bool Active() const { return active_; }
  // On: every control of Form (nested ones too) answers to the mouse as
  // described; off: their own mouse events again, nothing selected.
  void setActive(bool on);
  TControl* Selected() const { return selected_; }

  // Draws the grid dots and the selection's frame and corner onto a canvas
  // of the window (a back end shows it over the controls).
  void paintOverlay(TCanvas& canvas) const;

 private:
  struct Saved {
    TControl* control;
    TMouseEvent down, up;
    TMouseMoveEvent move;
  };
  void press(TControl& c, TMouseButton button, int x, int y);
  void drag(TControl& c, int x, int y);
  void release();
  int snap(int v) const;
  void hook(TWinControl& parent);

  bool active_ = false;
  std::vector<Saved> saved_;
  TControl* selected_ = nullptr;
  enum class Drag { none, moving, sizing } drag_ = Drag::none;
  TPoint start_;   // screen point of the press
  TRect origin_;   // the control's bounds at the press
};

}  // namespace ui
