/*
 * Drives the backup dialog and the automatic daily and exit backups, and restores the database
 * from an archive. Backups read a DatabaseSnapshot rather than the live file: snapshot_ must be
 * held before writeArchive runs, because the OnOpenSource handler hands its stream to BackupFile1.
 * The settings live in one BackupRecord row, which the constructor loads or creates, FormClose
 * validates and saves, and runAndRecord updates after a successful automatic run. Restoring closes
 * the database first and then ends the program, whatever the outcome.
 */
#include "server/admin/backup_form.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/server/service_tables.h"
#include "server/admin/database_snapshot.h"
#include "server/admin/host_info.h"
#include "server/admin/program_end.h"
#include "server/admin/server_state.h"

using namespace ui;
namespace fs = std::filesystem;

namespace {

// Text of nothing but blanks gives an empty string; blanks between words stay. Once a first
// non-blank is found the second search must succeed too, so e needs no check.
std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The error_code overload turns a path that cannot be examined into "does not exist" instead of an
// exception.
bool folderExists(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && fs::is_directory(folder, ec);
}

// A whole number typed into a box; 0 when there is none.
int numberIn(const TEdit& edit) { return std::atoi(trimmed(edit.Text()).c_str()); }

// The name up to and including its first "." (of the file's own name).
std::string upToFirstDot(const std::string& name) {
  // The search starts after the last slash, so a dot in a folder name does not count:
  // "/data.d/shop.jbf" has its last slash at 7, the search from 8 finds the dot at 12, and the
  // result is "/data.d/shop.". A name without a dot comes back whole.
  std::string::size_type slash = name.rfind('/');
  std::string::size_type dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
  return dot == std::string::npos ? name : name.substr(0, dot + 1);
}

}  // namespace

