#pragma once
// A backup server hands the orders it took while the main server was away
// to the main server. It talks to the main server as a client of the
// client link, with the login of its settings (ServerSetup `id`,
// `password`, `backupServerIP`, `backupServerPort`):
//
//   LOGIN    int32 this build's layout, int32 terminal 0, id, password.
//            -3 or -2: nothing is pushed.
//   for each local SO that is completed and not cancelled, in stored order:
//   SELECT   "SO_ID", int32 the order's number, int32 its branch's object id.
//            Reply int32 r: -2 when the main server has no such order, else
//            its object id there, followed by its version byte v.
//   INSERT   (r = -2) "SO", the order, its lines, the customer's remark;
//   UPDATE   (else)   "SO", int32 r, the order with version v, its lines,
//            the customer's remark.
//            The order: the SO record; int32 line count; per line the SItem
//            record, its option ids and int32 0; when the order has a
//            customer, that customer's remark ("" when the record is gone).
//            Reply int32 s: s >= -1 (an object id or STATUS_DONE) accepted.
//   An accepted order is deleted here, with its lines.
//
// The database lock is never held while waiting for the main server: the
// orders to push are listed under the lock, each order is encoded under the
// lock, and its deletion takes the lock again and happens only when the
// stored order is still the one that was sent (same number, branch,
// version and line count); one changed meanwhile stays for the next push.
// Orders the main server refuses stay too. A server that is not a backup
// server pushes nothing: its own orders are the shop's books.
#include <cstdint>

class WWWconnection;
class dbDatabase;

struct OrderUploadResult {
  bool loggedIn = false;  // the main server took the login
  int sent = 0;           // orders offered to the main server
  int accepted = 0;       // accepted and deleted here
};

// Runs the push on the calling thread, which must be attached to the
// database and hold no transaction or only one that may be committed. It
// leaves no transaction open. A broken link ends the push early; database
// failures pass to the caller.
OrderUploadResult uploadCompletedOrders(dbDatabase& db);

// The INSERT entry "SOUpload": the push, then the reply int32 -1 whatever
// it achieved.
void startBackupServerUpdate(WWWconnection& con);
