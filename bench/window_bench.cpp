// What one event costs the Qt back end with 1 and with 30 forms open
// (QT_QPA_PLATFORM=offscreen): a key typed into an edit of the form the
// cashier works in, and the same key when every open form is brought up to
// date after it (what each event cost before the back end tracked which
// forms an event can change). The catch-up of all open forms, which runs
// once when events pause, is measured on its own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <memory>
#include <vector>

#include "ui/qt/qt_backend.h"
#include "ui/tests/showcase_form.h"

namespace {

void startQt() {
  static int argc = 1;
  static char name[] = "window_bench";
  static char* argv[] = {name, nullptr};
  ui::qt::install(argc, argv);
}

struct OpenForms {
  explicit OpenForms(int n) {
    startQt();
    for (int i = 0; i < n; ++i) {
      forms.push_back(std::make_unique<sample::TShowcaseForm>(nullptr));
      forms.back()->Show();
    }
    active = forms.back().get();
    active->personCount.SetFocus();
    ui::qt::sync();
    QApplication::processEvents();
    edit = ui::qt::widgetFor(active->personCount);
  }
  // A digit and its erasure: two key events, the text as it was.
  void typeAndErase() {
    QKeyEvent digit(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
    QApplication::sendEvent(edit, &digit);
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
    QApplication::sendEvent(edit, &back);
  }
  std::vector<std::unique_ptr<sample::TShowcaseForm>> forms;
  sample::TShowcaseForm* active = nullptr;
  QWidget* edit = nullptr;
};

void BM_KeyEvent(benchmark::State& state) {
  OpenForms open(static_cast<int>(state.range(0)));
  for (auto _ : state) open.typeAndErase();
  state.SetItemsProcessed(state.iterations() * 2);
  state.counters["forms"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_KeyEvent)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

// Every open form synced after every event.
void BM_KeyEventSyncingEveryForm(benchmark::State& state) {
  OpenForms open(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    open.typeAndErase();
    ui::qt::sync();
    ui::qt::sync();
  }
  state.SetItemsProcessed(state.iterations() * 2);
  state.counters["forms"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_KeyEventSyncingEveryForm)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

// The catch-up pass over every open form, nothing changed.
void BM_CatchUp(benchmark::State& state) {
  OpenForms open(static_cast<int>(state.range(0)));
  for (auto _ : state) ui::qt::sync();
  state.counters["forms"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CatchUp)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