TBackupForm::TBackupForm(TComponent* owner) : TForm(owner) {
  Name = "BackupForm";
  Caption = "備份";
  BorderStyle = TFormBorderStyle::bsDialog;
  Position = TPosition::poScreenCenter;
  setClientSize(520, 400);

  kit::place(autoGroup, 8, 8, 504, 200).Caption = "自動備份";
  kit::place(everytime, autoGroup, 12, 22, 100, 22).Caption = "每次離開";
  kit::place(everyday, autoGroup, 120, 22, 80, 22).Caption = "每日";
  kit::label(remainLabel, autoGroup, "保留數目:", 220, 25);
  kit::place(remainEdit, autoGroup, 300, 22, 50, 22).ReadOnly = true;
  kit::place(totalBackup, autoGroup, 350, 22, 18, 22);
  totalBackup.Min = 1;
  // The row keeps this count in a std::int8_t, so 127 is the largest value that survives
  // FormClose.
  totalBackup.Max = 127;
  totalBackup.Associate = &remainEdit;
  kit::place(backupPath, autoGroup, 12, 56, 110, 22).Caption = "備份位置一:";
  kit::place(path, autoGroup, 124, 56, 330, 22);
  kit::place(pathButton, autoGroup, 458, 56, 32, 22).Caption = "...";
  kit::place(backupPath2, autoGroup, 12, 86, 110, 22).Caption = "備份位置二:";
  kit::place(path2, autoGroup, 124, 86, 330, 22);
  kit::place(path2Button, autoGroup, 458, 86, 32, 22).Caption = "...";
  // This panel and timePanel are made hidden, yet their controls are still filled from the row,
  // and FormClose checks and saves what they hold.
  kit::place(hourPanel, autoGroup, 12, 116, 230, 28).Visible = false;
  kit::place(everyhour, hourPanel, 4, 3, 60, 22).Caption = "定時";
  kit::label(hourLabel, hourPanel, "每小時:", 70, 6);
  kit::place(hour, hourPanel, 130, 3, 60, 22);
  kit::place(timePanel, autoGroup, 250, 116, 230, 28).Visible = false;
  kit::label(backupTimeLabel, timePanel, "備份時間:", 4, 6);
  kit::place(backupTime, timePanel, 80, 3, 60, 22);
  note.WordWrap = true;
  kit::label(note, autoGroup,
             "如果選擇兩個備份位置, 自動備份會建立兩份備份檔在兩個位置. 如果兩個都不選擇, 自動備份會在資料庫位置建立一份備份.",
             12, 150, 480);

  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TBackupForm::helpActionExecute, this));
  kit::bindAction(NoAction, "關閉 Esc", "Esc", std::bind_front(&TBackupForm::NoActionExecute, this));
  kit::place(backup, 8, 220, 150, 40).Caption = "執行備份";
  kit::place(restore, 164, 220, 220, 40).Caption = "執行修復 (會取代現有資料庫)";
  kit::place(helpButton, 8, 300, 120, 40).setAction(&helpAction);
  kit::place(NoButton, 392, 300, 120, 40).setAction(&NoAction);
  backup.OnClick = std::bind_front(&TBackupForm::backupClick, this);
  restore.OnClick = std::bind_front(&TBackupForm::restoreClick, this);
  pathButton.OnClick = std::bind_front(&TBackupForm::pathButtonClick, this);
  path2Button.OnClick = std::bind_front(&TBackupForm::path2ButtonClick, this);
  kit::dock(progressBar, TAlign::alBottom, 20).Visible = false;
  kit::dock(autoBackupPanel, TAlign::alClient).Caption = "資料庫備份中，請稍後.... ";
  autoBackupPanel.Visible = false;

  // The cast gives both elements of the braced list the same pointer type, which the loop needs to
  // deduce the list.
  for (TOpenDialog* d : {static_cast<TOpenDialog*>(&SaveDialog1), &OpenDialog1}) {
    d->Filter = "備份檔案|*.jbf";
    d->DefaultExt = ".jbf";
  }
  SaveDialog1.Title = "請輸入備份檔案";

  BackupFile1.BackupTitle = "Backup Ostix";
  BackupFile1.setBackupMode(TBackupMode::bmAll);
  BackupFile1.CompressionLevel = TCompressionLevel::clFastest;
  BackupFile1.RestoreMode = TRestoreMode::rmAll;
  BackupFile1.MaxSize = 0;
  BackupFile1.SetArchiveFlag = true;
  BackupFile1.RestoreFullPath = false;
  BackupFile1.SaveFileID = false;
  BackupFile1.OnProgress = std::bind_front(&TBackupForm::BackupFile1Progress, this);
  BackupFile1.OnNeedDisk = std::bind_front(&TBackupForm::BackupFile1NeedDisk, this);
  // The database file of an automatic or manual backup comes from the copy
  // taken for it.
  BackupFile1.OnOpenSource = [this](const std::string& file) -> std::unique_ptr<TBackupFile::Source> {
    // Null makes BackupFile1 read the file itself. The comparison is of exact text, so the list
    // passed to Backup must name the database just as databaseFile_ does; FileListBox1 is built
    // from that same string.
    if (!snapshot_ || file != databaseFile_) return nullptr;
    auto source = std::make_unique<TBackupFile::Source>();
    source->stream = snapshot_->stream();
    source->date = snapshot_->date();
    return source;
  };
  OnClose = std::bind_front(&TBackupForm::FormClose, this);

  // The settings row: loaded, or made with the dialog's first values.
  totalBackup.setPosition(7);
  // These defaults go in before the row is read, as fillControls then overwrites them with the
  // stored values.
  everyday.setChecked(true);
  hour.setText("1");
  {
    // The inner block ends the cursor's life before the commit that follows it.
    dbCursor<BackupRecord> rows(dbCursorForUpdate);
    if (rows.selectAll() > 0) {
      fillControls(*rows.current());
    } else {
      // An empty table gets its row here, so that the later methods, which do nothing without one,
      // have a row to read and update.
      BackupRecord rec = newBackupRecord(workingFolder);
      insert(rec);
      fillControls(rec);
    }
  }
  theDatabase.commit();
  databaseFile_ = databaseFile();
  FileListBox1 = {databaseFile_};
  SaveDialog1.FileName = databaseName;
  OpenDialog1.FileName = databaseName;
}

