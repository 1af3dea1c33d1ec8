#pragma once
// The headless back end: no window at all. Modal forms and dialogs go to a
// scripted responder that a test fills with what it expects, in order, and
// how to answer; every one of them is kept in a transcript. A modal that
// nobody expected is a failure: the responder reports it to its failure
// hook (a test fixture adds a test failure there) and throws
// UnexpectedModal, so the code that opened it stops.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "ui/backend.h"
#include "ui/printers.h"

namespace ui::headless {

enum class ModalKind { Form, Message, Input, OpenFile, SaveFile, Color, Font, Folder };
const char* kindName(ModalKind k);

// One modal as it was shown and answered.
struct ModalRecord {
  ModalKind kind = ModalKind::Form;
  std::string className;  // forms: the form's class; dialogs: empty
  std::string caption;    // Big5
  std::string text;       // message or prompt; forms: transcriptText()
  int result = mrNone;
  std::string value;      // input text or path answered
  std::vector<std::string> buttons;  // message boxes: the button captions, in order
  std::string filter;                // file dialogs: the kinds offered, as the caller put them
};

// Readable one-line description (UTF-8) of a record, for failure messages.
std::string describe(const ModalRecord& r);

// Passes the window layer's handling of handler failures: it is the test's
// failure, not the program's.
class UnexpectedModal : public EPassThrough {
 public:
  using EPassThrough::EPassThrough;
};

class Expectation {
 public:
  // Answers with a modal result (a form gets it as its ModalResult).
  Expectation& answer(int modalResult);
  // Drives the form as a person would (type, click, press keys); the form's
  // ModalResult must be set when the driver returns.
  Expectation& answer(std::function<void(TForm&)> driver);
  // Input: OK with this text. Files and folders: OK with this path.
  Expectation& answerText(std::string text);
  Expectation& answerColor(TColor c);
  // Colour dialogs: the custom colour list the user leaves, whatever the
  // answer.
  Expectation& answerCustomColors(std::vector<std::string> colors);
  Expectation& answerFont(TFont f);

 private:
  friend class Responder;
  ModalKind kind = ModalKind::Form;
  std::string match;  // class name, caption or text (exact)
  int result = mrOk;
  std::function<void(TForm&)> driver;
  std::string text;
  bool hasText = false;
  TColor color = clBlack;
  std::vector<std::string> customColors;
  bool hasCustomColors = false;
  TFont font;
  bool hasFont = false;
};

class Responder {
 public:
  // A modal form whose class name or caption is `match`.
  Expectation& expectForm(std::string match);
  // A message box whose text or caption is `match`.
  Expectation& expectMessage(std::string match);
  // A dialog of another kind whose prompt, caption or title is `match`
  // (empty matches any of that kind).
  Expectation& expect(ModalKind kind, std::string match = {});

  const std::vector<ModalRecord>& transcript() const { return transcript_; }
  // The texts of every message box shown, in order.
  std::vector<std::string> messages() const;
  // Expectations still waiting.
  std::vector<std::string> pending() const;
  void clear();

  // Called with a description of every unexpected modal (before the throw).
  std::function<void(const std::string& what)> onFailure;

  // ---- for the back end ----
  int answerForm(TForm& form);
  int answerDialog(DialogRequest& request);
  void fail(const std::string& what);

 private:
  Expectation* next(ModalKind kind, const ModalRecord& rec);
  std::vector<std::unique_ptr<Expectation>> queue_;
  std::vector<ModalRecord> transcript_;
};

class HeadlessBackend : public Backend {
 public:
  std::string name() const override { return "headless"; }
  bool waitModal(TForm& form) override;
  void processMessages() override;
  void runMainLoop() override;
  void wake() override;
  int showDialog(DialogRequest& request) override;
  void beep() override { ++beeps; }
  Responder& responder() { return responder_; }
  int beeps = 0;

  // Printing: the printers a test installs, the default among them, and
  // every job printed, in order.
  std::vector<std::string> printerNames() override { return printers; }
  int defaultPrinter() override { return defaultPrinterIndex; }
  bool print(const PrintJob& job) override {
    printJobs.push_back(job);
    printJobs.back().tick = platform::clock::tickCount();
    return true;
  }
  // PDF files are not drawn headless: each is recorded with its job.
  bool writePdf(const PrintJob& job, const std::string& path) override {
    pdfFiles.push_back({path, job});
    return true;
  }
  std::vector<std::string> printers;
  int defaultPrinterIndex = -1;
  std::vector<PrintJob> printJobs;
  struct PdfFile {
    std::string path;
    PrintJob job;
  };
  std::vector<PdfFile> pdfFiles;

 private:
  Responder responder_;
  std::vector<TForm*> answering_;
};

// Installs a fresh headless back end and answers its responder.
Responder& install();
// The running back end's responder (the back end must be headless).
Responder& responder();
// The running back end (it must be headless).
HeadlessBackend& current();

// Paints a control on a recording canvas and answers the calls.
std::vector<CanvasOp> paint(TControl& control);
// Moves the clock by ms (the clock must be fixed) and handles what is due.
void advanceClock(std::int64_t ms);

}  // namespace ui::headless
