/*
 * Packs files into an archive of separately deflated blocks, which may be split over numbered
 * volumes, and unpacks or lists such archives. Backup collects the paths, opens every source, and
 * writes a head of title, total and count, then for each file its name, date and blocks; a zero
 * closes the archive. Restore walks the same layout through restoreFrom and DeCompress, so writer
 * and reader must change together. The steps share error_ and continue_: one that fails sets the
 * first and clears the second, and the public call reports the error at the end. Output goes to
 * temporary files that are installed only when complete.
 */
#include "server/admin/backup_file.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "server/admin/temp_file.h"
#include "ui/dialogs.h"
#include "ui/forms.h"

namespace fs = std::filesystem;

namespace {

// Opens each run of blocks, both at a file's start and where it goes on in a new volume.
// DeCompress checks all four bytes, the closing zero included.
constexpr char kTag[4] = {'E', 'C', '2', '\0'};

// ---- archive integers and texts ----------------------------------------------------------

void putInt(ui::TStream& s, std::int32_t v) {
  // The low byte goes first whatever the machine's own order: 258 is written as 02 01 00 00.
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  s.WriteBuffer(b, 4);
}

std::int32_t getInt(ui::TStream& s) {
  unsigned char b[4];
  s.ReadBuffer(b, 4);
  // The bytes are widened to unsigned before the shifts, since a top byte of 0x80 or more would
  // overflow a signed int. Negative values, which mark raw blocks, come back intact.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                   static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

void putText(ui::TStream& s, const std::string& text) {
  // The length goes first and no terminator follows. An empty text is just a zero length, which in
  // the place of a file name means the end of the archive.
  putInt(s, static_cast<std::int32_t>(text.size()));
  if (!text.empty()) s.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// A text of a length already read; lengths outside 0..kMaxTextLength are
// damage, refused before anything is allocated.
std::string getTextOf(ui::TStream& s, std::int32_t length) {
  if (length < 0 || length > TBackupFile::kMaxTextLength) throw ui::EStreamError("Cannot read archive");
  std::string text(static_cast<std::size_t>(length), '\0');
  if (length > 0) s.ReadBuffer(text.data(), length);
  return text;
}

// ---- names -------------------------------------------------------------------------------

bool isBig5Lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The parts of a stored name, split at "/" and at a "\" that is not the
// second byte of a Big5 character.
std::vector<std::string> nameParts(const std::string& name) {
  // Starting with one empty part keeps back() valid and gives a name without separators exactly
  // one part. "/a" gives an empty part and "a"; "a/" ends in an empty part.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // A lead byte takes the next byte along unexamined. The Big5 character A5 5C therefore stays
    // whole, although 5C alone is "\". A lead byte at the very end has no partner and is treated
    // as a single byte.
    if (isBig5Lead(c) && i + 1 < name.size()) {
      parts.back() += name[i];
      parts.back() += name[++i];
    } else if (c == '/' || c == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += name[i];
    }
  }
  return parts;
}

// A part that names a file inside its folder: not empty, ".", ".." or a
// drive ("C:").
bool plainPart(const std::string& part) {
  // A zero byte is refused because the C file functions would end the path there and open a
  // different name.
  return !part.empty() && part != "." && part != ".." && part.find(':') == std::string::npos &&
         part.find('\0') == std::string::npos;
}

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool hasWildcard(const std::string& s) { return s.find_first_of("*?[") != std::string::npos; }

std::string comparable(const std::string& path) {
  std::error_code ec;
  // The weak form also accepts a path whose end does not exist yet, such as an archive still to be
  // written. Links and ".." are resolved, so two spellings of one file compare equal; on failure
  // the path is used as given.
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : p.string();
}

std::int32_t dosDateOfPath(const std::string& path, bool& exists) {
  struct stat st;
  // A missing file yields date 0, so callers must look at exists and not at the date to tell.
  exists = ::stat(path.c_str(), &st) == 0;
  return exists ? dosDateTimeOf(st.st_mtime) : 0;
}

void setFileDate(const std::string& path, std::int32_t dos) {
  std::int64_t t = unixTimeOfDos(dos);
  struct timespec times[2];
  // Access and modification time both get the archive's date, in whole seconds.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(t);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// ---- dates and levels ----------------------------------------------------------------------

int zlibLevelOf(TCompressionLevel level) {
  switch (level) {
    case TCompressionLevel::clFastest: return 1;
    // Level 0 still adds zlib's framing, so a full block outgrows the output buffer and writeBlock
    // stores it raw.
    case TCompressionLevel::clNone: return 0;
    case TCompressionLevel::clMax: return 9;
    case TCompressionLevel::clDefault: break;
  }
  return Z_DEFAULT_COMPRESSION;
}

std::int32_t dosDateTimeOf(std::int64_t unixTime) {
  time_t t = static_cast<time_t>(unixTime);
  struct tm tm {};
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) return (1 << 21) | (1 << 16);  // 1980-01-01, the format's first day
  // The year since 1980 starts at bit 25, the month at 21, the day at 16, the hour at 11, the
  // minute at 5, and the lowest five bits hold half the seconds. For 2024-03-10 09:00 the parts
  // are 44, 3, 10, 9, 0 and 0. An odd second is rounded down: 59 is kept as 29 and comes back as
  // 58.
  std::uint32_t v = static_cast<std::uint32_t>(year - 1980) << 25 | static_cast<std::uint32_t>(tm.tm_mon + 1) << 21 |
                    static_cast<std::uint32_t>(tm.tm_mday) << 16 | static_cast<std::uint32_t>(tm.tm_hour) << 11 |
                    static_cast<std::uint32_t>(tm.tm_min) << 5 | static_cast<std::uint32_t>(tm.tm_sec / 2);
  return static_cast<std::int32_t>(v);
}

std::int64_t unixTimeOfDos(std::int32_t dos) {
  std::uint32_t v = static_cast<std::uint32_t>(dos);
  struct tm tm {};
  // tm counts years from 1900, so 44 in the packed value becomes 124, which is 2024.
  tm.tm_year = static_cast<int>((v >> 25) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((v >> 21) & 0xF) - 1;
  tm.tm_mday = static_cast<int>((v >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((v >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((v >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(v & 0x1F) * 2;
  // -1 lets mktime decide whether summer time applied. mktime also evens out fields beyond their
  // range: a packed 0, with month -1 and day 0, becomes 1979-11-30.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(mktime(&tm));
}

// ---- the component -------------------------------------------------------------------------

struct TBackupFile::Output {
  // Does not own its target: it points either to current or to the caller's stream, and must be
  // set again whenever current changes.
  ui::TStream* stream = nullptr;        // where the bytes go now
  std::unique_ptr<TempFile> current;   // the volume being written (files only)
  std::vector<std::unique_ptr<TempFile>> done;  // finished volumes, renamed at the end
  std::string archive;
  // Counts blocks over all files in the volume, not per file, so that writeBlocks can insist on
  // one block before it ends a volume.
  int blocksInVolume = 0;
};

// Lives across the entries of restoreFrom, because a file's data may go on in the next volume. The
// file takes its real name only in finishRestored.
struct TBackupFile::RestoreTarget {
  std::unique_ptr<TempFile> file;  // the data so far, under its temporary name
  std::string target;
  std::int32_t date = 0;
};

// Both buffers are exactly one block long, so a block that grows under compression does not fit in
// out_ and is stored raw.
TBackupFile::TBackupFile() : in_(kBlockSize), out_(kBlockSize) {}

TBackupFile::~TBackupFile() {
  // zlib's own memory has to be released before the structs that point to it are deleted.
  if (deflater_) deflateEnd(deflater_);
  if (inflater_) inflateEnd(inflater_);
  delete deflater_;
  delete inflater_;
}

void TBackupFile::setBackupMode(TBackupMode mode) {
  backupMode_ = mode;
  // Incremental mode switches the flag on; choosing another mode later leaves it as it is.
  if (mode == TBackupMode::bmIncremental) SetArchiveFlag = true;
}

std::string TBackupFile::errorText(int code) {
  switch (code) {
    case 1: return "Cannot read file";
    case 2: return "Overwriting file failed";
    case 3: return "Cannot read archive";
    case 4: return "Cannot write to archive";
    case 5: return "Invalid archive type";
    case 6: return "Compression error";
    case 7: return "Cannot create temporary file to save the file IDs";
  }
  return {};
}

void TBackupFile::MessageError(int code) {
  std::string text = errorText(code);
  // A handler replaces the dialog altogether, so a run without a user at the screen should set
  // one.
  if (OnError) {
    OnError(this, code, text);
    return;
  }
  ui::MessageDlg(text, ui::MsgType::mtError, ui::MsgButtons::mbOK);
}

int TBackupFile::CompressionRate() const {
  if (total_ <= 0) return 0;
  // For a total of 1000 and 250 bytes written this gives 75. written_ includes tags and block
  // lengths, so tiny or incompressible files can give a negative rate.
  return 100 - static_cast<int>(std::lround(static_cast<double>(written_) * 100.0 / static_cast<double>(total_)));
}

std::string TBackupFile::volumeName(const std::string& archive, int k) {
  char digits[8];
  std::snprintf(digits, sizeof digits, ".%03d", k);
  std::string::size_type slash = archive.rfind('/');
  std::string::size_type dot = archive.rfind('.');
  // A dot counts as an extension only behind the last slash. "shop.arc" becomes "shop.002", while
  // "/a.b/shop" becomes "/a.b/shop.002".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return archive + digits;
  return archive.substr(0, dot) + digits;
}

void TBackupFile::progress(const std::string& name, std::int64_t done) {
  // A total of zero counts as finished, which also avoids the division.
  int percent = total_ > 0 ? static_cast<int>(std::lround(static_cast<double>(done) * 100.0 / static_cast<double>(total_)))
                           : 100;
  if (OnProgress) OnProgress(this, name, std::clamp(percent, 0, 100), continue_);
}

bool TBackupFile::askDisk(std::uint16_t disk) {
  // The handler starts from the present continue_ and its answer is only returned; the caller
  // stores it. Without a handler the dialog waits, and any answer but OK means stop.
  bool cont = continue_;
  if (OnNeedDisk) {
    OnNeedDisk(this, disk, cont);
  } else {
    cont = ui::MessageDlg("Please insert disk " + std::to_string(disk) + " and click OK to continue.",
                          ui::MsgType::mtInformation, ui::MsgButtons::mbOKCancel) == ui::mrOk;
  }
  return cont;
}

// ---- backup --------------------------------------------------------------------------------

void TBackupFile::collectFiles(const std::string& item, const std::string& archive, std::vector<std::string>& out) {
  // A trailing " /s" takes the mask's matches from every sub-folder too.
  std::string mask = trimmed(item);
  bool recursive = false;
  if (mask.size() >= 3 && mask.compare(mask.size() - 3, 3, " /s") == 0) {
    recursive = true;
    mask = trimmed(mask.substr(0, mask.size() - 3));
  }
  if (mask.empty()) return;
  std::string folder = folderOf(mask);
  // With no slash the whole mask is the pattern, otherwise only what follows the last slash.
  std::string pattern = mask.substr(mask.rfind('/') == std::string::npos ? 0 : mask.rfind('/') + 1);
  std::error_code ec;
  if (recursive) {
    std::vector<std::string> subs;
    // Errors land in ec, so a folder that cannot be read adds nothing and does not throw. Linked
    // folders are passed over, which keeps a link to a parent from recursing without end.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) subs.push_back(it->path().filename().string());
    std::sort(subs.begin(), subs.end());
    for (const std::string& sub : subs) collectFiles(folder + "/" + sub + "/" + pattern + " /s", archive, out);
  }
  std::vector<std::string> matches;
  if (!hasWildcard(pattern)) {
    // A plain name that is not an existing regular file is left out silently.
    if (fs::is_regular_file(mask, ec)) matches.push_back(mask);
  } else {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      // FNM_PERIOD keeps "*" from matching names that start with a dot; those need a mask that
      // spells out the dot.
      if (it->is_regular_file(ec) && ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0)
        matches.push_back((folder == "." && mask.rfind('/') == std::string::npos ? name : it->path().string()));
    }
    // Directory order is arbitrary, so sorting gives the same archive order on each run.
    std::sort(matches.begin(), matches.end());
  }
  const std::string self = archive == kStreamName ? std::string() : comparable(archive);
  for (const std::string& m : matches) {
    std::string full = comparable(m);
    if (!self.empty() && full == self) continue;  // an archive never takes itself in
    // Overlapping masks list a file once, at its first place. The comparison ignores letter case.
    bool listed = std::any_of(out.begin(), out.end(), [&](const std::string& o) {
      return o.size() == full.size() && strncasecmp(o.c_str(), full.c_str(), o.size()) == 0;
    });
    if (!listed) out.push_back(full);
  }
}

bool TBackupFile::writeBlock(const unsigned char* data, int length, Output& out) {
  const int level = zlibLevelOf(CompressionLevel);
  int rc = Z_OK;
  // Resetting keeps the memory zlib has allocated. Only a change of level needs a new deflater.
  if (deflater_ && deflaterLevel_ == level) {
    rc = deflateReset(deflater_);
  } else {
    if (deflater_) deflateEnd(deflater_);
    delete deflater_;
    deflater_ = new z_stream{};
    deflaterLevel_ = level;
    rc = deflateInit(deflater_, level);
    if (rc != Z_OK) {
      // The struct is dropped after a failed init, so a later call does not reset a stream that
      // was never set up.
      delete deflater_;
      deflater_ = nullptr;
    }
  }
  if (rc != Z_OK) {
    error_ = 6;
    continue_ = false;
    return false;
  }
  z_stream& z = *deflater_;
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(length);
  z.next_out = out_.data();
  // The room is limited to one block on purpose: running out of it is the sign that compression
  // does not pay.
  z.avail_out = kBlockSize;
  rc = deflate(&z, Z_FINISH);
  // The sign tells the reader how the block is stored. 5000 bytes that deflate to 1200 are written
  // as 1200 and the deflated bytes; a block that did not fit is written as minus its length,
  // followed by the raw bytes.
  std::int32_t stored = rc == Z_STREAM_END ? static_cast<std::int32_t>(z.total_out) : -length;
  if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR) {
    error_ = 6;
    continue_ = false;
    return false;
  }
  putInt(*out.stream, stored);
  if (stored > 0)
    out.stream->WriteBuffer(out_.data(), stored);
  else
    out.stream->WriteBuffer(data, length);
  // The 4 is the length written ahead of the block.
  written_ += std::abs(static_cast<std::int64_t>(stored)) + 4;
  ++out.blocksInVolume;
  return true;
}

bool TBackupFile::nextVolume(Output& out) {
  ++volume_;
  char name[16];
  std::snprintf(name, sizeof name, "%s%03d", kNextDiskPrefix, volume_);
  // The marker stands where a file name would and is the last thing in the old volume. volume_
  // starts at 1, so the first marker ends in 002, the number volumeName also gives the next file.
  putText(*out.stream, name);
  written_ += 4;
  if (!out.current) {  // a caller's stream has no volumes
    continue_ = false;
    return false;
  }
  // The finished volume is renamed with the others when the run succeeds.
  if (!out.current->sync()) throw ui::EStreamError("Cannot write to archive");
  out.done.push_back(std::move(out.current));
  // Refusing the next disk returns with no stream set, so callers must test continue_ before they
  // write again.
  out.stream = nullptr;
  continue_ = askDisk(static_cast<std::uint16_t>(volume_));
  if (!continue_) return false;
  out.current = std::make_unique<TempFile>(volumeName(out.archive, volume_));
  out.stream = out.current.get();
  out.blocksInVolume = 0;
  return true;
}

void TBackupFile::writeBlocks(ui::TStream& file, Output& out) {
  for (;;) {
    // The tag is repeated for each volume the file reaches, so the reader can start DeCompress
    // there as at a file's beginning.
    out.stream->WriteBuffer(kTag, 4);
    written_ += 4;
    bool more = false;
    while (continue_) {
      // A volume ends at the first block boundary past its limit less one
      // block's room; it always takes one block, so a limit below a block
      // cannot end every volume at once.
      if (MaxSize != 0 && out.blocksInVolume > 0 && out.stream->Position() >= static_cast<std::int64_t>(MaxSize) - kVolumeReserve) {
        // A file that ends right at the limit opens no new volume. The next file then puts its
        // name, a tag and a zero into the old volume, and its data starts in the next one.
        more = file.Position() < file.Size();
        break;
      }
      std::int64_t n = 0;
      try {
        n = file.Read(in_.data(), kBlockSize);
      } catch (const std::exception&) {
        // A source that cannot go on (a snapshot of the database cut off,
        // a copy that cannot be read) leaves the file unread, not short.
        error_ = 1;
        continue_ = false;
        break;
      }
      if (n <= 0) break;
      processed_ += n;
      if (!writeBlock(in_.data(), static_cast<int>(n), out)) break;
      // Waiting messages are handled between blocks, and the loop looks at continue_ again before
      // it reads the next one.
      ui::Application().ProcessMessages();
      progress(currentFile_, processed_);
    }
    // The zero ends the blocks in this volume, whether the file is finished or not. What follows
    // tells the reader which: a volume marker, another name or the archive's end.
    putInt(*out.stream, 0);
    written_ += 4;
    if (!more || !continue_) return;
    if (!nextVolume(out)) return;
  }
}

bool TBackupFile::Backup(const std::vector<std::string>& files, const std::string& archive) {
  error_ = 0;
  busy_ = true;
  count_ = 0;
  processed_ = 0;
  written_ = 0;
  total_ = 0;
  volume_ = 1;
  collected_.clear();
  for (const std::string& item : files) collectFiles(item, archive, collected_);
  // Set before the first progress call, so that a cancellation made there is not overwritten.
  continue_ = true;
  progress("", 0);

  struct Listed {
    std::string name;
    std::unique_ptr<ui::TStream> stream;
    std::int32_t date = 0;
  };
  // All sources are opened before anything is written, because the head needs their total size.
  // They stay open until the run is over.
  std::vector<Listed> listed;
  bool result = false;
  std::string fileIdList;
  std::string fidPath;
  Output out;
  out.archive = archive;
  try {
    for (const std::string& name : collected_) {
      Listed l;
      l.name = name;
      if (OnOpenSource) {
        // A handler may supply the stream and date itself; when it returns null the file is opened
        // from disk.
        if (std::unique_ptr<Source> s = OnOpenSource(name)) {
          l.stream = std::move(s->stream);
          l.date = s->date;
        }
      }
      if (!l.stream) {
        try {
          auto f = std::make_unique<ui::TFileStream>(name, ui::fmOpenRead);
          bool exists = false;
          l.date = dosDateOfPath(name, exists);
          l.stream = std::move(f);
        } catch (const ui::EStreamError&) {
          if (!fs::exists(name)) continue;  // gone since the list was made
          error_ = 1;                       // there, but it cannot be read
          continue_ = false;
          break;
        }
      }
      total_ += l.stream->Size();
      // One line per file: name, tab, packed date, "=", size. GetArchiveTitle splits the list at
      // these line ends.
      if (SaveFileID) fileIdList += name + "\t" + std::to_string(l.date) + "=" + std::to_string(l.stream->Size()) + "\r\n";
      listed.push_back(std::move(l));
    }
    fileCount_ = static_cast<std::int32_t>(collected_.size());
    if (SaveFileID && error_ == 0) {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/FIDXXXXXX";
      // mkostemp writes the chosen name into its argument, so it needs a writable buffer with a
      // terminator.
      std::vector<char> buf(pattern.begin(), pattern.end());
      buf.push_back('\0');
      int fd = ::mkostemp(buf.data(), O_CLOEXEC);
      bool ok = fd >= 0 && ::write(fd, fileIdList.data(), fileIdList.size()) == static_cast<ssize_t>(fileIdList.size());
      if (fd >= 0) ::close(fd);
      // The path is remembered even when the write failed, so the file is removed at the end in
      // either case.
      if (fd >= 0) fidPath = buf.data();
      if (!ok) {
        error_ = 7;
        continue_ = false;
      } else {
        // writeBlocks adds the list's bytes to processed_ like those of a file, so the total must
        // hold them too.
        total_ += static_cast<std::int64_t>(fileIdList.size());
      }
    }

    if (error_ == 0) {
      try {
        if (archive == kStreamName) {
          if (!backupStream_) throw ui::EStreamError("no stream");
          out.stream = backupStream_;
          out.stream->setPosition(0);
        } else {
          // A failed run leaves an earlier archive of this name in place, since the new one takes
          // the name only in install().
          out.current = std::make_unique<TempFile>(archive);
          out.stream = out.current.get();
        }
        // readHead and GetArchiveTitle read title, total and count in this same order.
        putText(*out.stream, BackupTitle);
        putInt(*out.stream, static_cast<std::int32_t>(total_));
        putInt(*out.stream, fileCount_);
      } catch (const std::exception&) {
        error_ = 4;
        continue_ = false;
      }
    }

    if (error_ == 0) {
      try {
        if (SaveFileID && continue_) {
          ui::TMemoryStream ids;
          ids.Write(fileIdList.data(), static_cast<std::int64_t>(fileIdList.size()));
          ids.setPosition(0);
          // The list is the first entry, which lets GetArchiveTitle find it right behind the head
          // without passing over any file.
          currentFile_ = kFileListName;
          putText(*out.stream, kFileListName);
          putInt(*out.stream, dosDateTimeOf(std::time(nullptr)));
          writeBlocks(ids, out);
        }
        for (Listed& l : listed) {
          if (!continue_) break;
          currentFile_ = l.name;
          putText(*out.stream, trimmed(l.name));
          putInt(*out.stream, l.date);
          // A stream from a handler may stand anywhere, so it is rewound before it is read.
          l.stream->setPosition(0);
          writeBlocks(*l.stream, out);
          if (error_ == 0 && continue_) ++count_;
        }
        if (continue_ && error_ == 0) {
          // A zero in the place of a name's length is the end mark that restoreFrom looks for.
          putInt(*out.stream, 0);
          if (out.current) {
            // Every volume durable first, then the later volumes renamed
            // before the first, so the archive's own name appears last.
            if (!out.current->sync()) throw ui::EStreamError("Cannot write to archive");
            out.done.push_back(std::move(out.current));
            for (auto it = out.done.rbegin(); it != out.done.rend(); ++it)
              if (!(*it)->install()) throw ui::EStreamError("Cannot write to archive");
          }
          result = true;
        }
      } catch (const ui::EStreamError&) {
        // Stream failures become error 4 and are reported below. Other exceptions go to the outer
        // catch, which tidies up and passes them on.
        error_ = 4;
        continue_ = false;
      }
    }
  } catch (...) {
    busy_ = false;
    if (!fidPath.empty()) ::unlink(fidPath.c_str());
    throw;
  }
  out.current.reset();
  out.done.clear();  // not installed: removed
  if (!fidPath.empty()) ::unlink(fidPath.c_str());
  listed.clear();
  // The closing progress call hands continue_ to the handler once more; saving it keeps the run's
  // own outcome.
  bool cont = continue_;
  progress("", total_);
  continue_ = cont;
  busy_ = false;
  // Errors are reported only after the files are closed and busy_ is cleared.
  if (error_ != 0) {
    MessageError(error_);
    result = false;
  }
  return result;
}

bool TBackupFile::BackupToStream(const std::vector<std::string>& files, ui::TStream* stream) {
  if (!stream) return false;
  backupStream_ = stream;
  // A caller's stream cannot be split, so the size limit is switched off, and it stays off after
  // the call.
  MaxSize = 0;
  try {
    bool ok = Backup(files, kStreamName);
    backupStream_ = nullptr;
    return ok;
  } catch (...) {
    // The borrowed pointer is dropped on both ways out, so no later run can use a stream the
    // caller has already destroyed. Exceptions end here as false.
    backupStream_ = nullptr;
    busy_ = false;
    return false;
  }
}

// ---- restore -------------------------------------------------------------------------------

void TBackupFile::DeCompress(ui::TStream& source, ui::TStream* destination, bool write) {
  char tag[4];
  source.ReadBuffer(tag, 4);
  if (std::strncmp(tag, "EC2", 3) != 0 || tag[3] != '\0') throw ui::EStreamError("Invalid archive type");
  std::int32_t length = -1;
  while (length != 0 && continue_) {
    length = getInt(source);
    if (length == 0) break;
    // Nothing is allocated or skipped for a length no block can have.
    if (length == INT32_MIN || std::abs(length) > kBlockSize) {
      error_ = 6;
      continue_ = false;
      break;
    }
    const int n = std::abs(length);
    std::int64_t produced = 0;
    if (write) {
      source.ReadBuffer(in_.data(), n);
      if (length > 0) {
        int rc = Z_OK;
        // The inflater is kept between blocks and only reset, as each block is a complete zlib
        // stream.
        if (inflater_) {
          rc = inflateReset(inflater_);
        } else {
          inflater_ = new z_stream{};
          rc = inflateInit(inflater_);
          if (rc != Z_OK) {
            delete inflater_;
            inflater_ = nullptr;
          }
        }
        if (rc == Z_OK) {
          z_stream& z = *inflater_;
          z.next_in = in_.data();
          z.avail_in = static_cast<uInt>(n);
          z.next_out = out_.data();
          z.avail_out = kBlockSize;
          rc = inflate(&z, Z_FINISH);
          produced = static_cast<std::int64_t>(z.total_out);
        }
        // A block that does not end its stream within one block's bytes is
        // damaged: never written short.
        if (rc != Z_STREAM_END) {
          error_ = 6;
          continue_ = false;
          break;
        }
        if (destination) destination->WriteBuffer(out_.data(), produced);
      } else {
        // A negative length marks raw bytes, which are copied as they are.
        produced = n;
        if (destination) destination->WriteBuffer(in_.data(), n);
      }
    } else {
      // No bytes are read on this path, so a block reaching past the end must be caught by
      // comparing positions.
      std::int64_t to = source.Position() + n;
      if (to > source.Size()) throw ui::EStreamError("Stream read error");
      source.setPosition(to);
    }
    ui::Application().ProcessMessages();
    // Reading the file list leaves restoringFile_ false, so it does not count as progress.
    if (write && restoringFile_) {
      processed_ += produced;
      progress(currentFile_, processed_);
    }
  }
}

void TBackupFile::readHead(ui::TStream& in) {
  try {
    std::int32_t n = getInt(in);
    (void)getTextOf(in, n);
    // Going through unsigned keeps totals from 2 to 4 GiB positive: 3000000000 is stored as a
    // negative int and comes back right.
    total_ = static_cast<std::uint32_t>(getInt(in));
    fileCount_ = getInt(in);
  } catch (const ui::EStreamError&) {
    throw ui::EStreamError("Cannot read archive");
  }
}

std::string TBackupFile::restoreTargetOf(const std::string& stored, const std::string& folder) const {
  // A stored name only ever names a file inside the target folder: its
  // file part, or with RestoreFullPath its path below a drive or root when
  // every part of it is a plain name.
  std::vector<std::string> parts = nameParts(stored);
  std::string file = parts.back();
  if (!plainPart(file)) return {};
  if (folder.empty()) return file;
  if (RestoreFullPath) {
    std::vector<std::string> below = parts;
    // With RestoreFullPath, "C:\shop\a.dat" splits into "C:", "shop" and "a.dat"; without the
    // drive it becomes "shop/a.dat" below the folder. If a remaining part is "..", only the file
    // part is used.
    if (below.size() > 1 && below.front().size() == 2 && below.front()[1] == ':') below.erase(below.begin());
    if (below.size() > 1 && below.front().empty()) below.erase(below.begin());  // the root
    bool plain = std::all_of(below.begin(), below.end(), plainPart);
    if (plain) {
      std::string path = folder;
      for (std::size_t i = 0; i < below.size(); ++i) path += (i ? "/" : "") + below[i];
      return path;
    }
  }
  // Restore has already made sure that a folder which is not empty ends in a slash.
  return folder + file;
}

bool TBackupFile::decides(const std::string& target, std::int32_t date) const {
  bool exists = false;
  std::int32_t existing = dosDateOfPath(target, exists);
  switch (RestoreMode) {
    case TRestoreMode::rmAll: return true;
    case TRestoreMode::rmNoOverwrite: return !exists;
    // An equal date is not newer, so the existing file stays.
    case TRestoreMode::rmNewer: return !exists || existing < date;
    case TRestoreMode::rmExisting: return exists;
    case TRestoreMode::rmExistingNewer: return exists && existing < date;
  }
  return false;
}

bool TBackupFile::finishRestored(RestoreTarget& t) {
  // Nothing is pending before the first entry or after a skipped one, and that counts as success.
  if (!t.file) return true;
  ui::TStream* stream = t.file.get();
  std::string name = t.target;
  // The order matters. The handler gets the stream before the sync, the date is set after the data
  // is written so that writing does not renew it, and the check sees the finished temporary file
  // before it takes the real name.
  if (OnFileRestored) OnFileRestored(this, name, stream);
  bool ok = t.file->sync();
  setFileDate(t.file->tempName(), t.date);
  if (ok && OnCheckRestored) ok = OnCheckRestored(t.file->tempName(), t.target);
  if (ok) ok = t.file->install();
  // Drops the file whether or not it was installed, which also marks that nothing is pending.
  t.file.reset();
  if (!ok) {
    error_ = 1;
    continue_ = false;
  }
  return ok;
}

bool TBackupFile::restoreFrom(ui::TStream*& in, std::unique_ptr<ui::TStream>& owned, const std::string& archive,
                              const std::string& folder) {
  readHead(*in);
  RestoreTarget current;
  std::int32_t m = -1;
  while (m != 0 && continue_) {
    m = getInt(*in);
    if (m == 0) break;
    std::string name = getTextOf(*in, m);
    if (m < 0 || name.empty()) throw ui::EStreamError("Cannot read archive");
    if (name.rfind(kNextDiskPrefix, 0) == 0) {
      std::string digits = name.size() >= 3 ? name.substr(name.size() - 3) : name;
      int disk = std::atoi(digits.c_str());
      // Extra volumes run from 2 to 999, the range of three digits. A caller's stream has no next
      // volume, so a marker there is an error too.
      if (archive == kStreamName || disk < 2 || disk > 999) {
        continue_ = false;
        error_ = 3;
        break;
      }
      // The old volume is closed before the user is asked to change the disk.
      owned.reset();
      in = nullptr;
      std::string next = volumeName(archive, disk);
      do {
        continue_ = askDisk(static_cast<std::uint16_t>(disk));
      } while (continue_ && !fs::exists(next));
      if (!continue_) break;
      owned = std::make_unique<ui::TFileStream>(next, ui::fmOpenRead);
      in = owned.get();
      // A null file means this entry is being skipped, so its blocks in the new volume are stepped
      // over as well.
      restoringFile_ = current.file != nullptr;
      DeCompress(*in, current.file.get(), restoringFile_);
      restoringFile_ = false;
      continue;
    }
    // The file before this entry is complete.
    if (!finishRestored(current)) break;
    std::int32_t date = getInt(*in);
    currentFile_ = name;
    if (name == kFileListName) {
      DeCompress(*in, nullptr, false);
      continue;
    }
    std::string target = restoreTargetOf(name, folder);
    if (target.empty()) {
      error_ = 1;
      continue_ = false;
      break;
    }
    bool doRestore = decides(target, date);
    if (OnRestoreFile) OnRestoreFile(this, target, date, doRestore);
    if (doRestore) {
      // Folders are made only for files that are really restored. If the folder cannot be made,
      // the file is skipped and the run goes on.
      std::error_code ec;
      fs::create_directories(folderOf(target), ec);
      doRestore = fs::is_directory(folderOf(target), ec);
    }
    if (!doRestore) {
      // Even an unwanted file's blocks must be passed, since the next entry starts right behind
      // them.
      DeCompress(*in, nullptr, false);
      continue;
    }
    try {
      current.file = std::make_unique<TempFile>(target);
    } catch (const ui::EStreamError&) {
      error_ = 1;
      continue_ = false;
      break;
    }
    current.target = target;
    current.date = date;
    currentFile_ = target;
    try {
      restoringFile_ = true;
      DeCompress(*in, current.file.get(), true);
      restoringFile_ = false;
    } catch (const ui::EStreamError& e) {
      restoringFile_ = false;
      // A write that failed is the target's fault; a read, the archive's.
      if (std::string(e.what()).find("write") != std::string::npos) {
        error_ = 1;
        continue_ = false;
        break;
      }
      throw;
    }
    if (error_ == 0 && continue_) ++count_;
  }
  // Each file is finished when the next entry is met; the last one has no successor, so it is
  // finished here.
  if (error_ == 0 && continue_) finishRestored(current);
  // Anything not finished is discarded with `current`.
  return error_ == 0 && continue_;
}

bool TBackupFile::Restore(const std::string& archive, const std::string& targetFolder) {
  std::string folder = targetFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  error_ = 0;
  count_ = 0;
  processed_ = 0;
  continue_ = true;
  std::unique_ptr<ui::TStream> owned;
  ui::TStream* in = nullptr;
  if (archive == kStreamName) {
    if (!restoreStream_) return false;
    in = restoreStream_;
    in->setPosition(0);
  } else {
    // An archive that is missing or cannot be opened gives false without an error message.
    if (!fs::exists(archive)) return false;
    try {
      owned = std::make_unique<ui::TFileStream>(archive, ui::fmOpenRead);
    } catch (const ui::EStreamError&) {
      return false;
    }
    in = owned.get();
  }
  busy_ = true;
  bool ok = false;
  try {
    // in and owned are passed by reference because restoreFrom replaces both when it changes
    // volume.
    ok = restoreFrom(in, owned, archive, folder);
  } catch (...) {
    busy_ = false;
    throw;
  }
  owned.reset();
  bool cont = continue_;
  progress("", total_);
  continue_ = cont;
  busy_ = false;
  if (error_ != 0) MessageError(error_);
  return ok && error_ == 0 && continue_;
}

bool TBackupFile::RestoreFromStream(ui::TStream* stream, const std::string& targetFolder) {
  if (!stream) return false;
  restoreStream_ = stream;
  try {
    bool ok = Restore(kStreamName, targetFolder);
    restoreStream_ = nullptr;
    return ok;
  } catch (...) {
    restoreStream_ = nullptr;
    busy_ = false;
    return false;
  }
}

void TBackupFile::GetArchiveTitle(const std::string& archive, std::vector<std::string>* list, std::string& title) {
  title.clear();
  total_ = 0;
  fileCount_ = 0;
  count_ = 0;
  std::unique_ptr<ui::TStream> owned;
  ui::TStream* in = nullptr;
  if (archive == kStreamName) {
    in = restoreStream_;
    if (!in) return;
    in->setPosition(0);
  } else {
    if (!fs::exists(archive)) return;
    try {
      owned = std::make_unique<ui::TFileStream>(archive, ui::fmOpenRead);
    } catch (const ui::EStreamError&) {
      error_ = 3;
      MessageError(3);
      return;
    }
    in = owned.get();
  }
  try {
    std::int32_t n = getInt(*in);
    title = getTextOf(*in, n);
    total_ = static_cast<std::uint32_t>(getInt(*in));
    fileCount_ = getInt(*in);
    std::int32_t m = getInt(*in);
    // Only the first entry is looked at. If it is not the file list, the caller's list stays
    // untouched.
    if (m > 0 && list) {
      std::string name = getTextOf(*in, m);
      if (name == kFileListName) {
        (void)getInt(*in);
        // DeCompress stops at once while continue_ is false, which an earlier cancelled run may
        // have left behind.
        continue_ = true;
        ui::TMemoryStream ids;
        DeCompress(*in, &ids, true);
        std::string text = ids.str();
        list->clear();
        std::size_t start = 0;
        // Splits at line feeds and drops the carriage return before each. The list ends in a line
        // break, and the loop stops there without adding an empty last line.
        while (start < text.size()) {
          std::size_t end = text.find('\n', start);
          std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          list->push_back(line);
          if (end == std::string::npos) break;
          start = end + 1;
        }
      }
    }
  } catch (const ui::EStreamError&) {
    error_ = 5;
    MessageError(5);
  }
}

void TBackupFile::GetArchiveTitleFromStream(ui::TStream* stream, std::vector<std::string>* list, std::string& title) {
  title.clear();
  if (!stream) return;
  restoreStream_ = stream;
  try {
    GetArchiveTitle(kStreamName, list, title);
  } catch (...) {
    // A title read before the exception is cleared, so the caller gets none.
    title.clear();
  }
  restoreStream_ = nullptr;
}
