#pragma once
// A print scheduler of the test's own (Debian cups-daemon): its
// configuration, spool and state in a temp folder, reached on a socket
// there (CUPS_SERVER points at it while it lives), with raw queues whose
// back end writes each job into a file, or straight into a device (a
// pseudo-terminal standing in for a receipt printer's port). A queue that
// is not accepting refuses every job, as a printer switched to reject does.
// Queue names are given in Big5, as the program's texts, and kept in
// UTF-8, as the print system keeps them.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/big5.h"
#include "testing/temp_dir.h"

namespace testing_support {

class PrintScheduler {
 public:
  struct Queue {
    std::string name;  // Big5
    bool accepting = true;
    std::string device;  // where its jobs go; empty: output(n)
  };

  explicit PrintScheduler(const std::vector<Queue>& queues) {
    const std::string& d = dir_.path();
    ::chmod(d.c_str(), 0755);  // the scheduler's back ends run as its own user
    for (const char* sub : {"etc", "spool", "tmp", "cache", "state", "bin", "bin/backend", "out"})
      ::mkdir((d + "/" + sub).c_str(), 0755);
    ::chmod((d + "/out").c_str(), 0777);
    for (const char* sub : {"filter", "daemon", "cgi-bin", "monitor", "notifier"})
      ::symlink((std::string("/usr/lib/cups/") + sub).c_str(), (d + "/bin/" + sub).c_str());
    write(d + "/bin/backend/tofile",
          "#!/bin/sh\n"
          "[ $# -eq 0 ] && { echo 'direct tofile \"Unknown\" \"File\"'; exit 0; }\n"
          "out=\"${DEVICE_URI#tofile:}\"\n"
          "if [ -c \"$out\" ]; then\n"
          "  if [ -n \"$6\" ]; then cat \"$6\" > \"$out\"; else cat > \"$out\"; fi\n"
          "  exit $?\n"
          "fi\n"
          "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
          "mv \"$out.part\" \"$out\"\n");
    ::chmod((d + "/bin/backend/tofile").c_str(), 0755);
    socket_ = d + "/cups.sock";
    write(d + "/etc/cupsd.conf", "Listen " + socket_ +
                                     "\nLogLevel warn\nDefaultAuthType None\nWebInterface No\nBrowsing No\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                     "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                     "  </Limit>\n</Policy>\n");
    write(d + "/etc/cups-files.conf", "ServerRoot " + d + "/etc\nRequestRoot " + d + "/spool\nTempDir " + d +
                                          "/tmp\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nServerBin " + d +
                                          "/bin\nDataDir /usr/share/cups\nErrorLog " + d + "/error_log\nAccessLog " +
                                          d + "/access_log\nPageLog " + d + "/page_log\n");
    std::string printers;
    int n = 0;
    for (const Queue& q : queues) {
      const std::string target = q.device.empty() ? d + "/out/job" + std::to_string(n) + ".out" : q.device;
      ++n;
      printers += "<Printer " + platform::big5ToUtf8(q.name) + ">\nState Idle\nAccepting " +
                  (q.accepting ? "Yes" : "No") + "\nDeviceURI tofile:" + target + "\n</Printer>\n";
    }
    write(d + "/etc/printers.conf", printers);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (d + "/etc/cupsd.conf").c_str(), "-s",
              (d + "/etc/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
  }
  ~PrintScheduler() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    ::unsetenv("CUPS_SERVER");
  }
  PrintScheduler(const PrintScheduler&) = delete;
  PrintScheduler& operator=(const PrintScheduler&) = delete;

  // Waits (10 s at most) until the socket is there and `listed` says the
  // scheduler lists its queues.
  bool ready(const std::function<bool()>& listed) {
    for (int i = 0; i < 200; ++i) {
      struct stat st {};
      if (::stat(socket_.c_str(), &st) == 0 && listed()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Where the back end of the n-th queue (from 0) writes its last job.
  std::string output(int n = 0) const { return dir_.file("out/job" + std::to_string(n) + ".out"); }

 private:
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  TempDir dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

}  // namespace testing_support
