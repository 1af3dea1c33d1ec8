#pragma once
// What a back end implements. The model calls these; form code never does.
// Two back ends exist: headless (ui/headless.h; tests, and programs without a
// display) and Qt 6 Widgets (ui/qt/, a library of its own).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms.h"

namespace ui {

class TPopupMenu;
struct PrintJob;

enum class DialogKind { Message, Input, OpenFile, SaveFile, Color, Font, Folder };

// A button of a message box: the modal result it answers and its caption.
struct DialogButton {
  int result = mrOk;
  std::string caption;  // Big5
};

// The buttons of a message box in order, captioned in the shop's language
// unless the caller gives its own captions (an empty one keeps the default).
std::vector<DialogButton> messageButtons(MsgButtons buttons, const std::vector<std::string>& captions = {});

// One standard dialog to show; the back end fills the answer fields.
struct DialogRequest {
  DialogKind kind = DialogKind::Message;
  std::string caption;  // Big5
  std::string text;     // message or prompt, Big5
  MsgType type = MsgType::mtInformation;
  MsgButtons buttons = MsgButtons::mbOK;
  // Message boxes: the buttons as shown (messageButtons of the above).
  std::vector<DialogButton> choices;
  // Input: the value shown, and the answer. Files and folders: the path.
  std::string value;
  std::string filter;      // "Excel File|*.xls|All|*.*"
  std::string defaultExt;  // without the dot
  std::string initialDir;
  TColor color = clBlack;
  // Colour dialogs: the custom colour list, in and out (also when the
  // dialog is cancelled), each entry in the dialog's text form.
  std::vector<std::string> customColors;
  TFont font;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string name() const = 0;

  virtual void formShown(TForm& form) { (void)form; }
  virtual void formHidden(TForm& form) { (void)form; }
  virtual void controlDestroyed(TControl& control) { (void)control; }
  virtual void invalidate(TControl& control) { (void)control; }
  // Waits, handling events, until the modal form's ModalResult is set.
  // Answers false when the back end cannot wait (the modal loop then fails).
  virtual bool waitModal(TForm& form) = 0;
  virtual void processMessages() = 0;
  // The application's loop; returns once Application().Terminated().
  virtual void runMainLoop() = 0;
  // A call was posted or the application was told to end (any thread).
  virtual void wake() {}
  // Answers the modal result of the dialog (mrOk, mrCancel, mrYes, ...).
  virtual int showDialog(DialogRequest& request) = 0;
  virtual void popup(TPopupMenu& menu, int screenX, int screenY) { (void)menu, (void)screenX, (void)screenY; }
  virtual void beep() {}
  virtual void setCursor(TCursor cursor) { (void)cursor; }
  virtual TSize textExtent(const TFont& font, std::string_view text) { return fixedTextExtent(font, text); }
  // The clipboard's text (Big5); a back end without a system clipboard
  // keeps it here.
  virtual std::string clipboardText() { return clipboard_; }
  virtual void setClipboardText(const std::string& big5) { clipboard_ = big5; }
  virtual void timersChanged() {}
  // Printing (ui/printers.h): the installed printers (Big5 names), the index
  // of the system's default among them (-1: none), and a job to print
  // (answers whether it was handed to the printer).
  virtual std::vector<std::string> printerNames() { return {}; }
  virtual int defaultPrinter() { return -1; }
  virtual bool print(const PrintJob& job) {
    (void)job;
    return false;
  }
  // Writes a job's pages as a PDF file (answers whether it was written).
  virtual bool writePdf(const PrintJob& job, const std::string& path) {
    (void)job, (void)path;
    return false;
  }

 private:
  std::string clipboard_;
};

// The running back end; headless until another is installed.
Backend& backend();
void setBackend(std::unique_ptr<Backend> b);

// Back ends that programs can choose at start-up.
using BackendFactory = std::function<std::unique_ptr<Backend>(int& argc, char** argv)>;
void registerBackend(const std::string& name, BackendFactory factory, bool needsDisplay);
// Installs the back end a program runs on: headless with "--headless" on
// the command line, otherwise the first registered windowing back end when a
// display is there (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM set), else
// headless. Answers the chosen back end's name.
std::string startBackend(int& argc, char** argv);

}  // namespace ui
