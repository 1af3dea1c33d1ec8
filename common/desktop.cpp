/*
 * Starts other programs: a document in its desktop application, a program left running beside the
 * client, or one whose exit code is awaited. Each started child is waited for, so none stays
 * behind as a zombie.
 */
#include "common/desktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <cerrno>
#include <thread>

extern char** environ;

namespace {

void openWithDesktop(const std::string& path) {
  pid_t pid = 0;
  std::string program = "xdg-open";
  // The path is one argument and no shell reads it, so blanks need no quoting.
  char* argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0) {
    // The opener hands the file over and ends at once.
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
}

}  // namespace

std::function<void(const std::string&)>& documentOpener() {
  // One opener for the whole process; assigning through the returned reference replaces it.
  static std::function<void(const std::string&)> opener = openWithDesktop;
  return opener;
}

bool openDocumentIfExists(const std::string& path) {
  // With an error code, a path that cannot be examined gives false instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  if (documentOpener()) documentOpener()(path);
  return true;
}

bool startProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Unlike posix_spawnp, this does not search PATH.
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // Reaped in the background, so it leaves no zombie while the client runs on.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

int runProgramAndWait(const std::string& program) {
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program ended by a signal gives -1, the same as one that could not start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
