#pragma once
// The record commands SELECT (5), INSERT (6), UPDATE (7), REMOVE (8) and
// LISTRECORD (9) dispatch on the table or list name at the start of their
// request. Each name's entry is registered once, before the server serves:
// a file of entries provides one registration function that calls
// registerSelect("Branch", selectBranch) and the like, and
// registerCommandNames() (command_names.cpp) calls every such function.
//
// Names are compared exactly, byte for byte. A name nobody registered gets
// no reply from SELECT, INSERT, UPDATE and REMOVE (the session goes on) and
// the end text alone (one NUL) from LISTRECORD.
//
// What each dispatcher does before the entry runs:
//   SELECT      receive; name; begin (entryLock); read the int32 key (every name); entry(con, key)
//   INSERT      receive; name; begin exclusive; journal; entry(con)
//   UPDATE      receive; name; begin exclusive; journal; read the int32 oid; entry(con, oid)
//   REMOVE      receive; name; read the int32 oid; begin exclusive; journal; entry(con, oid)
//   LISTRECORD  receive; name; begin (entryLock); entry(con); the end text unless the list sends none
// The journal sees every INSERT, UPDATE and REMOVE request that arrived
// whole, unknown names included; when it refuses, the session ends without
// a reply. A write request that could not be received (broken link, over
// the link's limit) ends the session before anything else. An entry
// reads the rest of its request itself and builds its reply; it never sends.
// An entry whose request carries a password calls markRequestConfidential.
//
// Rights: once a name has an entry, the session's employee must hold the
// right that rights.cpp gives for (command, name) before the entry runs
// (after the journal, and after the key or oid is read); without it the reply
// is int32 -2 and "沒有這功能權限." (nothing for a silent row; the end text
// alone for a list) and the entry does not run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/protocol/server_api.h"

// The result is the session's: non-zero goes on, 0 ends it after the reply.
using SelectEntry = std::int32_t (*)(WWWconnection& con, std::int32_t key);
using UpdateEntry = std::int32_t (*)(WWWconnection& con, std::int32_t oid);
// INSERT and REMOVE always go on (but for a journal refusal).
using InsertEntry = void (*)(WWWconnection& con);
using RemoveEntry = void (*)(WWWconnection& con, std::int32_t oid);
using ListEntry = void (*)(WWWconnection& con);

// Whether LISTRECORD appends the end text after the list's reply.
enum class ListEnd : std::uint8_t { endText, none };

// A name registered twice for one command throws std::logic_error.
void registerSelect(const char* name, SelectEntry entry);
void registerInsert(const char* name, InsertEntry entry);
void registerUpdate(const char* name, UpdateEntry entry);
void registerRemove(const char* name, RemoveEntry entry);
void registerList(const char* name, ListEntry entry, ListEnd end = ListEnd::endText);

// What an INSERT of a name will read under the writer's lock, read first
// under the shared one: the records its checks and changes walk are then
// in memory when the lock every till waits for is taken, and a fault that
// waits for the disk holds only this till (beside the other readers). It
// reads the request from the name on, must change nothing and decides
// nothing (the entry itself answers a request it cannot read); the read
// position is put back after it.
using InsertReadAhead = void (*)(WWWconnection& con);
void registerInsertReadAhead(const char* name, InsertReadAhead readAhead);

// The lock an entry's transaction takes. SELECT and LISTRECORD entries that
// only read take the shared one; entries that write (or may) the exclusive
// one, like every INSERT, UPDATE and REMOVE. Each SELECT and LISTRECORD name
// is marked in one table (record_commands.cpp); an unmarked name runs
// exclusive, and the command-table test lists it until it is marked.
enum class EntryLock : std::uint8_t { shared, exclusive, unmarked };
EntryLock entryLock(std::int32_t command, std::string_view name);

// Whether a name has an entry for the command, and every name that has one.
bool hasEntry(std::int32_t command, std::string_view name);
std::vector<std::string> registeredNames(std::int32_t command);

// Calls every file's registration function (command_names.cpp).
void registerCommandNames();

std::int32_t handleSelect(WWWconnection& con);
std::int32_t handleInsert(WWWconnection& con);
std::int32_t handleUpdate(WWWconnection& con);
std::int32_t handleRemove(WWWconnection& con);
std::int32_t handleListRecord(WWWconnection& con);

// Registers every name (once per process) and puts the five dispatchers into
// the table.
void installRecordCommands(CommandTable& table);

// The session, file transfer and record commands, then those added with
// addClientLinkCommands: the server's table.
void installClientLinkCommands(CommandTable& table);

// Command families of the layers below this one (REPORT, server/reports)
// join the server's table this way: the program adds their installers
// before it serves, and installClientLinkCommands runs them after its own.
void addClientLinkCommands(void (*install)(CommandTable& table));
