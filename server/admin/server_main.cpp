#include "server/admin/server_main.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/lang_form.h"
#include "platform/big5.h"
#include "platform/mapped_file.h"
#include "server/admin/admin_password.h"
#include "ui/console_backend.h"
#include "server/admin/host_info.h"
#include "server/admin/server_form.h"
#include "server/admin/server_heaps.h"
#include "server/admin/server_state.h"
#include "server/admin/single_instance.h"
#include "ui/backend.h"

namespace {

constexpr auto heapTrimInterval = std::chrono::seconds(60);

// Once a minute the heaps give the system back the pages their freed blocks
// left empty. The allocator gives back only the top of a heap by itself: a
// moment when many requests happened to be served at once leaves each heap
// with the room they took, between blocks still in use, and over weeks such
// moments come ever larger. A trim costs well under a millisecond.
void trimHeaps(std::shared_ptr<std::atomic<bool>> running) {
  while (*running) {
    std::this_thread::sleep_for(heapTrimInterval);
    malloc_trim(0);
  }
}

void printLine(const std::string& utf8) {
  std::fprintf(stdout, "%s\n", utf8.c_str());
  std::fflush(stdout);
}

// "listening on 0.0.0.0:8000 (every interface: 127.0.0.1, 192.168.1.5)", or
// the one address it is bound to.
std::string listeningLine(const std::string& boundAddress) {
  std::string line = "listening on " + boundAddress;
  if (boundAddress.rfind("0.0.0.0:", 0) == 0) {
    line += " (every interface:";
    const char* separator = " ";
    for (const std::string& address : interfaceAddresses()) {
      line += separator + address;
      separator = ", ";
    }
    line += ")";
  }
  return line;
}

// Waits for SIGINT or SIGTERM (blocked in every thread) and has the window
// thread close the main window; a second signal ends the process at once.
void watchSignals(sigset_t set, TServerForm* form, std::shared_ptr<std::atomic<bool>> running) {
  int sig = 0;
  if (sigwait(&set, &sig) != 0 || !*running) return;
  ui::Application().post([form, running] {
    if (*running) form->Close();
  });
  if (sigwait(&set, &sig) == 0 && *running) std::_Exit(128 + sig);
}

}  // namespace

int runServer(int argc, char** argv) {
  // Two pools of 100 workers each share a few heaps (server_heaps.h).
  tuneServerHeaps();
  std::error_code ec;
  std::string folder = std::filesystem::current_path(ec).string();
  if (ec) {
    std::fprintf(stderr, "the current folder cannot be read: %s\n", ec.message().c_str());
    return 1;
  }
  setWorkingFolder(folder);

  SingleInstance instance(workingFolder);
  switch (instance.acquire()) {
    case SingleInstance::Start::another:
      instance.askToComeForward();
      // The first copy shows it in its window; whoever started this one
      // learns it here.
      std::fprintf(stderr, "%s\n", platform::big5ToUtf8(anotherServerRunsText).c_str());
      return 1;
    case SingleInstance::Start::failed:
      std::fprintf(stderr, "%s\n", instance.error().c_str());
      return 1;
    case SingleInstance::Start::first:
      break;
  }

  // A bus error in the database's mapping ends the process, but never
  // silently; and a file-size limit refuses a growth with an error (the
  // engine's "Failed to extend file") instead of ending the process.
  platform::reportMappedFileFaults();
  std::signal(SIGXFSZ, SIG_IGN);

  // Signals are taken by one thread; every thread started from here on
  // (the client link's included) inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const bool windowless = ui::startBackend(argc, argv) == "headless";
  if (windowless) ui::setBackend(std::make_unique<ConsoleBackend>());
  TLForm::setWorkingFolder(workingFolder);
  ui::Application().Title = instanceNameOf(workingFolder);

  int exitCode = 0;
  {
    TServerForm form(nullptr);
    form.logEcho = [](const std::string& line) { printLine(platform::big5ToUtf8(line)); };
    form.onListening = [](const std::string& address, int) { printLine(listeningLine(address)); };
    form.onAdminPassword = [](const std::string& password) {
      printLine("ADMIN password: " + password + " (also in " + adminPasswordFileName + ")");
    };
    form.endWhenListenerFails = windowless;
    ui::Application().MainForm = &form;

    auto running = std::make_shared<std::atomic<bool>>(true);
    std::thread(watchSignals, signals, &form, running).detach();
    std::thread(trimHeaps, running).detach();
    instance.listen([&form, running] {
      ui::Application().post([&form, running] {
        if (*running) form.comeForward();
      });
    });

    ui::Application().Run();
    *running = false;
    instance.release();
    exitCode = form.startAborted || form.listenerFailed ? 1 : 0;
    ui::Application().MainForm = nullptr;
  }
  return exitCode;
}
