#pragma once
// The files of the serving server that commands hand out or receive: the
// client program, the backups, the report templates. They live in the
// server's working folder (ServerFiles in services.h).
#include <string>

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
