#pragma once
// Whole files over the client link: GETCLIENT (0) hands out the client
// program, GETBACKUP (2) the newest automatic backup archive, GETDATABASE
// (11) a compressed copy of the whole database to a backup server. None
// takes a request message; each writes its answer straight to the socket
// (the serve loop has nothing left to send) and keeps the session.
//
// File message (GETCLIENT, GETBACKUP):
//   int32 size: 0 when there is no such file (or it is empty), and then
//   nothing follows; else the file's name without folder and its NUL, then
//   the size bytes in writes of at most 8192.
// Database message (GETDATABASE):
//   int32 size of the compressed database (a zlib stream, level 6); 0 when
//   there is nothing to send. Then blocks of min(8192, bytes left), each
//   followed by its check byte, the XOR of the block's bytes. The receiver
//   answers every block with one byte: non-zero takes it, 0 asks for it
//   again; the tenth refusal of one block ends the transfer (the session
//   goes on). A link that breaks or times out once the size went out ends
//   the session: nothing more is written, so the peer never reads stray
//   bytes as data.
//
// GETCLIENT is open to every connection. GETBACKUP and GETDATABASE need a
// session whose employee may change the shop's settings; any other gets
// int32 -2 and noPermissionText with its NUL, and the session goes on.
//
// Locks: GETCLIENT takes none; GETBACKUP holds the database lock while it
// reads the backup settings, GETDATABASE while it copies the database file
// to a temporary file of its own (made in the working folder and gone
// before the first byte is sent). Compressing and sending run unlocked.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "server/protocol/server_api.h"

// Largest write of a file message, and the block of the database message.
inline constexpr std::size_t transferBlockSize = 8192;
// Sends of one database block before the transfer is given up.
inline constexpr int databaseBlockSends = 10;
inline constexpr int databaseCompressionLevel = 6;

std::int32_t handleGetClient(WWWconnection& con);
std::int32_t handleGetBackup(WWWconnection& con);
std::int32_t handleGetDatabase(WWWconnection& con);

// Writes the text and its NUL straight to the socket; LinkError on failure.
void sendRawText(WWWconnection& con, const char* text);

// The check byte of a database block: the XOR of its bytes.
std::uint8_t blockCheck(const void* data, std::size_t n);

// Whether the session's employee holds the right to change the shop's
// settings (update right "店鋪設定"). Reads the employee in the calling
// thread's transaction.
bool sessionHasSettingsRight(const WWWconnection& con);

// The receiving end of GETDATABASE, for a backup server logged in to its
// main server with a settings right.
enum class DatabaseReceipt {
  received,      // every block arrived and was taken
  nothingSent,   // a size of 0 or less: nothing follows
  refused,       // -2 and the main server's text (in `refusal`)
  blockRefused,  // one block arrived damaged ten times; the sender gave up
  linkBroken,    // the link broke or timed out
};
// Sends GETDATABASE and receives the compressed database: a size N checked
// to be 1..2147483647 (nothing is reserved from it), then each block and its
// check byte, answered 1 when the XOR of the block matches (the block is
// handed to `take`, in order) and 0 otherwise, when the sender sends it
// again; the tenth mismatch of one block ends the transfer. An exception of
// `take` passes to the caller.
DatabaseReceipt receiveDatabase(WWWconnection& link,
                                const std::function<void(const unsigned char* data, std::size_t n)>& take,
                                std::string& refusal);

// Puts GETCLIENT, GETBACKUP and GETDATABASE into the table.
void installFileTransferCommands(CommandTable& table);

// The INSERT entries that store no record: "FastReport" (the report
// templates) and "SOUpload" (a backup server's push of its orders).
void registerTransferEntries();
