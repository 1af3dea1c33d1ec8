#pragma once
// The backup dialog ("備份") and the automatic backups. The database file is
// copied into ".jbf" archives once a day and, when chosen, each time the
// server closes, in a rotation of numbered slots (BackupRecord) in the
// working folder or in up to two chosen folders; by hand, the operator
// backs up to a file of their choice (in volumes when the disk is small)
// and restores an archive over the database, which ends the program.
//
// The tills are never held for the length of a backup: the database is
// copied under the shared lock into memory made ready beforehand
// (DatabaseSnapshot), and the archive is compressed from that copy with no
// lock held.
#include <memory>
#include <string>

#include "server/admin/backup_file.h"
#include "ui/ui.h"

class DatabaseSnapshot;
class dbDateTime;
struct BackupRecord;

class TBackupForm : public ui::TForm {
  UI_CLASS(TBackupForm, ui::TForm)
  // Loads the settings row, or stores a new one; commits.
  explicit TBackupForm(ui::TComponent* owner);
  ~TBackupForm() override;

  ui::TGroupBox autoGroup{this, "autoGroup"};  // "自動備份"
  ui::TCheckBox everytime{this, "everytime"};
  ui::TCheckBox everyday{this, "everyday"};
  ui::TLabel remainLabel{this, "remainLabel"};
  ui::TEdit remainEdit{this, "remainEdit"};
  ui::TUpDown totalBackup{this, "totalBackup"};
  ui::TCheckBox backupPath{this, "backupPath"};
  ui::TEdit path{this, "path"};
  ui::TButton pathButton{this, "pathButton"};
  ui::TCheckBox backupPath2{this, "backupPath2"};
  ui::TEdit path2{this, "path2"};
  ui::TButton path2Button{this, "path2Button"};
  ui::TPanel hourPanel{this, "hourPanel"};  // hidden
  ui::TCheckBox everyhour{this, "everyhour"};
  ui::TLabel hourLabel{this, "hourLabel"};
  ui::TEdit hour{this, "hour"};
  ui::TPanel timePanel{this, "timePanel"};  // hidden
  ui::TLabel backupTimeLabel{this, "backupTimeLabel"};
  ui::TEdit backupTime{this, "backupTime"};  // HH:MM
  ui::TLabel note{this, "note"};
  ui::TButton backup{this, "backup"};
  ui::TButton restore{this, "restore"};
  ui::TButton helpButton{this, "helpButton"};
  ui::TButton NoButton{this, "NoButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction helpAction{this, "helpAction", &ActionList1};
  ui::TAction NoAction{this, "NoAction", &ActionList1};
  ui::TProgressBar progressBar{this, "progressBar"};  // hidden
  ui::TPanel autoBackupPanel{this, "autoBackupPanel"};  // hidden
  ui::TSaveDialog SaveDialog1{this, "SaveDialog1"};
  ui::TOpenDialog OpenDialog1{this, "OpenDialog1"};

  TBackupFile BackupFile1;
  // The file list of every backup: the database file.
  std::vector<std::string> FileListBox1;
  // The archive being written, up to its first "." (further volumes).
  std::string volumeBaseName;

  // The automatic backups; each commits and leaves no transaction open.
  void runDailyBackup();
  void runExitBackup();
  // One automatic archive; false when it failed ("備份失敗." shown).
  bool backupToFile(const std::string& archive);

  void backupClick(ui::TObject* sender);
  void restoreClick(ui::TObject* sender);
  void pathButtonClick(ui::TObject* sender);
  void path2ButtonClick(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
  void NoActionExecute(ui::TObject* sender);
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);
  void BackupFile1Progress(TBackupFile* sender, const std::string& fileName, int percent, bool& cont);
  void BackupFile1NeedDisk(TBackupFile* sender, std::uint16_t diskId, bool& cont);

  // The free space of the disk that holds a file, less 1024 bytes, between
  // 1 and 2147483647 (2147483647 when it cannot be told).
  static std::int32_t volumeLimitFor(const std::string& file);
  // Whether a restored file (under its temporary name) may replace its
  // target: a database file must inflate whole (done by the archive) and
  // open in the engine.
  static bool databaseFileOpens(const std::string& file);

 private:
  void fillControls(const BackupRecord& rec);
  // The automatic run: the archive name of each location (the working
  // folder when no chosen folder is usable), all from one copy; true when
  // every archive was made whole.
  bool runAutomatic(int slot, bool atExit, const BackupRecord& rec);
  // Runs the automatic backup into the slot after rec's and, when every
  // archive is whole, records the slot (and `made` as the day's date).
  void runAndRecord(const BackupRecord& rec, bool atExit, const dbDateTime* made);
  // Removes what runs cut short left under an automatic archive's
  // temporary name in its folders.
  void removeLeftTemporaryArchives(const BackupRecord& rec);
  // Writes the archive from the copy taken for this run.
  bool writeArchive(const std::string& archive);

  bool restoring_ = false;
  std::unique_ptr<DatabaseSnapshot> snapshot_;
  std::string databaseFile_;
};