TBackupForm::~TBackupForm() = default;

// A null path shows as an empty box. Of lastBackupDate only the time of day reaches the dialog;
// FormClose writes that part back and leaves the date in the row as it was.
void TBackupForm::fillControls(const BackupRecord& rec) {
  everytime.setChecked(rec.everytime);
  everyday.setChecked(rec.everyday);
  everyhour.setChecked(rec.everyhour);
  hour.setText(std::to_string(rec.hour));
  totalBackup.setPosition(rec.totalBackup);
  backupPath.setChecked(rec.backupPath);
  backupPath2.setChecked(rec.backupPath2);
  path.setText(rec.path ? rec.path : "");
  path2.setText(rec.path2 ? rec.path2 : "");
  backupTime.setText(formatTimeHm(rec.lastBackupDate));
}

// ---- the automatic backups --------------------------------------------------------------

std::int32_t TBackupForm::volumeLimitFor(const std::string& file) {
  // Gives the free space of the file's folder less 1024 bytes, held within 1 to 2147483647 to fit
  // MaxSize. With 500 free blocks of 4096 bytes that is 2048000 - 1024 = 2046976; with a million
  // such blocks, 4095998976 is cut to 2147483647. The folder is asked because the archive itself
  // may not exist yet.
  struct statvfs vfs;
  std::string folder = fs::path(file).parent_path().string();
  // A bare file name has an empty parent path, which statvfs cannot look up; "." stands for the
  // current folder.
  if (folder.empty()) folder = ".";
  // When the free space cannot be learned the largest limit is used, and a full disk then shows
  // only as a failed write.
  if (::statvfs(folder.c_str(), &vfs) != 0) return 2147483647;
  unsigned long long free = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  // Must come before the subtraction, which is unsigned and would wrap to a huge number. The
  // answer is 1 and not 0 because a MaxSize of 0 means no limit at all.
  if (free <= 1024) return 1;  // still one block to a volume
  free -= 1024;
  return free > 2147483647ull ? 2147483647 : static_cast<std::int32_t>(free);
}

// The caller must hold snapshot_ already; without it the archive would be read from the live
// database file. volumeBaseName is set before Backup starts because BackupFile1NeedDisk uses it
// while the run is going on.
bool TBackupForm::writeArchive(const std::string& archive) {
  volumeBaseName = upToFirstDot(archive);
  progressBar.Position = 0;
  progressBar.Visible = true;
  bool ok = BackupFile1.Backup(FileListBox1, archive);
  progressBar.Visible = false;
  return ok;
}

// Uses the snapshot the caller holds, as runAutomatic does to fill several folders from one copy,
// or takes one and drops it again at the end. Only a snapshot taken here is released here.
bool TBackupForm::backupToFile(const std::string& archive) {
  BackupFile1.MaxSize = 2147483647;
  bool ownCopy = !snapshot_;
  if (ownCopy) {
    snapshot_ = std::make_unique<DatabaseSnapshot>();
    if (!snapshot_->take(theDatabase, databaseFile_, true)) snapshot_.reset();
  }
  // With no snapshot the right side is not evaluated, so a failed copy never leads to an archive
  // of the live file.
  bool ok = snapshot_ && writeArchive(archive);
  if (ownCopy) snapshot_.reset();
  theDatabase.commit();
  if (!ok) showMessageBox("備份失敗.", this);
  return ok;
}

