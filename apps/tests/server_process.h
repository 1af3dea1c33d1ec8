#pragma once
// A server program started as a real process in a shop folder, its standard
// output read line by line and its error stream kept in a file beside the
// folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace apps_test {

class ServerProcess {
 public:
  ServerProcess(const std::string& program, const std::string& folder, const std::string& errorFile)
      : ServerProcess(std::vector<std::string>{program, "--headless"}, folder, errorFile) {}
  // Any program with its arguments (the first word is the program's path),
  // in this process's environment.
  ServerProcess(const std::vector<std::string>& command, const std::string& folder, const std::string& errorFile)
      : ServerProcess(command, folder, errorFile, inheritedEnvironment()) {}
  // The same with an environment of its own ("NAME=value" each).
  ServerProcess(const std::vector<std::string>& command, const std::string& folder, const std::string& errorFile,
                const std::vector<std::string>& environment)
      : errorFile_(errorFile) {
    const std::string& program = command.at(0);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& item : environment) envp.push_back(const_cast<char*>(item.c_str()));
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~ServerProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_ >= 0) ::close(out_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads the standard output until a line holding `text` (UTF-8) has come.
  // False when the output ends first, or after two minutes of silence (so a
  // program that hangs fails the test instead of holding it).
  bool waitForLine(const std::string& text) {
    for (;;) {
      std::size_t end;
      while ((end = output_.find('\n', scanned_)) != std::string::npos) {
        bool hit = output_.substr(scanned_, end - scanned_).find(text) != std::string::npos;
        scanned_ = end + 1;
        if (hit) return true;
      }
      if (!readMore()) return false;
    }
  }
  // Everything the program wrote to its standard output so far.
  const std::string& output() const { return output_; }
  // What it wrote to its error stream.
  std::string errors() const {
    std::ifstream in(errorFile_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Never after the wait: the pid may belong to another process by then.
  void signal(int sig) {
    if (!exited_) ::kill(pid_, sig);
  }
  // Waits for the end: the exit code, or 128 + the signal that ended it.
  int wait() {
    if (exited_) return status_;
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    while (readMore()) {
    }
    return status_;
  }

  static std::vector<std::string> inheritedEnvironment() {
    std::vector<std::string> items;
    for (char** e = environ; *e != nullptr; ++e) items.emplace_back(*e);
    return items;
  }

 private:
  bool readMore() {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, 120000) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  std::string errorFile_;
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string output_;
  std::size_t scanned_ = 0;
};

}  // namespace apps_test
