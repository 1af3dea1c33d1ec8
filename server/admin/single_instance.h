#pragma once
// One server per working folder. The first copy holds an exclusive lock on
// "ZorvantaServer.lock" in the folder and listens on a local socket named
// after the folder; a second copy finds the lock taken, asks the first
// through that socket to come forward and ends. Both the lock and the
// socket go with the process that holds them, also when it is killed, so
// nothing left behind stops the next start.
#include <functional>
#include <string>
#include <thread>

inline constexpr char instanceLockFileName[] = "ZorvantaServer.lock";
// What the first copy logs when a second one is started in its folder, and
// what the second one says before it ends.
inline constexpr char anotherServerRunsText[] = "同一資料夾的伺服器已在執行中, 不能再開啟.";

class SingleInstance {
 public:
  enum class Start {
    first,    // this process is the folder's server
    another,  // another copy runs in the folder
    failed,   // the lock file cannot be made (see error())
  };

  explicit SingleInstance(std::string folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the folder's lock and opens the socket on which later copies call.
  Start acquire();
  // From a second copy: asks the folder's server to come forward. False when
  // it cannot be reached.
  bool askToComeForward();
  // Runs `comeForward` on a thread of its own each time a later copy asks
  // (after acquire answered first). Only processes of the same user are
  // heard.
  void listen(std::function<void()> comeForward);
  // Stops listening and lets the folder go.
  void release();

  const std::string& error() const { return error_; }
  // The local socket's name (an abstract name: no file).
  const std::string& socketName() const { return socketName_; }

 private:
  void serve();

  std::string folder_;
  std::string socketName_;
  std::string error_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::function<void()> comeForward_;
  std::thread thread_;
};
