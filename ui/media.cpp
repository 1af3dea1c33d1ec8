/*
 * Draws a picture that comes in step by step, and plays media through an exchangeable engine.
 * Execute resets the step and starts the timer; each tick moves step_ on and invalidates the
 * control, and paint asks pictureRectAt where the picture stands at that step. On the media side,
 * Open gets an engine from the installed factory, or falls back to the headless one, and has to
 * succeed before Play or Position does anything.
 */
#include "ui/media.h"

#include <algorithm>

#include "platform/clock.h"

namespace ui {

const char* transitionKindName(TTransitionKind kind) {
  // The order must match TTransitionKind, as the enum's value is the index.
  static const char* const names[kTransitionKinds] = {
      "StretchFromLeft", "StretchFromRight", "StretchFromTop", "StretchFromBottom", "StretchFromTopLeft",
      "StretchFromBottomRight", "StretchFromXcenter", "StretchFromYcenter", "PushFromBottom", "PushFromLeft",
      "PushFromRight", "PushFromTop", "SlideFromLeft", "SlideFromRight", "SlideFromTop", "SlideFromBottom",
      "SlideFromTopLeft", "SlideFromBottomRight", "Zoom"};
  int i = static_cast<int>(kind);
  return i >= 0 && i < kTransitionKinds ? names[i] : "";
}

TTransitionEffect::TTransitionEffect(TComponent* owner, std::string name)
    : TGraphicControl(owner, std::move(name)), timer_(this, "") {
  timer_.setEnabled(false);
  timer_.OnTimer = [this](TObject*) { tick(); };
}

void TTransitionEffect::Execute() {
  ++executions_;
  step_ = 0;
  timer_.setInterval(static_cast<unsigned>(std::max(1, StepMs)));
  timer_.setEnabled(Steps > 0);
  // No steps means no transition: the timer stays off and pictureRectAt answers the whole picture
  // at once.
  if (Steps <= 0) step_ = Steps;
  Invalidate();
}

void TTransitionEffect::tick() {
  // With Steps at 10, the tenth tick brings step_ to 10, which shows the whole picture, and stops
  // the timer. The >= also ends a run whose Steps was lowered meanwhile.
  if (++step_ >= Steps) {
    step_ = Steps;
    timer_.setEnabled(false);
  }
  Invalidate();
}

TRect TTransitionEffect::pictureRectAt(int step) const {
  int w = Bitmap.Width(), h = Bitmap.Height();
  if (FitToHeight && h > 0) {
    // Widened before multiplying, so large pictures do not overflow int. A 400 x 300 picture in a
    // control 150 high becomes 400 * 150 / 300 = 200 wide.
    w = static_cast<int>(static_cast<long long>(w) * Height / h);
    h = Height;
  }
  const TRect whole{0, 0, w, h};
  if (Steps <= 0 || step >= Steps) return whole;
  const double p = std::clamp(static_cast<double>(step) / Steps, 0.0, 1.0);
  auto part = [p](int n) { return static_cast<int>(n * p); };
  switch (Kind) {
    case TTransitionKind::StretchFromLeft: return {0, 0, part(w), h};
    case TTransitionKind::StretchFromRight: return {w - part(w), 0, w, h};
    case TTransitionKind::StretchFromTop: return {0, 0, w, part(h)};
    case TTransitionKind::StretchFromBottom: return {0, h - part(h), w, h};
    case TTransitionKind::StretchFromTopLeft: return {0, 0, part(w), part(h)};
    case TTransitionKind::StretchFromBottomRight: return {w - part(w), h - part(h), w, h};
    // Half way with w = 200, part(w) is 100 and the strip runs from 50 to 150, growing evenly to
    // both sides.
    case TTransitionKind::StretchFromXcenter: return {(w - part(w)) / 2, 0, (w + part(w)) / 2, h};
    case TTransitionKind::StretchFromYcenter: return {0, (h - part(h)) / 2, w, (h + part(h)) / 2};
    // Pushing and sliding move the whole picture in; the control clips it.
    case TTransitionKind::PushFromBottom:
    case TTransitionKind::SlideFromBottom: return {0, h - part(h), w, 2 * h - part(h)};
    case TTransitionKind::PushFromLeft:
    case TTransitionKind::SlideFromLeft: return {part(w) - w, 0, part(w), h};
    case TTransitionKind::PushFromRight:
    case TTransitionKind::SlideFromRight: return {w - part(w), 0, 2 * w - part(w), h};
    case TTransitionKind::PushFromTop:
    case TTransitionKind::SlideFromTop: return {0, part(h) - h, w, part(h)};
    case TTransitionKind::SlideFromTopLeft: return {part(w) - w, part(h) - h, part(w), part(h)};
    case TTransitionKind::SlideFromBottomRight: return {w - part(w), h - part(h), 2 * w - part(w), 2 * h - part(h)};
    case TTransitionKind::Zoom: return {(w - part(w)) / 2, (h - part(h)) / 2, (w + part(w)) / 2, (h + part(h)) / 2};
  }
  return whole;
}

void TTransitionEffect::paint(TCanvas& canvas) {
  canvas.Brush.Color = BackColor;
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.FillRect(TRect{0, 0, Width, Height});
  if (Bitmap.Empty()) return;
  TRect r = pictureRectAt(step_);
  // At step 0 a stretch has an empty box, so only the background shows.
  if (r.Width() > 0 && r.Height() > 0) canvas.StretchDraw(r, Bitmap);
}

// ---- media ---------------------------------------------------------------------------------

namespace {

// Plays nothing: the files a test describes, their position on the one clock.
class HeadlessMediaEngine : public TMediaEngine {
 public:
  bool open(const std::string& path, TWinControl*, TMediaInfo& info) override {
    auto it = headlessMedia().find(path);
    if (it == headlessMedia().end()) return false;
    info = it->second;
    length_ = info.lengthMs;
    started_ = false;
    return true;
  }
  void play() override {
    started_ = true;
    start_ = platform::clock::tickCount();
  }
  void close() override { started_ = false; }
  std::int64_t positionMs() override {
    if (!started_) return 0;
    // Held at the file's length: 7000 ms after play() a 5000 ms file answers 5000.
    return std::min<std::int64_t>(length_, static_cast<std::int64_t>(platform::clock::tickCount() - start_));
  }

