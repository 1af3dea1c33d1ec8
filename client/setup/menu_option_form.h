#pragma once
// Which entries the back-office setup menu offers ("功能選項設定"): one box
// per flag of the MenuOption record, named after it, and `useLocal`
// (this terminal only, or the whole shop). The form only shows and
// collects the flags; the setup menu fetches and stores them.
#include <array>
#include <memory>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

struct MenuOption;

class TMenuOptionForm : public ui::TForm {
  UI_CLASS(TMenuOptionForm, ui::TForm)
  explicit TMenuOptionForm(ui::TComponent* owner);

  static constexpr int kFlags = 34;
  // The boxes in record order (each named after its flag).
  std::array<ui::TCheckBox*, kFlags> flags{};
  ui::TCheckBox useLocal{this, "useLocal"};
  ui::TGroupBox setupGroup{this, "setupGroup"}, advancedGroup{this, "advancedGroup"};
  ui::TActionList ActionList{this, "ActionList"};
  ui::TAction saveAction{this, "saveAction", &ActionList}, cancelAction{this, "cancelAction", &ActionList},
      helpAction{this, "helpAction", &ActionList}, printAction{this, "printAction", &ActionList},
      jsonAction{this, "jsonAction", &ActionList};

  void recordToForm(const MenuOption& record);
  void formToRecord(MenuOption& record) const;

 private:
  std::array<std::unique_ptr<ui::TCheckBox>, kFlags> boxes_;
};

// Offers the form to the setup menu (BackOfficeForm::menuOption).
void registerMenuOptionForm();
