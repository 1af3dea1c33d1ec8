#pragma once
// The waiting queue ("排隊單列表"): the tickets not yet seated in three
// queues side by side (two-person tables, four-person tables, other sizes),
// reloaded every 10 seconds. A ticket added to a queue is printed at once
// through "booking.fr3"; a ticket opened in TBookingForm ("排隊單") is
// changed, deleted, reprinted or taken to be seated ("帶位": the list closes
// with mrYes and `chosenBooking`, and the main window seats the party).
//
// The reload timer stands still while a ticket form is open, so the row a
// change is written back to is still the ticket that was opened.
#include <cstdint>
#include <memory>
#include <string>

#include "client/forms/list_form_base.h"
#include "client/forms/record_form_base.h"
#include "client/dialogs/template_print_form.h"

struct Booking;

// The ticket as printed: the built-in layout offers "id", "name" and
// "remark" of the data set "ArrayDS"; a missing "booking.fr3" is written
// from it.
class TBookingTicketPrint : public TTemplatePrintForm {
  UI_CLASS(TBookingTicketPrint, TTemplatePrintForm)
  explicit TBookingTicketPrint(ui::TComponent* owner);
  ~TBookingTicketPrint() override;

  std::string id, name, remark;

  // Prints without a preview on the template's printer.
  void printTicket();
  // The report designer on the template, its result written to the file.
  void designTemplate();

 protected:
  void ArrayDSGetValue(const std::string& field, std::string& value) override;
};

class TBookingForm : public TRecordFormBase {
  UI_CLASS(TBookingForm, TRecordFormBase)
  explicit TBookingForm(ui::TComponent* owner);
  ~TBookingForm() override;

  ui::TLabel idLabel{this, "idLabel"}, nameLabel{this, "nameLabel"}, remarkLabel{this, "remarkLabel"};
  ui::TEdit id{this, "id"};
  ui::TEdit name_{this, "name"};
  ui::TEdit remark{this, "remark"};
  ui::TButton nameButton{this, "nameButton"};
  ui::TButton XiButton1{this, "XiButton1"};
  // Shown once a saved ticket is shown.
  ui::TButton deleteButton{this, "deleteButton"}, updateButton{this, "updateButton"},
      printButton{this, "printButton"};

  void formToRecord(Booking& r);
  void recordToForm(const Booking& r);
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return name_.Text(); }

  // "姓氏表": the surname list composes the name.
  void nameButtonClick(ui::TObject* sender);
  // "人數": the party size typed on the number pad replaces the remark.
  void XiButton1Click(ui::TObject* sender);
  void deleteButtonClick(ui::TObject* sender);
  void updateButtonClick(ui::TObject* sender);
  void printButtonClick(ui::TObject* sender);
  // The receipt settings' design of the ticket layout.
  void designTemplate();

  TBookingTicketPrint& ticket() { return *ticket_; }

 private:
  std::unique_ptr<TBookingTicketPrint> ticket_;
  // The record fetched last: the fields a change does not touch go back as
  // they came.
  std::int8_t type_ = 0;
  std::int32_t number_ = 0;
  bool completed_ = false;
};

class TBookingListForm : public TListFormBase {
  UI_CLASS(TBookingListForm, TListFormBase)
  explicit TBookingListForm(ui::TComponent* owner);

  static constexpr std::int8_t queueWidthType = 19;

  // Left: actionPanel (insertButton) over `grid`; centre and right.
  ui::TPanel leftPanel{this, "leftPanel"}, centrePanel{this, "centrePanel"}, rightPanel{this, "rightPanel"};
  ui::TPanel panel4{this, "panel4"}, panel5{this, "panel5"};
  ui::TButton insert4Button{this, "insert4Button"}, insert5Button{this, "insert5Button"},
      closeButton5{this, "closeButton5"};
  ui::TAdvStringGrid grid4{this, "grid4"}, grid5{this, "grid5"};
  ui::TAction resetAction{this, "resetAction", &ActionList1};
  ui::TTimer Timer1{this, "Timer1"};

  // The ticket chosen for seating (after mrYes).
  std::int32_t chosenBooking = 0;

  // The three queues again.
  void loadQueues();
  void reload() override { loadQueues(); }
  void FormShow(ui::TObject* sender);
  void FormResize(ui::TObject* sender);
  void Timer1Timer(ui::TObject* sender);
  // One of the three insert buttons: a ticket in its queue, printed.
  void insertButtonClick(ui::TObject* sender);
  // A ticket of any of the three grids opened.
  void gridClick(ui::TObject* sender);
  void resetActionExecute(ui::TObject* sender);
  // The plain insert, change and delete actions do nothing here.
  void insertActionExecute(ui::TObject*) override {}
  void updateActionExecute(ui::TObject*) override {}
  void deleteActionExecute(ui::TObject*) override {}

 protected:
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool) override { return nullptr; }

 private:
  void openTicket(ui::TAdvStringGrid& g, int row);
  // A ticket form over the list's connection, the timer held while it lives.
  std::unique_ptr<TBookingForm> newTicketForm();
  int showTicketForm(TBookingForm& form);
};

// Offers the queue to the main window ("排隊叫號").
void registerBookingForms();
