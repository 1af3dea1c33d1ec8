#pragma once
// A file written beside the one it is to replace, under a temporary name,
// and renamed over it only once it is whole and durable: a crash at any
// moment leaves either the old file or the new one, never half of either.
#include <string>

#include "platform/write_behind.h"
#include "ui/streams.h"

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string& path);
// Makes the folder's entries (a rename in it) durable.
void syncFolder(const std::string& folder);

class TempFile : public ui::TFileStream {
 public:
  // A new empty file (mode 0600) under a hidden temporary name beside
  // `target`, made by mkostemp so that nothing of that name is ever opened
  // twice; EStreamError when it cannot be made.
  explicit TempFile(const std::string& target);
  // Not installed, the temporary file is removed.
  ~TempFile() override;

  const std::string& tempName() const { return temp_; }
  const std::string& target() const { return target_; }

  // Durable under the temporary name.
  bool sync();
  // Durable, renamed over the target, the folder synced.
  bool install();
  // Removes the temporary file (once; nothing after install).
  void discard();

  // Written front to back (an archive, a restored or downloaded database),
  // the file goes to the disk as it is written (platform::WriteBehind).
  std::int64_t Write(const void* buffer, std::int64_t count) override;

 private:
  TempFile(const std::string& target, const std::string& temp);

  std::string target_, temp_;
  bool installed_ = false;
  int behindFd_ = -1;  // the file, for its write-behind
  platform::WriteBehind behind_;
};
