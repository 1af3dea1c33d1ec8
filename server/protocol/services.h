#pragma once
// What the commands reach of the server window and its administration. The
// window implements these; until it is set up the defaults do nothing (the
// journal accepts every request, the login list is empty).
#include <cstdint>
#include <string>
#include <vector>

class WWWconnection;

// The write journal: INSERT, UPDATE and REMOVE call it with the received
// request before they change anything (under the exclusive lock, so entries
// follow the order of the changes), and end the session without a reply
// when it answers false. The serve loop calls makeDurable after the commit
// and its lock, before the reply: the entry reaches the disk while the next
// writer works, and several tills' entries share one wait for the disk.
class RequestJournal {
 public:
  virtual ~RequestJournal() = default;
  virtual bool writeRequestJournal(std::int32_t command, const WWWconnection& con);
  // Waits until the calling thread's entries written since its last call
  // are on the disk.
  virtual void makeDurable() {}
};

// One session row of the server window's login list.
struct LoginRow {
  std::string id;         // the employee's oid field, decimal
  std::string loginTime;  // date and time of the login
  std::string employee;   // the employee's name
  std::string ip;         // the peer's address
  std::string thread;     // the connection number, decimal
  std::string time;       // HH:MM of the login or the last poll
  std::string stamp;      // time stamp of the login or the last poll, decimal
};

// The login list and the log of the server window. The window's thread owns
// them: an implementation hands changes to that thread (or makes them under
// a lock the window also takes); every call is safe from any worker.
class LoginList {
 public:
  virtual ~LoginList() = default;
  virtual void add(const LoginRow& row);
  // Removes the first row whose "Thread" (or "ID") column equals the text.
  virtual bool removeByThread(const std::string& thread);
  virtual bool removeById(const std::string& id);
  // Sets the "Time" and "Stamp" cells of the first row of the connection.
  virtual bool touch(const std::string& thread, const std::string& time, const std::string& stamp);
  // A consistent copy of the session rows, in list order.
  virtual std::vector<LoginRow> rows() const;
  // Adds a line to the window's log.
  virtual void log(const std::string& line);
};

// The shop's name as the database stores it, the name receipts print. The
// administration keeps the record; LOGIN and GETINFO read it inside their
// exclusive transaction.
class ShopName {
 public:
  virtual ~ShopName() = default;
  // False when the database holds none.
  virtual bool read(std::string& name);
};

// Where the server keeps the files it hands out and receives: the client
// program, the backups (unless their settings name a folder) and the
// shop's report templates live in the working folder.
struct ServerFiles {
  // Empty: the folder of the database file.
  std::string workingFolder;
  // The client program's file name in the working folder.
  std::string clientProgram = "ZorvantaClient.exe";
};

// A service left null is the do-nothing one (files: the defaults above).
struct ClientLinkServices {
  RequestJournal* journal = nullptr;
  LoginList* loginList = nullptr;
  ShopName* shopName = nullptr;
  const ServerFiles* files = nullptr;
};

// The do-nothing services.
ClientLinkServices defaultClientLinkServices();