namespace {

// The folders the automatic archives go to: the chosen ones that exist, or
// the working folder when none does.
std::vector<std::string> automaticFolders(const BackupRecord& rec) {
  // folderExists refuses an empty string, so a null path fails the test and is never passed to
  // trimmed in the push that follows.
  std::vector<std::string> folders;
  if (rec.backupPath && folderExists(trimmed(rec.path ? rec.path : ""))) folders.push_back(trimmed(rec.path));
  if (rec.backupPath2 && folderExists(trimmed(rec.path2 ? rec.path2 : ""))) folders.push_back(trimmed(rec.path2));
  if (folders.empty()) folders.push_back(workingFolder);
  return folders;
}

// Whether a file name is the temporary name an automatic archive (or one of
// its volumes) is written under: "." + the database's name, the slot, "T"
// for an exit backup, ".jbf" or ".NNN", then "." and six characters.
bool isAutomaticArchiveTemp(const std::string& name) {
  // Works from left to right with at as the reading position. For a database "shop",
  // ".shop3T.jbf.a1B2c3" passes: the prefix ends at 5, the digit moves at to 6, the "T" to 7, and
  // the length must be 7 + 4 + 1 + 6 = 18.
  const std::string start = "." + databaseName;
  if (name.compare(0, start.size(), start) != 0) return false;
  std::size_t at = start.size();
  const std::size_t digits = at;
  while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
  // The slot number is required, so ".shop.jbf.a1B2c3", which has none, is not taken for an
  // automatic archive and is not deleted.
  if (at == digits) return false;
  if (at < name.size() && name[at] == 'T') ++at;
  // The length is compared first, which keeps the two index reads and the later substr inside the
  // name.
  if (name.size() != at + 4 + 1 + 6 || name[at] != '.' || name[at + 4] != '.') return false;
  const std::string kind = name.substr(at + 1, 3);
  if (kind != "jbf" && !std::all_of(kind.begin(), kind.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at + 5), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

}  // namespace

// Must run before the first archive of a run is begun: the name pattern does not look at which
// slot is meant, so an archive being written would match as well.
void TBackupForm::removeLeftTemporaryArchives(const BackupRecord& rec) {
  // A run cut short (the server killed, the machine off) left its archive
  // under its temporary name: never installed, of no use, and as large as
  // the database.
  std::vector<std::string> folders = automaticFolders(rec);
  // An earlier run may have fallen back to the working folder, so it is searched even when the
  // chosen folders are usable now.
  if (std::find(folders.begin(), folders.end(), workingFolder) == folders.end()) folders.push_back(workingFolder);
  for (const std::string& folder : folders) {
    std::error_code ec;
    // A folder that cannot be opened gives an end iterator through ec, and the loop is skipped. A
    // file that cannot be removed is passed over in the same way through fileEc.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      std::error_code fileEc;
      if (isAutomaticArchiveTemp(entry.path().filename().string()) && entry.is_regular_file(fileEc))
        fs::remove(entry.path(), fileEc);
    }
  }
}

// Returns true only when every folder got its archive; runAndRecord relies on this to decide
// whether the slot is recorded.
bool TBackupForm::runAutomatic(int slot, bool atExit, const BackupRecord& rec) {
  autoBackupPanel.Visible = true;
  Show();
  std::string name = backupFileName(databaseName, slot, atExit);
  std::vector<std::string> archives;
  // A chosen folder that is blank or missing is passed over; with none
  // usable the copy goes to the working folder.
  for (const std::string& folder : automaticFolders(rec)) archives.push_back(pathIn(folder, name));
  theDatabase.commit();
  removeLeftTemporaryArchives(rec);
  // One copy of the database for every location: identical archives.
  snapshot_ = std::make_unique<DatabaseSnapshot>();
  if (!snapshot_->take(theDatabase, databaseFile_, true)) snapshot_.reset();
  bool allMade = true;
  for (const std::string& archive : archives) {
    if (snapshot_) {
      // The call stands left of && so that it is made even after an earlier folder failed; one bad
      // location does not cost the other its archive.
      allMade = backupToFile(archive) && allMade;
    } else {
      showMessageBox("備份失敗.", this);
      allMade = false;
    }
  }
  snapshot_.reset();
  theDatabase.commit();
  return allMade;
}

namespace {

// The row as it stands with its texts kept beyond the transaction.
struct RowCopy {
  // rec.path and rec.path2 point into this object's own strings, so a copied RowCopy would still
  // point into the one it was copied from. Fill one in place with take and pass on only references
  // to rec while it lives.
  BackupRecord rec;
  std::string path, path2;
  void take(const BackupRecord& row) {
    // The whole row is copied first and the two pointers are redirected afterwards; the other way
    // round, the assignment would bring back the row's own pointers.
    rec = row;
    path = row.path ? row.path : "";
    path2 = row.path2 ? row.path2 : "";
    rec.path = path.c_str();
    rec.path2 = path2.c_str();
  }
};

}  // namespace

// The slot and its date are recorded only once every archive of the run is
// whole on the disk: a run that failed, or was cut short, leaves the record
// naming the last archive that was made (the one GETBACKUP sends and the
// write journal follows), and the day's backup is tried again at the next
// start or daily tick.
void TBackupForm::runDailyBackup() {
  RowCopy copy;
  dbDateTime made;
  {
    dbCursor<BackupRecord> rows;
    if (rows.selectAll() == 0) {
      theDatabase.commit();
      return;
    }
    copy.take(*rows.current());
  }
  theDatabase.commit();
  // Done before the everyday test, so leftovers are cleared even when daily backups are switched
  // off.
  removeLeftTemporaryArchives(copy.rec);
  if (!copy.rec.everyday) return;
  {
    // The stored value serves twice: its date says when the last daily backup was made, its time
    // is the hour shown in the dialog. A stored "yesterday 18:30" becomes yesterday 00:00 for the
    // comparison, and made becomes today 18:30, so the chosen time is carried over and not
    // replaced by the actual time of the run.
    dbDateTime day = copy.rec.lastBackupDate;
    const std::string hm = formatTimeHm(day);
    day.setTimeOfDay("00:00");
    const dbDateTime today = dbDateTime::currentDate();
    // Tests for equality only, so a stored date later than today also starts a backup.
    if (day == today) return;  // today's backup is made
    made = today;
    made.setTimeOfDay(hm.c_str());
  }
  runAndRecord(copy.rec, false, &made);
}

// Passes no date to runAndRecord: an exit backup leaves lastBackupDate alone and so does not count
// as the day's backup.
void TBackupForm::runExitBackup() {
  RowCopy copy;
  {
    dbCursor<BackupRecord> rows;
    // current() is read only when selectAll found a row.
    if (rows.selectAll() == 0 || !rows.current()->everytime) {
      theDatabase.commit();
      return;
    }
    copy.take(*rows.current());
  }
  theDatabase.commit();
  runAndRecord(copy.rec, true, nullptr);
}

// takeBackupSlot works on the copy next, so the slot it hands out costs nothing if the run fails.
// A null made leaves the stored date unchanged.
void TBackupForm::runAndRecord(const BackupRecord& rec, bool atExit, const dbDateTime* made) {
  BackupRecord next = rec;
  const int slot = takeBackupSlot(next);
  if (!runAutomatic(slot, atExit, rec)) return;
  {
    // The row is read again and only the run's own fields are set, rather than writing next back
    // whole; settings that changed in the meantime are kept.
    dbCursor<BackupRecord> rows(dbCursorForUpdate);
    if (rows.selectAll() > 0) {
      BackupRecord* row = rows.current();
      row->lastBackup = next.lastBackup;
      if (made != nullptr) row->lastBackupDate = *made;
      row->isEveryTime = atExit;
      rows.update();
    }
  }
  theDatabase.commit();
}

// ---- the dialog -----------------------------------------------------------------------------

void TBackupForm::backupClick(TObject*) {
  if (backupPath.Checked() && !trimmed(path.Text()).empty()) {
    SaveDialog1.InitialDir = path.Text();
  } else if (!trimmed(path2.Text()).empty()) {
    SaveDialog1.InitialDir = path2.Text();
  }
  if (!SaveDialog1.Execute()) return;
  const std::string archive = SaveDialog1.FileName;
  std::error_code ec;
  // The old file is replaced only once the new archive is whole.
  if (fs::exists(archive, ec) && !askYesNo(archive + "已存在, 取代它嗎?", this)) return;

  Screen().setCursor(TCursor::crHourGlass);
  // Tells BackupFile1NeedDisk that volumes are being written, so that it measures the space for
  // each new one.
  restoring_ = false;
  BackupFile1.MaxSize = volumeLimitFor(archive);
  theDatabase.commit();
  snapshot_ = std::make_unique<DatabaseSnapshot>();
  // writeArchive runs only if the snapshot was taken. The snapshot is released before the message
  // box, so the copy is not held while the user reads it.
  bool ok = snapshot_->take(theDatabase, databaseFile_, true) && writeArchive(archive);
  snapshot_.reset();
  theDatabase.commit();
  showMessageBox(ok ? "備份完成." : "備份失敗.", this);
  Screen().setCursor(TCursor::crDefault);
}

// Leaves the continue flag untouched, so this handler never stops a run.
void TBackupForm::BackupFile1Progress(TBackupFile*, const std::string&, int percent, bool&) {
  progressBar.Position = percent;
}

// The answer to the dialog decides whether the run goes on; anything but OK ends it.
void TBackupForm::BackupFile1NeedDisk(TBackupFile*, std::uint16_t diskId, bool& cont) {
  TYesNoForm ask(this);
  ask.msg.Caption = "請輸入磁碟片#" + std::to_string(diskId);
  ask.NoButton.Caption = "取消";
  ask.YesButton.Caption = "確定";
  cont = ask.ShowModal() == mrOk;
  // The next disk may have different free space, so the limit is worked out anew for each volume.
  // A base of "/mnt/shop." becomes "/mnt/shop.jbf", and disk 2 gives "/mnt/shop.002". While
  // restoring, the limit stays as restoreClick set it.
  if (cont && !restoring_) BackupFile1.MaxSize = volumeLimitFor(TBackupFile::volumeName(volumeBaseName + "jbf", diskId));
}

// Tries the file through a separate database object, leaving theDatabase out of it. An exception
// counts as a file that does not open, so the caller gets a plain yes or no.
bool TBackupForm::databaseFileOpens(const std::string& file) {
  ostixDatabase check;
  check.directory = fs::path(file).parent_path().string();
  bool ok = false;
  try {
    ok = check.open("restore-check", file.c_str());
    if (ok) check.close();
  } catch (const std::exception&) {
    ok = false;
  }
  return ok;
}

// Nothing is touched until the archive is known to exist and the user has confirmed. After that
// the database is closed for good, and every path leads to endProgram.
void TBackupForm::restoreClick(TObject*) {
  std::string start = backupPath.Checked() ? trimmed(path.Text()) : trimmed(path2.Text());
  OpenDialog1.InitialDir = start.empty() ? workingFolder : start;
  if (!OpenDialog1.Execute()) return;
  const std::string archive = OpenDialog1.FileName;
  std::error_code ec;
  if (!fs::exists(archive, ec)) {
    showMessageBox("檔案不存在.", this);
    return;
  }
  if (!showWarning("修復會取代現有的資料庫, 確定嗎?", this, true)) return;

  Screen().setCursor(TCursor::crHourGlass);
  restoring_ = true;
  BackupFile1.MaxSize = 0;
  progressBar.Visible = true;
  // Every file is written beside its target and replaces it only when it
  // is whole; the database file must also open before it does. On any
  // failure the old database stays and opens at the next start.
  BackupFile1.OnCheckRestored = [this](const std::string& temp, const std::string& target) {
    // Total is the sum over all files in the archive, so it can be held against a single file's
    // size only when there is just one.
    if (BackupFile1.FileCount() == 1 && static_cast<std::int64_t>(fs::file_size(temp)) != BackupFile1.Total())
      return false;
    // The extension is taken from the target because the temporary file has a different name.
    // Files of other kinds are accepted without the opening test.
    if (fs::path(target).extension() != ".jov") return true;
    return databaseFileOpens(temp);
  };
  theDatabase.commit();
  theDatabase.beginExclusive();
  theDatabase.commit();
  // Closed before Restore starts, so that no file is renamed over one the running database still
  // has open.
  theDatabase.close();
  bool ok = false;
  // An exception is shown and counted as a failure here, so that the closing steps and endProgram
  // are still reached.
  try {
    ok = BackupFile1.Restore(archive, workingFolder);
  } catch (const std::exception& e) {
    showMessageBox(e.what(), this);
    ok = false;
  }
  progressBar.Visible = false;
  showMessageBox(ok ? "修復完成. 請重新執行程式." : "修復失敗. 請重新執行程式.", this);
  Screen().setCursor(TCursor::crDefault);
  // The database stays closed after a failure too, so the program cannot go on in either case.
  endProgram(0);
}

// The box's folder is offered as the starting point only if it exists. The choice changes the box
// alone; the row gets it in FormClose.
void TBackupForm::pathButtonClick(TObject*) {
  TFolderSelectForm select(this);
  if (folderExists(trimmed(path.Text()))) select.setDirectory(trimmed(path.Text()));
  if (select.ShowModal() == mrOk) path.setText(select.Directory());
}

void TBackupForm::path2ButtonClick(TObject*) {
  TFolderSelectForm select(this);
  if (folderExists(trimmed(path2.Text()))) select.setDirectory(trimmed(path2.Text()));
  if (select.ShowModal() == mrOk) path2.setText(select.Directory());
}

void TBackupForm::helpActionExecute(TObject*) {
  for (const char* page : {"help/BackupForm.htm", "help/install.htm", "server_help/backup.htm"})
    openDocumentIfExists(pathIn(workingFolder, page));
}

// Closing goes through FormClose, so this button and Esc save the settings too, and can be
// refused.
void TBackupForm::NoActionExecute(TObject*) { Close(); }

// All checks come before the cursor is opened: a refused close sets caNone, which keeps the dialog
// open, and returns with the row unchanged.
void TBackupForm::FormClose(TObject*, TCloseAction& action) {
  auto refuse = [&](const std::string& text, TWinControl* focus) {
    showMessageBox(text, this);
    if (focus) ActiveControl = focus;
    action = TCloseAction::caNone;
  };
  if (backupPath.Checked() && !folderExists(trimmed(path.Text()))) return refuse(path.Text() + "資料夾不存在.", &path);
  if (backupPath2.Checked() && !folderExists(trimmed(path2.Text())))
    return refuse(path2.Text() + "資料夾不存在.", &path2);
  if (backupPath.Checked() && backupPath2.Checked() && path.Text() == path2.Text())
    return refuse("兩個備份位置不能相同.", nullptr);
  if (totalBackup.Position() >= 128) return refuse("保留數目必須小過128.", nullptr);
  const int hours = numberIn(hour);
  // The hour is stored in a std::int8_t like the count above, hence the same bound. A box without
  // a number reads as 0, which is refused further down only when the hourly backup is chosen.
  if (hours >= 128) return refuse("每小時必須小過128.", nullptr);
  if (everyhour.Checked() && !everytime.Checked()) return refuse("如選擇每小時, 必須選擇每次離開", nullptr);
  if (everyhour.Checked() && hours <= 0) return refuse("每小時必須輸入-127.", nullptr);

  // The row is given bare pointers to these strings, so they must live until rows.update() has
  // run.
  const std::string p1 = trimmed(path.Text()), p2 = trimmed(path2.Text());
  dbCursor<BackupRecord> rows(dbCursorForUpdate);
  if (rows.selectAll() > 0) {
    BackupRecord* row = rows.current();
    row->everytime = everytime.Checked();
    row->everyday = everyday.Checked();
    row->everyhour = everyhour.Checked();
    row->totalBackup = static_cast<std::int8_t>(totalBackup.Position());
    row->hour = static_cast<std::int8_t>(hours);
    row->path = p1.c_str();
    row->path2 = p2.c_str();
    row->backupPath = backupPath.Checked();
    row->backupPath2 = backupPath2.Checked();
    // Replaces the time of day only. The date stays, so saving the dialog does not change whether
    // runDailyBackup finds today's backup made.
    row->lastBackupDate.setTimeOfDay(backupTime.Text().c_str());
    rows.update();
  }
  theDatabase.commit();
}
