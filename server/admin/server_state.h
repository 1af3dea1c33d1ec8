#pragma once
// The values one server process lives by: its database, the folder it was
// started in and the names that come from it, and the switches the settings
// change while it runs.
//
// A server is started in a working folder of its own (several can run on one
// machine, each in its folder): the database file, "version.cfg", the
// folders "lang", "log", "photo" and the help pages all live there. The
// database is named after the folder's last name, "Kestrova" at the root.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/ostix.h"
#include "server/protocol/lists/page_size.h"

// The process's one database (read-write, 1 MB, 4 MB steps, 65536 ids, one
// thread), built before main runs.
extern ostixDatabase theDatabase;

// The folder the server was started in (absolute, no trailing slash except
// for the root itself).
extern std::string workingFolder;
// The folder's last name; "Kestrova" at the root.
extern std::string databaseName;
// databaseName as a decimal integer; 0 when it is not one.
extern std::int32_t folderNumber;

// The write journal is on (ServerSetup.saveLog).
extern std::atomic<bool> journalEnabled;
// Rows per page of paged lists (ServerSetup.maxCount): listPageSize, kept
// by the lists themselves.
// This server copies a main server's database (ServerSetup.backupServer).
extern std::atomic<bool> isBackupServer;

// Sets workingFolder, databaseName and folderNumber from a folder.
void setWorkingFolder(const std::string& folder);

// The last name of a folder; empty for the root.
std::string lastFolderName(const std::string& folder);
// The database name of a folder: its last name, "Kestrova" at the root.
std::string databaseNameOf(const std::string& folder);
// The name under which one server runs in a folder: its last name,
// "ZorvantaServer" at the root.
std::string instanceNameOf(const std::string& folder);
// folder + "/" + name, without doubling the root's slash.
std::string pathIn(const std::string& folder, const std::string& name);
// The database file: "<databaseName>.jov" in the working folder.
std::string databaseFile();

inline constexpr char defaultDatabaseName[] = "Kestrova";
inline constexpr char rootInstanceName[] = "ZorvantaServer";
