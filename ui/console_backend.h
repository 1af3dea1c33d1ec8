#pragma once
// A program without a display (the server, a till started headless): the
// headless window layer, with nobody to
// answer its dialogs. Every modal form and message is written to the
// standard error stream (UTF-8) and answered as if closed without a choice
// (Cancel, or No for a question; OK for a plain message), so nothing is
// ever done on the operator's behalf.
#include <vector>

#include "ui/headless.h"

class ConsoleBackend : public ui::headless::HeadlessBackend {
 public:
  std::string name() const override { return "console"; }
  bool waitModal(ui::TForm& form) override;
  int showDialog(ui::DialogRequest& request) override;
  void formHidden(ui::TForm& form) override;

 private:
  // Forms answered whose modal loop has not ended: a form that refuses to
  // close on its answer ends with Cancel instead of being asked again.
  std::vector<ui::TForm*> answered_;
};
