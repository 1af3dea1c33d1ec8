/*
 * Runs the shared part of a modal record dialog, together with helpers that trim text and read
 * replies from the link. A derived form registers checks on its boxes; saving walks them in that
 * order and sets mrOk once none fails, without sending the record itself. The link helpers depend
 * on order: arguments are put first, requestStatus sends them and takes the status, and only then
 * is the body read.
 */
#include "client/forms/record_form_base.h"

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "client/orders/core/link_exchange.h"
#include "schema/employee.h"
#include "link/records/setup_orders.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "common/typed_number.h"
#include "common/print_preview.h"
#include "schema/employee.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

std::string trimmedText(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  // For a blank text this return is needed, since substr from npos would throw. Otherwise two
  // blanks, "a b" and a tab give first 2, last 4, length 3: "a b".
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::int32_t requestStatus(WWWconnection& con, std::int32_t command) {
  orders::exchange(con, command);
  try {
    return getValue<std::int32_t>(con);
  } catch (const LinkError&) {
    // An unreadable status becomes an ordinary refusal, so callers need only compare with
    // STATUS_DONE.
    return STATUS_REFUSED;
  }
}

// A row is added only once its texts have all arrived, so a break in mid-row drops that row and
// keeps the earlier ones. The first text of a row must not be empty, because that ends the list.
std::vector<std::vector<std::string>> receiveTextRows(WWWconnection& con, int texts) {
  std::vector<std::vector<std::string>> rows;
  try {
    for (std::string first = getString(con); !first.empty(); first = getString(con)) {
      std::vector<std::string> row{first};
      for (int i = 1; i < texts; ++i) row.emplace_back(getString(con));
      rows.push_back(std::move(row));
    }
  } catch (const LinkError&) {
  }
  return rows;
}

bool employeeName(WWWconnection& con, std::int32_t oid, std::string& name) {
  // Leaves before anything is put on the link, so no unsent arguments remain there.
  if (oid == 0) return false;
  putString(con, "Employee");
  putValue(con, oid);
  if (requestStatus(con, SELECT) != STATUS_DONE) return false;
  try {
    Employee e;
    readRecord(e, con);
    name = e.name;
    return true;
  } catch (const LinkError&) {
    return false;
  }
}

void printFormControls(TForm& form) {
  TPrintPreviewForm preview(&form);
  preview.addControls(&form, 50, 50, false);
  preview.ShowModal();
}

TRecordFormBase::TRecordFormBase(TComponent* owner) : TForm(owner) {
  Position = TPosition::poScreenCenter;
  setClientSize(460, 320);
  kit::dock(buttonPanel, TAlign::alBottom, 60);
  kit::Row(buttonPanel, 100, 8, 44).add(saveButton, 120).add(cancelButton, 120);
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&TRecordFormBase::saveActionExecute, this));
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TRecordFormBase::cancelActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TRecordFormBase::helpActionExecute, this));
  saveButton.setAction(&saveAction);
  cancelButton.setAction(&cancelAction);
}

void TRecordFormBase::field(TLabel& label, const std::string& caption, TControl& box, int top, int width) {
  kit::label(label, caption, 24, top + 4);
  kit::place(box, 160, top, width, 28);
}

void TRecordFormBase::require(TEdit& box, std::string message) {
  // The save tells the kinds of check apart by which members are set. The message here must not be
  // empty, or the entry would be run as a whole number check from 0 to 0.
  checks_.push_back({&box, nullptr, {}, std::move(message), 0, 0, {}});
}

void TRecordFormBase::wholeNumber(TEdit& box, long low, long high) {
  checks_.push_back({&box, nullptr, {}, {}, low, high, {}});
}

void TRecordFormBase::check(TWinControl& focus, std::string message, std::function<bool()> holds) {
  // The null box marks this kind; the condition goes into test, not holds.
  checks_.push_back({nullptr, &focus, std::move(holds), std::move(message), 0, 0, {}});
}

void TRecordFormBase::decimalNumber(TEdit& box) {
  // The empty message makes the save word the refusal itself; the parsed value is dropped.
  rule(box, {}, [](const std::string& text) {
    double value = 0;
    std::string message;
    return readTypedAmount(text, value, message, nullptr, true);
  });
}

void TRecordFormBase::rule(TCustomEdit& box, std::string message, std::function<bool(const std::string&)> holds) {
  checks_.push_back({&box, nullptr, {}, std::move(message), 0, 0, std::move(holds)});
}

long TRecordFormBase::numberIn(const TEdit& box) {
  // A checked box has passed its check at the save; a box the save skips
  // (hidden or disabled) reads as 0, as it always has.
  int value = 0;
  std::string message;
  return readTypedInteger(box.Text(), value, message, &box) ? value : 0;
}

void TRecordFormBase::saveActionExecute(TObject*) {
  // The F2 action exists apart from the button's visibility, so it is stopped here too.
  if (!saveButton.Visible) return;
  for (const Check& c : checks_) {
    if (c.box == nullptr) {
      if (!c.test()) {
        showMessageBox(c.message, this);
        c.focus->SetFocus();
        return;
      }
      continue;
    }
    // Applies to box checks only; a condition registered through check runs even if its control is
    // hidden.
    if (!c.box->Visible || !c.box->Enabled) continue;
    bool ok = true;
    std::string message = c.message;
    // Tested before the message, since a rule may carry one and would otherwise pass for a
    // required box.
    if (c.holds) {
      ok = c.holds(c.box->Text());
      // A number the box does not hold is named as the class library names it.
      if (message.empty()) message = conversionMessage(NumberKind::fraction, c.box->Text(), this);
    } else if (!message.empty()) {
      ok = !trimmedText(c.box->Text()).empty();
    } else {
      // A value the record cannot carry is refused like a text that is not
      // a number at all: nothing is sent.
      int value = 0;
      ok = readTypedInteger(c.box->Text(), value, message, this, c.low, c.high);
    }
    if (!ok) {
      showMessageBox(message, this);
      c.box->SetFocus();
      return;
    }
  }
  ModalResult = mrOk;
}

void TRecordFormBase::cancelActionExecute(TObject*) { ModalResult = mrCancel; }

bool TRecordFormBase::storedEmployeeName(std::int32_t oid, std::string& name) {
  if (connection == nullptr || oid == 0) return false;
  putString(*connection, "Employee");
  putValue(*connection, oid);
  if (requestStatus(*connection, SELECT) != STATUS_DONE) return false;
  try {
    Employee e;
    readRecord(e, *connection);
    // A record without a name still counts as read and gives an empty text.
    name = e.name != nullptr ? e.name : "";
    return true;
  } catch (const LinkError&) {
    return false;
  }
}

void TRecordFormBase::helpActionExecute(TObject*) {
  // The two parts are joined as they stand, so helpPage must bring its own leading separator.
  if (!helpPage.empty()) openDocumentIfExists(clientStartDirectory + helpPage);
}
