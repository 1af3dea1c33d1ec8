/*
 * Holds the values shared by the whole server process and derives its names from the working
 * folder. setWorkingFolder stores the folder first, then the database name, then the number read
 * from that name. databaseFile joins the current values on each call, so its path follows the
 * latest folder set.
 */
#include "server/admin/server_state.h"

#include "schema/record.h"

ostixDatabase theDatabase;

std::string workingFolder;
std::string databaseName = defaultDatabaseName;
std::int32_t folderNumber = 0;

std::atomic<bool> journalEnabled{true};
std::atomic<bool> isBackupServer{false};

std::string lastFolderName(const std::string& folder) {
  std::size_t end = folder.size();
  while (end > 0 && folder[end - 1] == '/') --end;
  // For "/srv/8080/" end is 9, the slash is found at 4 and the name is "8080"; for "/" end is 0
  // and the name is empty.
  std::size_t begin = folder.rfind('/', end == 0 ? 0 : end - 1);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return end > begin ? folder.substr(begin, end - begin) : std::string();
}

std::string databaseNameOf(const std::string& folder) {
  std::string name = lastFolderName(folder);
  return name.empty() ? std::string(defaultDatabaseName) : name;
}

std::string instanceNameOf(const std::string& folder) {
  std::string name = lastFolderName(folder);
  return name.empty() ? std::string(rootInstanceName) : name;
}

std::string pathIn(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

void setWorkingFolder(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  workingFolder = f;
  databaseName = databaseNameOf(f);
  std::int32_t n = 0;
  folderNumber = readDecimalInt(databaseName.c_str(), n) ? n : 0;
}

std::string databaseFile() { return pathIn(workingFolder, databaseName + ".jov"); }
