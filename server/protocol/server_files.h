#pragma once
// The files of the serving server that commands hand out or receive: the
// client program, the backups, the report templates. They live in the
// server's working folder (ServerFiles in services.h).
#include <string>
#include <string_view>

#include "server/protocol/services.h"

class WWWconnection;

// The settings of the server serving the connection (the defaults when it
// was given none).
const ServerFiles& serverFiles(const WWWconnection& con);

// The working folder: the one the server was given, else the folder of its
// database file ("." for a file named without a folder).
std::string workingFolder(const WWWconnection& con);

// The name in the folder; an empty folder is the current one.
std::string fileInFolder(const std::string& folder, const std::string& name);

// The text after the last "/" (the whole name when it has none). A
// backslash is no separator here: it is the second byte of many Big5
// characters.
std::string lastNameComponent(const std::string& name);

// A complete new file written beside the one it will replace (mode 0644,
// flushed to the disk); install() renames it over that one in one step, so
// a reader sees the old file or the new one, never half. Not installed, it
// is removed. Failures throw std::system_error.
class FileReplacement {
 public:
  FileReplacement(std::string target, std::string_view bytes);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  void install();

 private:
  std::string target_;
  std::string temporary_;
  bool installed_ = false;
};
