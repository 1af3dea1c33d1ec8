#pragma once
// A backup server's update from its main server (TServerForm::
// getUpdateDBButtonClick): from the "更新資料庫" button or the daily tick it
// logs in to the main server with the account of its settings, pushes the
// orders its tills completed meanwhile, takes a copy of the main server's
// whole database in its place and has itself started again. A till's
// upload request does only the push (server/protocol/order_upload.h).
//
// The shop's database is never put at risk by the copy:
//   - nothing is taken while a completed order is still here (refused by
//     the main server, or not reached): it would be lost with the database;
//   - the client link is stopped first, so no till writes to the database
//     that is about to be replaced;
//   - the copy is inflated into a temporary file beside the database (never
//     past the engine's 2 GB), made durable, opened by the engine, given
//     this server's own backup-server settings with its order tables
//     emptied, closed, and only then renamed over the database file;
//   - on any failure (no connection, a refused login, a block damaged ten
//     times, a broken link, nothing or no zlib data sent, a copy that does
//     not open) the local database file stays as it was, is opened again
//     and served again.
#include <string>

// The server program's own full path (what /proc/self/exe names); empty
// when it cannot be told.
std::string serverProgramPath();

// Starts the restarter, found relative to `folder` unless absolute, with
// the argument vector [restarter, server program, server program], without
// a shell. False (the reason in `error`) when it cannot be started.
bool startRestarter(const std::string& restarter, const std::string& folder, const std::string& serverProgram,
                    std::string& error);
