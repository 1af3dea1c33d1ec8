#pragma once
// Compression of one stream into another (a standard zlib stream), in fixed
// 4096-byte steps that keep the window alive: pending window messages are
// dispatched between steps, so timers and clicks (an abort among them) run
// during a long operation.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/streams.h"

struct z_stream_s;

class TZlib {
 public:
  static constexpr int kAborted = -7;
  static constexpr int kStep = 4096;

  TZlib();
  virtual ~TZlib();
  TZlib(const TZlib&) = delete;
  TZlib& operator=(const TZlib&) = delete;

  // 0 on success, -7 when aborted, else the zlib code that ended the run.
  // Both streams start at position 0; the destination is left at 0.
  int compress(ui::TStream& source, ui::TStream& destination, int level);
  int decompress(ui::TStream& source, ui::TStream& destination);
  // Stops the running operation at its next step.
  void setAbort(bool abort);

  std::function<void(TZlib* sender, int percent)> OnProgress;
  std::function<void(TZlib* sender, const std::string& message, int code)> OnDone;

 protected:
  virtual void doProgress(int percent);
  virtual void doDone(const std::string& message, int code);

 private:
  int run(bool deflating, int level);
  // The steps of one operation: the main phase, then the finish.
  void pump(const std::function<int(int flush)>& step);
  void flushOutput();
  int percent() const;

  z_stream_s* stream_;
  ui::TStream* source_ = nullptr;
  ui::TStream* destination_ = nullptr;
  std::uint32_t total_ = 0;
  int result_ = 0;
  bool abort_ = false;
  unsigned char in_[kStep];
  unsigned char out_[kStep];
};
