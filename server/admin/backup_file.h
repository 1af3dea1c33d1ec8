#pragma once
// The backup archive: a list of files packed into one archive (".jbf") and
// unpacked again. Each file's data is cut into blocks of 16384 bytes that
// are compressed one by one (a damaged block spoils only itself); an
// archive can be split over volume files (".002", ".003", ...) when a size
// limit is set, or go to and come from a caller's stream.
//
// Layout (32-bit little-endian signed integers; texts are raw bytes after
// their length):
//   title length, title, total (bytes of the files), file count,
//   entries: name length (> 0), name, MS-DOS date-time, block list,
//   0.
//   Block list: "EC2\0", blocks (length L, then |L| bytes: L > 0 one zlib
//   stream of one input block, L < 0 the input block stored), 0.
//   A volume change is an entry "NEXT:DISKnnn" with no date and no blocks;
//   the next volume goes on with the same file's block list.
//
// Nothing half-written ever takes a name that held something good: an
// archive (each of its volumes) is written under a temporary name in its
// folder, made durable and renamed over the final names only when the whole
// run succeeded; a restored file is written next to its target, made durable
// and renamed over the target only when every block inflated to its end.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/streams.h"

struct z_stream_s;

enum class TBackupMode { bmAll, bmIncremental };
enum class TRestoreMode { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };
enum class TCompressionLevel { clFastest, clNone, clDefault, clMax };

// The zlib level of a compression level.
int zlibLevelOf(TCompressionLevel level);

// MS-DOS date-time (local time, two-second steps) of a Unix time, and back.
std::int32_t dosDateTimeOf(std::int64_t unixTime);
std::int64_t unixTimeOfDos(std::int32_t dosDateTime);

class TBackupFile {
 public:
  // Input block size; a compressed block never passes it either.
  static constexpr int kBlockSize = 16384;
  // The volume limit leaves this much room for the block that crosses it.
  static constexpr int kVolumeReserve = 16484;
  // Longest name or title an archive may hold; a longer length is damage.
  static constexpr std::int32_t kMaxTextLength = 4096;
  static constexpr char kStreamName[] = ":STREAM";
  static constexpr char kFileListName[] = "FILE:LIST";
  static constexpr char kNextDiskPrefix[] = "NEXT:DISK";

  TBackupFile();
  ~TBackupFile();
  TBackupFile(const TBackupFile&) = delete;
  TBackupFile& operator=(const TBackupFile&) = delete;

  std::string Version() const { return "5.10"; }
  std::string BackupTitle;
  TBackupMode BackupMode() const { return backupMode_; }
  // bmIncremental also sets SetArchiveFlag.
  void setBackupMode(TBackupMode mode);
  TCompressionLevel CompressionLevel = TCompressionLevel::clDefault;
  TRestoreMode RestoreMode = TRestoreMode::rmAll;
  std::int32_t MaxSize = 0;  // volume limit in bytes; 0: one volume
  // This system's files carry no archive attribute: every file counts as
  // changed, and clearing the attribute changes nothing.
  bool SetArchiveFlag = false;
  bool RestoreFullPath = false;
  bool SaveFileID = false;

  std::function<void(TBackupFile* sender, const std::string& fileName, int percent, bool& cont)> OnProgress;
  std::function<void(TBackupFile* sender, std::uint16_t diskId, bool& cont)> OnNeedDisk;
  std::function<void(TBackupFile* sender, std::string& fileName, std::int32_t fa, bool& doRestore)> OnRestoreFile;
  std::function<void(TBackupFile* sender, std::string& fileName, ui::TStream*& stream)> OnFileRestored;
  std::function<void(TBackupFile* sender, int error, const std::string& errString)> OnError;

  // A listed file's data can come from elsewhere than the file itself (a
  // snapshot the caller took): answer a stream and its date, or null to
  // read the file.
  struct Source {
    std::unique_ptr<ui::TStream> stream;
    std::int32_t date = 0;
  };
  std::function<std::unique_ptr<Source>(const std::string& path)> OnOpenSource;
  // Called with a restored file's temporary name before it replaces its
  // target; false refuses it (error 1).
  std::function<bool(const std::string& tempFile, const std::string& target)> OnCheckRestored;

  bool Backup(const std::vector<std::string>& files, const std::string& archive);
  bool BackupToStream(const std::vector<std::string>& files, ui::TStream* stream);
  bool Restore(const std::string& archive, const std::string& targetFolder);
  bool RestoreFromStream(ui::TStream* stream, const std::string& targetFolder);
  // Title, total and file count of an archive's head, and its file-ID list
  // when it has one (list left alone otherwise).
  void GetArchiveTitle(const std::string& archive, std::vector<std::string>* list, std::string& title);
  void GetArchiveTitleFromStream(ui::TStream* stream, std::vector<std::string>* list, std::string& title);
  // Reads one block list from source: into destination with write, skipped
  // without. A block that does not inflate to its end within 16384 bytes is
  // error 6 and stops the run.
  void DeCompress(ui::TStream& source, ui::TStream* destination, bool write);

  int CompressionRate() const;
  bool Busy() const { return busy_; }
  void Stop() { continue_ = false; }
  void MessageError(int code);
  static std::string errorText(int code);

  // Run state, for the caller and the tests.
  int ErrorCode() const { return error_; }
  std::int64_t Total() const { return total_; }
  std::int32_t FileCount() const { return fileCount_; }
  int Count() const { return count_; }
  std::int64_t BytesProcessed() const { return processed_; }
  std::int64_t BytesWritten() const { return written_; }
  const std::string& CurrentFile() const { return currentFile_; }
  // The expanded file list of the last Backup.
  const std::vector<std::string>& CollectedFiles() const { return collected_; }

  // Name of volume k (k >= 2) of an archive: its extension replaced by
  // "." and k in three digits.
  static std::string volumeName(const std::string& archive, int k);

 private:
  struct Output;
  struct RestoreTarget;

  void collectFiles(const std::string& item, const std::string& archive, std::vector<std::string>& out);
  void writeBlocks(ui::TStream& file, Output& out);
  bool writeBlock(const unsigned char* data, int length, Output& out);
  bool nextVolume(Output& out);
  bool askDisk(std::uint16_t disk);
  void progress(const std::string& name, std::int64_t done);
  std::string restoreTargetOf(const std::string& stored, const std::string& folder) const;
  bool decides(const std::string& target, std::int32_t date) const;
  void readHead(ui::TStream& in);
  bool restoreFrom(ui::TStream*& in, std::unique_ptr<ui::TStream>& owned, const std::string& archive,
                   const std::string& folder);
  bool finishRestored(RestoreTarget& t);

  TBackupMode backupMode_ = TBackupMode::bmAll;
  bool continue_ = true;
  bool busy_ = false;
  bool restoringFile_ = false;  // DeCompress writes a restored file (progress counts it)
  int error_ = 0;
  std::int64_t total_ = 0;
  std::int32_t fileCount_ = 0;
  int count_ = 0;
  std::int64_t processed_ = 0;
  std::int64_t written_ = 0;
  int volume_ = 1;
  std::string currentFile_;
  std::vector<std::string> collected_;
  ui::TStream* backupStream_ = nullptr;
  ui::TStream* restoreStream_ = nullptr;
  std::vector<unsigned char> in_, out_;
  // One compressor and one expander for every block of a run, reset per
  // block: setting a zlib stream up anew allocates and clears its tables
  // each time, which costs more than compressing the block.
  z_stream_s* deflater_ = nullptr;
  int deflaterLevel_ = 0;
  z_stream_s* inflater_ = nullptr;
};
