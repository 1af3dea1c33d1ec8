#include "server/admin/server_main.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "common/lang_form.h"
#include "platform/big5.h"
#include "server/admin/console_backend.h"
#include "server/admin/server_form.h"
#include "server/admin/server_state.h"
#include "server/admin/single_instance.h"
#include "ui/backend.h"

namespace {

void printLine(const std::string& utf8) {
  std::fprintf(stdout, "%s\n", utf8.c_str());
  std::fflush(stdout);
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
      return 0;
    case SingleInstance::Start::failed:
      std::fprintf(stderr, "%s\n", instance.error().c_str());
      return 1;
    case SingleInstance::Start::first:
      break;
  }

  // Signals are taken by one thread; every thread started from here on
  // (the client link's included) inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  if (ui::startBackend(argc, argv) == "headless") ui::setBackend(std::make_unique<ConsoleBackend>());
  TLForm::setWorkingFolder(workingFolder);
  ui::Application().Title = instanceNameOf(workingFolder);

  int exitCode = 0;
  {
    TServerForm form(nullptr);
    form.logEcho = [](const std::string& line) { printLine(platform::big5ToUtf8(line)); };
    form.onListening = [](const std::string& address, int port) {
      printLine("listening on " + address + " (port " + std::to_string(port) + ")");
    };
    ui::Application().MainForm = &form;

    auto running = std::make_shared<std::atomic<bool>>(true);
    std::thread(watchSignals, signals, &form, running).detach();
    instance.listen([&form, running] {
      ui::Application().post([&form, running] {
        if (*running) form.comeForward();
      });
    });

    ui::Application().Run();
    *running = false;
    instance.release();
    exitCode = form.startAborted ? 1 : 0;
    ui::Application().MainForm = nullptr;
  }
  return exitCode;
}
