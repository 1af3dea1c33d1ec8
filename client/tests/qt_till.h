#pragma once
// A till under Qt (offscreen) for the tests of what a cashier sees: the Qt
// back end, a real ZorvantaServer on a loopback port, the terminal's
// folder, and the main window logged in as ADMIN at a small window size.
// Include it in one source file of a test program: it also tells the leak
// checker about the font caches Qt keeps for the life of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "client/shell/main_form.h"
#include "client/tests/till_folder.h"
#include "common/print_preview.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libglib-2.0.so\n";
}

namespace client_test {

// Once a form of that class is on screen, `act` runs on it (a modal form
// is met from the event loop that shows it).
template <class Form>
void whenShown(std::function<void(Form&)> act) {
  ui::Application().post([act] {
    for (ui::TForm* f : ui::Screen().forms()) {
      auto* form = dynamic_cast<Form*>(f);
      if (form != nullptr && form->Visible) {
        ui::qt::sync();
        act(*form);
        return;
      }
    }
    whenShown<Form>(act);
  });
}

class QtTill {
  // Made first: the back end stands before any form.
  struct QtStarted {
    explicit QtStarted(const char* program) {
      static int argc = 1;
      static std::string name;
      static char* argv[] = {nullptr, nullptr};
      name = program;
      argv[0] = name.data();
      ui::qt::install(argc, argv);
    }
  };
  QtStarted qt_;
  testing_support::ShopServer server_;

 public:
  QtTill(const char* program, const std::string& serverProgram) : qt_(program), server_(serverProgram) {}

  // Logs in and shows the main window; false when start-up ended. With
  // typeLogin false the start-up login is left to the caller (a walk that
  // presses its other keys first).
  bool start(bool typeLogin = true) {
    if (!server_.ready()) return false;
    folder = dir.path() + "/client";
    if (!enterTillFolder(folder, dir.path() + "/config")) return false;
    pointAtServer(folder, server_.port());
    if (typeLogin) typeLoginWhenShown("ADMIN", "OPEN");
    main = std::make_unique<TMainForm>(nullptr);
    // The offscreen screen is small: a window of its size, not maximised.
    main->WindowState = ui::TWindowState::wsNormal;
    main->setClientSize(640, 480);
    main->Show();
    return !main->startupAborted;
  }

  // Draws the form into a picture in the test's folder (and, with
  // ZORVANTA_SCREENSHOT_DIR, one to look at there): false when none came.
  bool picture(ui::TForm& form, const std::string& name) {
    const std::string png = dir.file(name);
    if (!ui::qt::grabForm(form, png) || std::filesystem::file_size(png) <= 1000u) return false;
    if (const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR")) ui::qt::grabForm(form, std::string(keep) + "/" + name);
    return true;
  }

  // Runs `print` (a print button that shows the preview modally) and draws
  // the preview into a picture once it is on screen, then closes it: false
  // when no preview was drawn.
  bool picturePreview(const std::string& name, const std::function<void()>& print) {
    bool drawn = false;
    std::function<void()> whenPreviewShows = [&] {
      ui::Application().post([&] {
        for (ui::TForm* f : ui::Screen().forms()) {
          auto* preview = dynamic_cast<TPrintPreviewForm*>(f);
          if (preview != nullptr && preview->Visible) {
            ui::qt::sync();
            drawn = picture(*preview, name);
            preview->ModalResult = ui::mrCancel;
            return;
          }
        }
        whenPreviewShows();
      });
    };
    whenPreviewShows();
    print();
    return drawn;
  }

  const testing_support::ShopServer& server() const { return server_; }
  testing_support::TempDir dir;
  std::string folder;
  std::unique_ptr<TMainForm> main;
};

}  // namespace client_test
