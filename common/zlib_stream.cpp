/*
 * Compresses or decompresses one stream into another through zlib, by way of two 4096-byte
 * buffers. Both public calls store the streams and enter run, which resets the state, lets pump
 * read, step and flush, then reports the outcome and drops the stream pointers. Window messages
 * are dispatched between steps, so a handler can call setAbort while pump is running.
 */
#include "common/zlib_stream.h"

#include <zlib.h>

#include "ui/forms.h"

TZlib::TZlib() : stream_(new z_stream_s{}) {}

TZlib::~TZlib() { delete stream_; }

void TZlib::setAbort(bool abort) {
  abort_ = abort;
  // Set here because pump stores no zlib code once abort_ is set. The start of run clears both, so
  // an earlier abort does not carry over.
  if (abort) result_ = kAborted;
}

void TZlib::doProgress(int percent) {
  if (OnProgress) OnProgress(this, percent);
}

void TZlib::doDone(const std::string& message, int code) {
  if (OnDone) OnDone(this, message, code);
}

int TZlib::compress(ui::TStream& source, ui::TStream& destination, int level) {
  source_ = &source;
  destination_ = &destination;
  return run(true, level);
}

int TZlib::decompress(ui::TStream& source, ui::TStream& destination) {
  source_ = &source;
  destination_ = &destination;
  return run(false, 0);
}

int TZlib::percent() const {
  std::uint32_t consumed = static_cast<std::uint32_t>(stream_->total_in);
  if (total_ == 0) return 100;
  // Up to 10,000,000 bytes the product fits 32 bits. Above that the total is divided first:
  // 25,000,000 of 50,000,000 gives 25,000,000 / 500,000 = 50.
  if (total_ <= 10000000u) return static_cast<int>(consumed * 100u / total_);
  return static_cast<int>(consumed / (total_ / 100u));
}

void TZlib::flushOutput() {
  std::size_t produced = kStep - stream_->avail_out;
  if (produced > 0) destination_->WriteBuffer(out_, static_cast<std::int64_t>(produced));
  stream_->next_out = out_;
  stream_->avail_out = kStep;
}

void TZlib::pump(const std::function<int(int flush)>& step) {
  while (!abort_) {
    ui::Application().ProcessMessages();
    if (stream_->avail_in == 0) {
      std::int64_t n = source_->Read(in_, kStep);
      if (n <= 0) break;
      stream_->next_in = in_;
      stream_->avail_in = static_cast<uInt>(n);
    }
    int rc = step(Z_NO_FLUSH);
    if (!abort_) result_ = rc;
    ui::Application().ProcessMessages();
    flushOutput();
    // Z_STREAM_END leaves here too, so inflating stops where the zlib data ends even if the source
    // holds more.
    if (rc != Z_OK) break;
    doProgress(percent());
  }
  // With the input used up, deflate hands out what it still holds, up to 4096 bytes a round.
  // Truncated data being inflated ends in Z_BUF_ERROR, which run reports as an error.
  while (!abort_ && (result_ == Z_OK || result_ == Z_BUF_ERROR)) {
    int rc = step(Z_FINISH);
    if (!abort_) result_ = rc;
    ui::Application().ProcessMessages();
    std::size_t produced = kStep - stream_->avail_out;
    flushOutput();
    if (produced == 0 || rc != Z_OK) break;
  }
}

int TZlib::run(bool deflating, int level) {
  source_->setPosition(0);
  destination_->setPosition(0);
  result_ = 0;
  abort_ = false;
  total_ = static_cast<std::uint32_t>(source_->Size());
  *stream_ = z_stream_s{};
  stream_->next_out = out_;
  stream_->avail_out = kStep;
  // A failed initialisation shows up as the error of the first step.
  if (deflating) {
    deflateInit(stream_, level);
  } else {
    inflateInit(stream_);
  }
  const std::function<int(int)> step = [&](int flush) {
    return deflating ? deflate(stream_, flush) : inflate(stream_, flush);
  };
  auto release = [&] {
    if (deflating) {
      deflateEnd(stream_);
    } else {
      inflateEnd(stream_);
    }
  };
  try {
    pump(step);
  } catch (...) {
    // A stream that raises (a full disk, a size cap) ends the operation;
    // zlib's state is not left behind with it.
    release();
    source_ = nullptr;
    destination_ = nullptr;
    throw;
  }
  doProgress(percent());
  release();
  if (abort_) {
    doDone("User Abort", kAborted);
  } else if (result_ != Z_OK && result_ != Z_STREAM_END) {
    doDone("Zlib Error", result_);
  } else {
    doDone("Success", 0);
    // A finished stream leaves Z_STREAM_END, which is 1; the caller gets 0.
    result_ = 0;
  }
  source_ = nullptr;
  destination_->setPosition(0);
  destination_ = nullptr;
  return abort_ ? kAborted : result_;
}
