/*
 * Tracks two offsets of a file written in order: written_ ends the unbroken run, started_ ends the
 * windows already sent.
 */
#include "platform/write_behind.h"

#include <fcntl.h>

namespace platform {

void WriteBehind::wrote(std::int64_t at, std::int64_t n) {
  if (fd_ < 0 || n <= 0 || at != written_) return;
  written_ += n;
  while (written_ - started_ >= kWindow) {
    ::sync_file_range(fd_, started_, kWindow, SYNC_FILE_RANGE_WRITE);
    // With started_ at 2 MB, 2 to 3 MB was just sent and 1 to 2 MB is dropped.
    if (started_ >= kWindow) {
      ::sync_file_range(fd_, started_ - kWindow, kWindow,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      ::posix_fadvise(fd_, started_ - kWindow, kWindow, POSIX_FADV_DONTNEED);
    }
    started_ += kWindow;
  }
}

}  // namespace platform
