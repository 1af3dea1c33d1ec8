#include "server/protocol/server_files.h"

#include <filesystem>

#include "engine/database.h"
#include "server/protocol/session.h"

const ServerFiles& serverFiles(const WWWconnection& con) { return *linkServices(con).files; }

std::string workingFolder(const WWWconnection& con) {
  const ServerFiles& files = serverFiles(con);
  if (!files.workingFolder.empty()) return files.workingFolder;
  const std::string folder = std::filesystem::path(serverDatabase(con).fileName()).parent_path().string();
  return folder.empty() ? "." : folder;
}

std::string fileInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

std::string lastNameComponent(const std::string& name) {
  const std::size_t cut = name.rfind('/');
  return cut == std::string::npos ? name : name.substr(cut + 1);
}
