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
//   An INSERT refused with -4 (the number is one another order there
//   holds, say of a branch that sold on the main server meanwhile):
//   SELECT   "SO_Start" with the order's branch, start stamp, employee, 0,
//            its time stamp and 0, then "SO" for each order listed: one with the same tender,
//            guests, seat and remark is this order, left there under
//            another number by a push whose answer was lost: accepted.
//   INSERT   (else) the same order without its number: the main server
//            numbers it.
//   An accepted order is deleted here, with its lines.
//
// The database lock is never held while waiting for the main server: the
// orders to push are listed under the lock, each order is encoded under the
// lock, and its deletion takes the lock again and happens only when the
// stored order is still the one that was sent (same number, branch,
// version and line count); one changed meanwhile stays for the next push.
// Orders the main server refuses stay too. A server that is not a backup
// server pushes nothing: its own orders are the shop's books.
//
// A till's upload request then empties the local order tables, but never
// of a sale the main server has not taken: only when the login succeeded,
// and a completed order that is still here (refused, or not reached when
// the link broke) stays for the next push.
#include <cstddef>
#include <cstdint>
#include <string>

class WWWconnection;
class dbDatabase;

// The main server as a backup server's settings name it.
struct MainServerAccount {
  std::string address;  // "host:port"
  std::string id;
  std::string password;  // never logged or shown
};

// Reads ServerSetup in the calling thread's transaction: false when there
// is none or this server is not a backup server.
bool readMainServerAccount(MainServerAccount& account);

enum class MainServerLogin {
  loggedIn,
  unreachable,   // no connection in one attempt
  notSent,       // the LOGIN request did not go out
  otherVersion,  // answered -3: the main server runs another layout
  refused,       // answered -2 (or the link broke before the reply)
};

// Connects to the main server in one attempt and logs in with this build's
// layout, terminal 0 and the account's id and password. On `refused`, the
// main server's text (or "Server disconnected.") is in `refusal`.
MainServerLogin logInToMainServer(WWWconnection& link, const MainServerAccount& account, std::string& refusal);

struct OrderUploadResult {
  bool loggedIn = false;  // the main server took the login
  int sent = 0;           // orders offered to the main server
  int accepted = 0;       // accepted and deleted here
};

// The push over a logged-in link. The calling thread must be attached to
// the database and hold no transaction or only one that may be committed;
// it leaves none open. A broken link ends the push early; database
// failures pass to the caller.
void pushCompletedOrders(dbDatabase& db, WWWconnection& link, OrderUploadResult& result);

// Reads the settings, logs in and pushes (nothing at all when this is not a
// backup server or the main server cannot be reached or refuses).
OrderUploadResult uploadCompletedOrders(dbDatabase& db);

// The local orders that still wait for the main server: completed and not
// cancelled (caller's transaction).
std::size_t ordersWaitingForUpload();

// After a push: every DeskTicket goes, and every SO with its lines except
// the orders still waiting for the main server (refused, or not reached
// when the link broke); those stay for the next push. Caller's exclusive
// transaction.
void emptyLocalOrdersExceptWaiting();

// The INSERT entry "SOUpload": the push and, when the main server took the
// login, the emptying; then the reply int32 -1 whatever it achieved.
void startBackupServerUpdate(WWWconnection& con);