 private:
  std::int64_t length_ = 0;
  std::uint64_t start_ = 0;
  bool started_ = false;
};

}  // namespace

std::function<std::unique_ptr<TMediaEngine>()>& mediaEngineFactory() {
  static std::function<std::unique_ptr<TMediaEngine>()> factory;
  return factory;
}

std::map<std::string, TMediaInfo>& headlessMedia() {
  static std::map<std::string, TMediaInfo> media;
  return media;
}

TMediaPlayer::TMediaPlayer(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

TMediaPlayer::~TMediaPlayer() { Close(); }

bool TMediaPlayer::Open() {
  Close();
  engine_ = mediaEngineFactory() ? mediaEngineFactory()() : nullptr;
  if (!engine_) engine_ = std::make_unique<HeadlessMediaEngine>();
  // Cleared so that a failed open does not leave the previous file's length and size behind. Close
  // leaves info_ alone, so Length still answers after it.
  info_ = TMediaInfo{};
  open_ = engine_->open(FileName, Display, info_);
  // open_ and engine_ change together: open_ true means there is an engine, which Play and
  // Position count on.
  if (!open_) engine_.reset();
  return open_;
}

void TMediaPlayer::Play() {
  if (open_) engine_->play();
}

void TMediaPlayer::Close() {
  if (engine_) engine_->close();
  engine_.reset();
  open_ = false;
}

std::int64_t TMediaPlayer::Position() { return open_ ? engine_->positionMs() : 0; }

}  // namespace ui
