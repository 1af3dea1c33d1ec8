/*
 * Answers modal forms and dialogs from a queue of scripted expectations, so that a program runs
 * without a window. An opened modal arrives through waitModal or showDialog, becomes a ModalRecord
 * and is compared with the front expectation only; a match leaves the queue and supplies the
 * answer, while a mismatch ends in Responder::fail, which throws. Expectations must therefore be
 * queued in the order the modals open. The main loop is separate from this: it runs posted work
 * and due timers, then sleeps until a timeout or a wake call.
 */
#include "ui/headless.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/big5.h"
#include "platform/clock.h"

namespace ui::headless {

const char* kindName(ModalKind k) {
  switch (k) {
    case ModalKind::Form: return "form";
    case ModalKind::Message: return "message";
    case ModalKind::Input: return "input";
    case ModalKind::OpenFile: return "open-file dialog";
    case ModalKind::SaveFile: return "save-file dialog";
    case ModalKind::Color: return "colour dialog";
    case ModalKind::Font: return "font dialog";
    case ModalKind::Folder: return "folder dialog";
  }
  return "?";
}

// Caption and text are converted from Big5 to UTF-8, and an empty class name or text is left out,
// so a message box reads: message "Title": Saved.
std::string describe(const ModalRecord& r) {
  std::string s = kindName(r.kind);
  if (!r.className.empty()) s += " " + r.className;
  s += " \"" + platform::big5ToUtf8(r.caption) + "\"";
  if (!r.text.empty()) s += ": " + platform::big5ToUtf8(r.text);
  return s;
}

// ---- Expectation -------------------------------------------------------------------------

Expectation& Expectation::answer(int modalResult) {
  result = modalResult;
  // answerForm prefers a driver to a fixed result, so an earlier driver has to go or this answer
  // would be ignored.
  driver = nullptr;
  return *this;
}

Expectation& Expectation::answer(std::function<void(TForm&)> d) {
  driver = std::move(d);
  return *this;
}

Expectation& Expectation::answerText(std::string t) {
  text = std::move(t);
  hasText = true;
  result = mrOk;
  return *this;
}

Expectation& Expectation::answerColor(TColor c) {
  color = c;
  result = mrOk;
  return *this;
}

Expectation& Expectation::answerCustomColors(std::vector<std::string> colors) {
  customColors = std::move(colors);
  hasCustomColors = true;
  return *this;
}

Expectation& Expectation::answerFont(TFont f) {
  font = std::move(f);
  hasFont = true;
  result = mrOk;
  return *this;
}

// ---- Responder -------------------------------------------------------------------------------

Expectation& Responder::expectForm(std::string match) { return expect(ModalKind::Form, std::move(match)); }
Expectation& Responder::expectMessage(std::string match) { return expect(ModalKind::Message, std::move(match)); }

Expectation& Responder::expect(ModalKind kind, std::string match) {
  // Held by pointer so that the returned reference stays valid when queue_ grows and moves its
  // elements.
  auto e = std::make_unique<Expectation>();
  e->kind = kind;
  e->match = std::move(match);
  queue_.push_back(std::move(e));
  return *queue_.back();
}

std::vector<std::string> Responder::messages() const {
  std::vector<std::string> out;
  for (const auto& r : transcript_)
    if (r.kind == ModalKind::Message) out.push_back(r.text);
  return out;
}

std::vector<std::string> Responder::pending() const {
  std::vector<std::string> out;
  for (const auto& e : queue_) out.push_back(std::string(kindName(e->kind)) + " \"" + platform::big5ToUtf8(e->match) + "\"");
  return out;
}

void Responder::clear() {
  queue_.clear();
  transcript_.clear();
}

void Responder::fail(const std::string& what) {
  if (onFailure) onFailure(what);
  throw UnexpectedModal(what);
}

// Checks the front expectation but leaves it in the queue; both callers remove it themselves.
// Since fail throws, front() is not reached on an empty queue.
Expectation* Responder::next(ModalKind kind, const ModalRecord& rec) {
  if (queue_.empty()) {
    fail("unexpected " + describe(rec) + " (nothing more was expected)");
  }
  Expectation& e = *queue_.front();
  bool matches = e.kind == kind &&
                 (e.match.empty() || e.match == rec.className || e.match == rec.caption || e.match == rec.text);
  if (!matches) {
    fail("unexpected " + describe(rec) + "; expected next: " + kindName(e.kind) + " \"" +
         platform::big5ToUtf8(e.match) + "\"");
  }
  return &e;
}

int Responder::answerForm(TForm& form) {
  ModalRecord rec;
  rec.kind = ModalKind::Form;
  rec.className = form.ClassName();
  rec.caption = form.Caption;
  rec.text = form.transcriptText();
  Expectation* e = next(ModalKind::Form, rec);
  // Taken out before the driver runs, because the driver may open another modal, which must meet
  // the following expectation. owned keeps the object alive, so e stays valid.
  std::unique_ptr<Expectation> owned = std::move(queue_.front());
  queue_.erase(queue_.begin());
  // An index and not a reference, since nested modals append to transcript_ and can reallocate it.
  // Adding the record now also lists the outer form before those its driver opens.
  std::size_t at = transcript_.size();
  transcript_.push_back(rec);
  if (owned->driver) {
    owned->driver(form);
    if (form.ModalResult == mrNone) fail("modal " + describe(rec) + " was left open by its script");
  } else {
    form.ModalResult = e->result;
  }
  transcript_[at].result = form.ModalResult;
  return form.ModalResult;
}

int Responder::answerDialog(DialogRequest& request) {
  ModalRecord rec;
  switch (request.kind) {
    case DialogKind::Message: rec.kind = ModalKind::Message; break;
    case DialogKind::Input: rec.kind = ModalKind::Input; break;
    case DialogKind::OpenFile: rec.kind = ModalKind::OpenFile; break;
    case DialogKind::SaveFile: rec.kind = ModalKind::SaveFile; break;
    case DialogKind::Color: rec.kind = ModalKind::Color; break;
    case DialogKind::Font: rec.kind = ModalKind::Font; break;
    case DialogKind::Folder: rec.kind = ModalKind::Folder; break;
  }
  rec.caption = request.caption;
  rec.text = request.text;
  rec.filter = request.filter;
  for (const DialogButton& b : request.choices) rec.buttons.push_back(b.caption);
  Expectation* e = next(rec.kind, rec);
  std::unique_ptr<Expectation> owned = std::move(queue_.front());
  queue_.erase(queue_.begin());
  int result = e->result;
  // Custom colours are handed over even on a cancel; the value, colour and font below need mrOk.
  if (rec.kind == ModalKind::Color && e->hasCustomColors) request.customColors = e->customColors;
  if (result == mrOk) {
    if (e->hasText) request.value = e->text;
    // The colour has no flag of its own, so an OK without answerColor gives the clBlack default.
    if (rec.kind == ModalKind::Color) request.color = e->color;
    if (e->hasFont) request.font = e->font;
  }
  rec.result = result;
  rec.value = request.value;
  transcript_.push_back(rec);
  return result;
}

// ---- HeadlessBackend ---------------------------------------------------------------------------

namespace {
std::mutex wakeMutex;
std::condition_variable wakeCv;
bool woken = false;
}  // namespace

bool HeadlessBackend::waitModal(TForm& form) {
  // answering_ lists the forms being answered, innermost last. Without this check, a form that
  // refuses to close would use up the next expectation.
  if (std::find(answering_.begin(), answering_.end(), &form) != answering_.end()) {
    ModalRecord rec;
    rec.className = form.ClassName();
    rec.caption = form.Caption;
    responder_.fail("modal " + describe(rec) + " refused to close after its answer");
  }
  answering_.push_back(&form);
  // Pops on every way out, including a throw from answerForm, so a failed form is not mistaken for
  // a refused close later.
  struct Pop {
    std::vector<TForm*>& v;
    ~Pop() { v.pop_back(); }
  } pop{answering_};
  responder_.answerForm(form);
  // A close the form refuses comes back here, which fails above.
  return true;
}

void HeadlessBackend::processMessages() {
  Application().runPosted();
  Application().fireDueTimers();
}

void HeadlessBackend::runMainLoop() {
  while (!Application().Terminated()) {
    processMessages();
    if (Application().Terminated()) break;
    std::int64_t wait = Application().msUntilNextTimer();
    // A timer due in 40 ms gives a wait of 40, one due in 250 gives 100, and a negative value
    // gives 100. A fixed clock replaces all of these with 10.
    if (wait < 0 || wait > 100) wait = 100;
    if (platform::clock::isFixed()) wait = 10;
    std::unique_lock<std::mutex> lock(wakeMutex);
    wakeCv.wait_for(lock, std::chrono::milliseconds(wait), [] { return woken; });
    woken = false;
  }
}

void HeadlessBackend::wake() {
  {
    // Setting the flag under the mutex keeps it from falling between the loop's test of woken and
    // its going to sleep. A wake that comes while the loop is busy stays in the flag and ends the
    // next wait at once.
    std::lock_guard<std::mutex> lock(wakeMutex);
    woken = true;
  }
  wakeCv.notify_all();
}

int HeadlessBackend::showDialog(DialogRequest& request) { return responder_.answerDialog(request); }

Responder& install() {
  auto b = std::make_unique<HeadlessBackend>();
  // Taken before ownership moves. The responder is a member of the heap object, so the reference
  // holds for as long as that back end exists.
  Responder& r = b->responder();
  setBackend(std::move(b));
  return r;
}

HeadlessBackend& current() {
  auto* b = dynamic_cast<HeadlessBackend*>(&backend());
  if (!b) throw std::logic_error("the running back end is not headless");
  return *b;
}

Responder& responder() { return current().responder(); }

std::vector<CanvasOp> paint(TControl& control) {
  RecordingDevice device;
  control.Canvas.setDevice(&device);
  control.paint(control.Canvas);
  // The device lives in this stack frame, so the canvas must let go of it before the return.
  control.Canvas.setDevice(nullptr);
  return std::move(device.ops);
}

void advanceClock(std::int64_t ms) {
  platform::clock::advanceMillis(ms);
  Application().ProcessMessages();
}

}  // namespace ui::headless
