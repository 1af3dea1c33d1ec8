#pragma once
// What the Qt back end's tests share: the back end installed once per
// process, with the program name Qt wants.
#include "ui/qt/qt_backend.h"

namespace qt_test {

inline void installQt() {
  static int argc = 1;
  static char name[] = "ui_qt_tests";
  static char* argv[] = {name, nullptr};
  ui::qt::install(argc, argv);
}

}  // namespace qt_test
