#pragma once
// The customer display's moving parts: a picture that comes in with a
// transition, and a media player for videos.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/actions.h"
#include "ui/controls.h"
#include "ui/graphics.h"

namespace ui {

// The transitions, in the order a random choice counts them.
enum class TTransitionKind {
  StretchFromLeft, StretchFromRight, StretchFromTop, StretchFromBottom, StretchFromTopLeft,
  StretchFromBottomRight, StretchFromXcenter, StretchFromYcenter, PushFromBottom, PushFromLeft,
  PushFromRight, PushFromTop, SlideFromLeft, SlideFromRight, SlideFromTop, SlideFromBottom,
  SlideFromTopLeft, SlideFromBottomRight, Zoom
};
constexpr int kTransitionKinds = 19;
const char* transitionKindName(TTransitionKind kind);

// Shows `Bitmap` coming in over the background in `Steps` steps of
// `StepMs` each (a timer on the one clock drives it), then whole. The
// picture fills the control's height keeping its proportions when
// FitToHeight, else it is drawn at its size; both from the left edge.
class TTransitionEffect : public TGraphicControl {
  UI_CLASS(TTransitionEffect, TGraphicControl)
  TTransitionEffect(TComponent* owner, std::string name);

  TBitmap Bitmap;
  TTransitionKind Kind = TTransitionKind::StretchFromLeft;
  int Steps = 10;
  int StepMs = 100;
  TColor BackColor = clBlack;
  bool FitToHeight = true;

  // Starts the transition from its first step.
  void Execute();
  // The step drawn now: 0 .. Steps (Steps: the whole picture).
  int Step() const { return step_; }
  bool Running() const { return timer_.Enabled(); }
  // How many transitions were started (a picture's change each).
  int Executions() const { return executions_; }
  // Where the picture stands at a step (the whole box at Steps).
  TRect pictureRectAt(int step) const;
  void paint(TCanvas& canvas) override;

 private:
  void tick();
  TTimer timer_;
  int step_ = 0;
  int executions_ = 0;
};

// What a media file is to the engine that plays it.
struct TMediaInfo {
  std::int64_t lengthMs = 0;
  int width = 0, height = 0;  // the video's picture
};

// Plays one file at a time. A windowing back end installs its engine; the
// headless one knows only the files a test describes (headlessMedia()),
// and its position runs on the one clock from play() to the length.
class TMediaEngine {
 public:
  virtual ~TMediaEngine() = default;
  // False when the file cannot be opened or played.
  virtual bool open(const std::string& path, TWinControl* display, TMediaInfo& info) = 0;
  virtual void play() = 0;
  virtual void close() = 0;
  virtual std::int64_t positionMs() = 0;
};
std::function<std::unique_ptr<TMediaEngine>()>& mediaEngineFactory();
std::map<std::string, TMediaInfo>& headlessMedia();

class TMediaPlayer : public TComponent {
  UI_CLASS(TMediaPlayer, TComponent)
  TMediaPlayer(TComponent* owner, std::string name);
  ~TMediaPlayer() override;

  std::string FileName;
  TWinControl* Display = nullptr;
  bool Visible = false;

  // Opens FileName; false (and nothing open) when it cannot be played.
  bool Open();
  void Play();
  void Close();
  bool IsOpen() const { return open_; }
  std::int64_t Length() const { return info_.lengthMs; }
  std::int64_t Position();
  int DisplayWidth() const { return info_.width; }
  int DisplayHeight() const { return info_.height; }

 private:
  std::unique_ptr<TMediaEngine> engine_;
  TMediaInfo info_;
  bool open_ = false;
};

}  // namespace ui
