// ZorvantaClient: a till or back-office PC of the shop. It starts in its
// program folder, which holds its local database, its settings
// ("client.ini") and its language files.
#include <exception>
#include <memory>

#include "client/client_forms.h"
#include "client/session/client_settings.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "common/lang_form.h"
#include "platform/big5.h"
#include "platform/mapped_file.h"
#include "ui/backend.h"
#include "ui/console_backend.h"
#include "ui/dialogs.h"
#include "ui/forms.h"

#ifdef ZORVANTA_HAVE_QT
#include "ui/qt/qt_backend.h"
#endif

int main(int argc, char** argv) {
#ifdef ZORVANTA_HAVE_QT
  ui::qt::registerBackend();
#endif
  platform::reportMappedFileFaults();
  if (ui::startBackend(argc, argv) == "headless") ui::setBackend(std::make_unique<ConsoleBackend>());
  try {
    // The rooms offer their forms to the menus and to each other.
    registerClientForms();
    TMainForm form(nullptr);
    clientSettings() = readClientSettings(clientStartDirectory);
    companyTitle = clientSettings().companyTitle;
    ui::Application().Title = "ZorvantaClient";
    ui::Application().MainForm = &form;
    ui::Application().Run();
    ui::Application().MainForm = nullptr;
  } catch (const std::exception& e) {
    ui::ShowMessage(e.what());
  }
  return 0;
}
