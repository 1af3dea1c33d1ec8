#pragma once
// The record form every back-office list edits one record with: a modal
// dialog with "儲存 F2" (checks the fields in order; the first that fails
// says so and takes the focus; else mrOk) and "取消 Esc" (mrCancel). It
// keeps the version byte of the record it last showed and a text buffer
// for the record it fills (emptied at each fill). A face adds its boxes,
// its checks and how a record goes to and from the link.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

class WWWconnection;

// Prints the form's controls as they look, through the print preview at
// (50, 50).
void printFormControls(ui::TForm& form);

// The text without the blanks and tabs around it.
std::string trimmedText(const std::string& text);

// Sends the pending request under `command` and reads the reply's int32
// status; -2 when the link broke or the reply is empty.
std::int32_t requestStatus(WWWconnection& con, std::int32_t command);

// After a received reply: rows of `texts` texts each, up to the empty text
// that ends the list (a list cut short gives the rows that came).
std::vector<std::vector<std::string>> receiveTextRows(WWWconnection& con, int texts);

// The name of an employee ("Employee" SELECT): false for 0 or a refusal.
bool employeeName(WWWconnection& con, std::int32_t oid, std::string& name);

class TRecordFormBase : public ui::TForm {
  UI_CLASS(TRecordFormBase, ui::TForm)
  explicit TRecordFormBase(ui::TComponent* owner);

  ui::TPanel buttonPanel{this, "buttonPanel"};
  ui::TButton saveButton{this, "saveButton"};
  ui::TButton cancelButton{this, "cancelButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction saveAction{this, "saveAction", &ActionList1};
  ui::TAction cancelAction{this, "cancelAction", &ActionList1};
  ui::TAction helpAction{this, "helpAction", &ActionList1};

  // The object id of the record shown (0 for a new one), set by the list
  // before it reads the record in.
  std::int32_t recordOid = 0;
  // The connection the list works on (forms that send requests of their
  // own use it).
  WWWconnection* connection = nullptr;
  // The version byte of the record shown last (0 for a new one).
  std::int8_t version = 0;
  // The form's help page under the program folder ("/help/setting.htm").
  std::string helpPage;

  // The record built from the boxes, in the table's wire order (after the
  // name and object id the list sends).
  virtual void putRecord(WWWconnection& con) = 0;
  // A record read from a GET reply into the boxes (the version kept).
  virtual void getRecord(WWWconnection& con) = 0;
  // The code and name the list row shows after a stored update.
  virtual std::string code() const = 0;
  virtual std::string name() const = 0;

  // Checks the fields in order (nothing while the save button is hidden:
  // the record is then only shown).
  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);

 protected:
  // A box that must not be empty (trimmed), with its message.
  void require(ui::TEdit& box, std::string message);
  // A box that must hold a whole number within [low, high].
  void wholeNumber(ui::TEdit& box, long low, long high);
  // A box that must hold a number (thousands separators allowed; empty
  // reads as 0), and a rule of the face's own on a box's text.
  void decimalNumber(ui::TEdit& box);
  void rule(ui::TCustomEdit& box, std::string message, std::function<bool(const std::string&)> holds);
  // A condition on any control (a choice made in a list box, say): when it
  // fails, the message and the focus on `focus`.
  void check(ui::TWinControl& focus, std::string message, std::function<bool()> holds);
  // The number a checked box holds.
  static long numberIn(const ui::TEdit& box);
  // A text of the record being filled, kept in the form's buffer.
  const char* keep(std::string text) { return buffer_.emplace_back(std::move(text)).c_str(); }
  // Empties the buffer before a record is filled.
  void startFill() { buffer_.clear(); }
  // The name of an employee as the server stores it (SELECT "Employee");
  // false when it cannot be read.
  bool storedEmployeeName(std::int32_t oid, std::string& name);
  // The label and box of one line of the dialog.
  void field(ui::TLabel& label, const std::string& caption, ui::TControl& box, int top, int width = 240);

 private:
  struct Check {
    ui::TCustomEdit* box;  // null: a check on `focus`
    ui::TWinControl* focus = nullptr;
    std::function<bool()> test;
    std::string message;  // empty: a whole number check
    long low, high;
    std::function<bool(const std::string&)> holds;  // set: the face's rule
  };
  std::vector<Check> checks_;
  std::deque<std::string> buffer_;
};
