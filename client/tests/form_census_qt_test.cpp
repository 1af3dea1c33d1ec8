// Every form a person reaches from the main window, under Qt (offscreen)
// after a real login against a real server: the main window's buttons, the
// seat map's order screen, the back-office menu and its advanced page, and
// the record form behind each list's insert key. Each form is laid out at
// the size it opens with and, when it is a window that fills the screen, at
// 1366x768 and 1024x768, and checked for what people would see wrong (see
// ui/testing/layout_check.h); a picture of each is kept in the test's
// folder (and in ZORVANTA_SCREENSHOT_DIR when it is set).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QCloseEvent>
#include <QMessageBox>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/catalogue/image_scan_form.h"
#include "client/forms/list_form_base.h"
#include "client/client_forms.h"
#include "client/dialogs/number_pads.h"
#include "client/dialogs/access_code_form.h"
#include "client/orders/alt/sol_form.h"
#include "client/orders/order_screens.h"
#include "client/orders/night/sos_form.h"
#include "client/orders/so_form.h"
#include "client/orders/sot_form.h"
#include "client/reports/branch_report_form.h"
#include "client/reports/general_report_form.h"
#include "client/reports/profit_form.h"
#include "client/reports/stock_report_form.h"
#include "client/catalogue/package_form.h"
#include "client/catalogue/product_categories.h"
#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/records/address_list_form.h"
#include "client/records/booking_list_form.h"
#include "client/records/so_list_form.h"
#include "client/stock/stock_list_form.h"
#include "client/stock/po_form.h"
#include "client/stock/purchase_form.h"
#include "client/invoice/invoice_port_form.h"
#include "client/invoice/invoice_programs.h"
#include "client/setup/receipt_setting_form.h"
#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_setup_form.h"
#include "client/session/session.h"
#include "client/shell/setting_form.h"
#include "client/tests/product_shop.h"
#include "client/tests/qt_till.h"
#include "common/typed_number.h"
#include "link/records/sales_orders.h"
#include "common/dialogs.h"
#include "platform/big5.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/customer.h"
#include "schema/floor_plan.h"
#include "schema/terminal_setup.h"
#include "schema/order_option.h"
#include "testing/shop_server.h"
#include "ui/clipboard.h"
#include "ui/qt/qt_backend.h"
#include "ui/testing/layout_check.h"

namespace {

const std::map<std::string, std::string>& notReadByItsKeys();

// Walks the forms that open while an action runs: each new one on top is
// checked and pictured, a list's insert key is pressed once, and then it is
// closed; login and access-code dialogs are answered so that what they
// guard opens too. Qt's own message boxes and file dialogs are noted and
// closed.
class Census {
 public:
  // `prefix` starts the names of its pictures.
  Census(client_test::QtTill& till, std::string prefix) : till_(till), prefix_(std::move(prefix)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }

  // Runs what a person does; the forms it opens are walked meanwhile.
  void run(const std::function<void()>& action) {
    ui::TForm* under = topForm();
    roots_.push_back(under);
    action();
    roots_.pop_back();
    forgetGone();
  }

  // Checks a form that the test itself drives.
  void look(ui::TForm& form) { examine(form); }
  // A form of this class, once checked, is driven by `driver` (which runs
  // more actions) and then closed.
  void drive(const std::string& className, std::function<void(ui::TForm&)> driver) {
    drivers_[className] = std::move(driver);
  }
  // The next form of this class, once checked, is answered by `answer`
  // (a question said yes to, a picker's row chosen) instead of closed.
  void answerNext(const std::string& className, std::function<void(ui::TForm&)> answer) {
    answers_[className] = std::move(answer);
  }

  std::vector<std::string> faults;
  std::vector<std::string> boxes;
  std::vector<std::string> forms;

  // Letters in the number boxes: each form the walk opens gets them, one
  // box at a time, each followed by the form's save and OK keys (see
  // typeLetters). `journal` is the server's write journal folder, `linkAnswers`
  // the next request on the till's link, answered right.
  std::string journal;
  std::function<bool()> linkAnswers;
  std::vector<std::string> letterFaults;
  std::vector<std::string> lettersRefused;
  std::vector<std::string> lettersOtherwise;

  // A long text pasted into every text box (see pasteLongTexts): what broke.
  std::vector<std::string> longTextFaults;
  std::vector<std::string> longTextBoxes;

 private:
  enum class Stage { letters, longTexts, insert, update, close };

  // The modal form on top: the one whose window Qt runs modally (a form
  // made long before, as the product picker the main window keeps, may be
  // shown over later ones), else the last made.
  ui::TForm* topForm() const {
    const auto& all = ui::Screen().forms();
    if (QWidget* modal = QApplication::activeModalWidget()) {
      for (ui::TForm* f : all)
        if (f->Visible && f->Modal() && ui::qt::widgetFor(*f) != nullptr && ui::qt::widgetFor(*f)->window() == modal) return f;
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->Visible && (*it)->Modal()) return *it;
    return nullptr;
  }

  void tick() {
    if (busy_ || pending_) return;
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes.push_back(box->text().toStdString());
        box->reject();
        return;
      }
      if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && !ui::qt::isFormWindow(modal)) {
        boxes.push_back("dialog: " + dialog->windowTitle().toStdString());
        dialog->reject();
        return;
      }
    }
    ui::TForm* top = topForm();
    if (top == nullptr || (!roots_.empty() && top == roots_.back()) || top == till_.main.get()) return;
    forgetGone();
    auto seen = stage_.find(top);
    // Another form made where a gone one stood is a new one.
    if (seen != stage_.end() && seenClass_[top] != top->ClassName()) {
      stage_.erase(seen);
      seen = stage_.end();
    }
    if (seen == stage_.end()) {
      seenClass_[top] = top->ClassName();
      busy_ = true;
      examine(*top);
      busy_ = false;
      stage_[top] = Stage::letters;
      return;
    }
    if (seen->second == Stage::letters) {
      seen->second = Stage::longTexts;
      if (!numberBoxes(*top).empty() && !saveKeys(*top).empty()) {
        later(top, [this, top] {
          roots_.push_back(top);
          typeLetters(*top);
          roots_.pop_back();
        });
        return;
      }
    }
    if (seen->second == Stage::longTexts) {
      seen->second = Stage::insert;
      if (!textBoxes(*top).empty()) {
        later(top, [this, top] {
          roots_.push_back(top);
          pasteLongTexts(*top);
          roots_.pop_back();
        });
        return;
      }
    }
    if (seen->second == Stage::insert) {
      seen->second = Stage::update;
      if (auto a = answers_.find(top->ClassName()); a != answers_.end()) {
        later(top, [top, answer = a->second] { answer(*top); });
        answers_.erase(a);
        return;
      }
      if (auto d = drivers_.find(top->ClassName()); d != drivers_.end()) {
        later(top, [this, top, driver = d->second] {
          roots_.push_back(top);
          driver(*top);
          roots_.pop_back();
        });
        return;
      }
      if (auto* list = dynamic_cast<TListFormBase*>(top); list && !list->pickerMode() && list->insertAction.Enabled()) {
        later(list, [this, list] {
          roots_.push_back(list);
          list->insertAction.Execute();
          roots_.pop_back();
        });
        return;
      }
    }
    if (seen->second == Stage::update) {
      seen->second = Stage::close;
      // A stored record's form, from the list's first row.
      if (auto* list = dynamic_cast<TListFormBase*>(top);
          list && !list->pickerMode() && list->updateAction.Enabled() && list->dataRowCount() > 0) {
        later(list, [this, list] {
          roots_.push_back(list);
          list->grid.setRow(1);
          list->updateAction.Execute();
          roots_.pop_back();
        });
        return;
      }
    }
    answerOrClose(*top);
  }

  // Runs `action` on `form` once the timer's turn is over, when the form
  // is still there and open; nothing else is posted meanwhile.
  void later(ui::TForm* form, std::function<void()> action) {
    pending_ = true;
    ui::Application().post([this, form, action = std::move(action)] {
      pending_ = false;
      const auto& all = ui::Screen().forms();
      if (std::find(all.begin(), all.end(), form) == all.end() || !form->Visible || form->ModalResult != 0) return;
      action();
      forgetGone();
    });
  }

  // A form made and gone while an action ran leaves its address free for
  // the next one, often of another class: what was noted of it goes too.
  void forgetGone() {
    const auto& all = ui::Screen().forms();
    const auto alive = [&all](ui::TForm* f) { return std::find(all.begin(), all.end(), f) != all.end(); };
    std::erase_if(stage_, [&](const auto& e) { return !alive(e.first); });
    std::erase_if(closes_, [&](const auto& e) { return !alive(e.first); });
  }

  void answerOrClose(ui::TForm& form) {
    ui::TForm* f = &form;
    if (auto* login = dynamic_cast<TEmployeeLoginForm*>(f)) {
      later(f, [login] {
        login->id.setText("ADMIN");
        login->password.setText("OPEN");
        login->loginAction.Execute();
      });
    } else if (auto* code = dynamic_cast<TLoginForm*>(f)) {
      later(f, [code] {
        code->password.setText(clientSettings().setupAccessCode);
        code->login.click();
      });
    } else {
      later(f, [f] { f->ModalResult = ui::mrCancel; });
    }
    // A form asked again and again closes no more: leave it to the
    // action's end rather than loop.
    if (++closes_[f] > 50) stage_.erase(f);
  }

  static bool alive(const ui::TForm* form) {
    const auto& all = ui::Screen().forms();
    return std::find(all.begin(), all.end(), form) != all.end();
  }

  // The boxes a person types a number into: showing, open to typing, and
  // holding a number as the form shows them. Boxes that hold digits but
  // are texts (codes, bar codes, dates) are not among them.
  static std::vector<ui::TCustomEdit*> numberBoxes(ui::TForm& form) {
    static const std::set<std::string> texts = {"barcode", "id", "edUniNo", "representID", "businessID", "edPhone",
                                                "telephone", "uid", "tid"};
    const std::string name = form.ClassName();
    std::vector<ui::TCustomEdit*> out;
    if (dynamic_cast<TEmployeeLoginForm*>(&form) != nullptr || dynamic_cast<TLoginForm*>(&form) != nullptr) return out;
    for (int i = 0; i < form.ComponentCount(); ++i) {
      auto* box = dynamic_cast<ui::TCustomEdit*>(form.Components(i));
      if (box == nullptr || dynamic_cast<ui::TMemo*>(box) != nullptr || !box->Showing() || !box->Enabled ||
          box->ReadOnly || box->PasswordChar != 0 || texts.count(box->Name) || notReadByItsKeys().count(name + "." + box->Name))
        continue;
      double value = 0;
      std::string message;
      if (!box->Text().empty() && readTypedAmount(box->Text(), value, message)) out.push_back(box);
    }
    return out;
  }

  // The boxes a person types a text into: showing, open to typing, no
  // password, and not a number box.
  static std::vector<ui::TCustomEdit*> textBoxes(ui::TForm& form) {
    std::vector<ui::TCustomEdit*> out;
    if (dynamic_cast<TEmployeeLoginForm*>(&form) != nullptr || dynamic_cast<TLoginForm*>(&form) != nullptr) return out;
    const std::vector<ui::TCustomEdit*> numbers = numberBoxes(form);
    for (int i = 0; i < form.ComponentCount(); ++i) {
      auto* box = dynamic_cast<ui::TCustomEdit*>(form.Components(i));
      if (box == nullptr || !box->Showing() || !box->Enabled || box->ReadOnly || box->PasswordChar != 0 ||
          std::find(numbers.begin(), numbers.end(), box) != numbers.end())
        continue;
      out.push_back(box);
    }
    return out;
  }

  // A name, a note or an address longer than any field, Chinese and latin
  // mixed: a double-byte character must never be split where a box keeps
  // what fits.
  static const std::string& longText() {
    static const std::string text = [] {
      std::string t;
      while (t.size() < 600) t += "台北市中山區南京東路 Lane 25 號 7F 大富翁海鮮餐廳 Grand Harbour ";
      return t;
    }();
    return text;
  }

  // Each text box in turn gets the long text pasted over what it held,
  // as a person pastes (Ctrl+V); the form must still be there, every box
  // hold no more than it takes, and the layout show nothing new cut or
  // covered. Then each box gets its text back. Nothing is saved here.
  void pasteLongTexts(ui::TForm& form) {
    const std::string name = form.ClassName();
    const std::vector<ui::TCustomEdit*> pasted = textBoxes(form);
    std::vector<std::pair<ui::TCustomEdit*, std::string>> held;
    const std::size_t shown = boxes.size();
    ui::Clipboard().setAsText(longText());
    for (ui::TCustomEdit* box : pasted) {
      if (!alive(&form) || form.ModalResult != 0) break;
      if (!box->Showing() || !box->Enabled || box->ReadOnly) continue;
      held.emplace_back(box, box->Text());
      box->SetFocus();
      box->SelectAll();
      box->pressKey('V', ui::ssCtrl);
      // A message the paste raised has been answered by the walk by now.
      ui::Clipboard().setAsText(longText());
      longTextBoxes.push_back(name + "." + box->Name + " " + std::to_string(box->Text().size()) + "/" +
                              std::to_string(box->MaxLength));
      if (box->MaxLength > 0 && static_cast<int>(box->Text().size()) > box->MaxLength)
        longTextFaults.push_back(name + "." + box->Name + ": holds " + std::to_string(box->Text().size()) +
                                 " bytes, takes " + std::to_string(box->MaxLength));
    }
    for (std::size_t i = shown; i < boxes.size(); ++i) longTextSaid.push_back(name + ": " + boxes[i]);
    if (!alive(&form) || form.ModalResult != 0) {
      longTextFaults.push_back(name + ": closed on a pasted text");
      return;
    }
    ui::qt::sync();
    const int n = pictures_[name];
    lookAtSizes(form, prefix_ + name + (n > 1 ? "-" + std::to_string(n) : "") + "-long", "with long texts");
    for (auto& [box, was] : held) {
      if (!alive(&form) || form.ModalResult != 0) return;
      if (!box->Showing() || !box->Enabled || box->ReadOnly) continue;
      box->SetFocus();
      box->SelectAll();
      box->pressKey(ui::vk::Back);
      if (!was.empty()) {
        ui::Clipboard().setAsText(was);
        box->pressKey('V', ui::ssCtrl);
      }
      if (alive(&form) && box->Text() != was)
        longTextFaults.push_back(name + "." + box->Name + ": did not take back '" + platform::big5ToUtf8(was) + "'");
    }
    ui::Clipboard().Clear();
  }

 public:
  std::vector<std::string> longTextSaid;

 private:
  // The keys that take what was typed: save (儲存), OK (確定, 完成), a
  // report's query (查詢) and a size's update (更新).
  static std::vector<ui::TButton*> saveKeys(ui::TForm& form) {
    std::vector<ui::TButton*> out;
    for (int i = 0; i < form.ComponentCount(); ++i) {
      auto* key = dynamic_cast<ui::TButton*>(form.Components(i));
      if (key == nullptr || !key->Showing() || !key->Enabled) continue;
      for (const char* start : {"儲存", "確定", "完成", "查詢", "更新"})
        if (key->Caption.rfind(start, 0) == 0) out.push_back(key);
    }
    return out;
  }

  // What the server's write journal holds: every insert, change and
  // removal a till sends is in it before it changes anything.
  std::uintmax_t journalBytes() const {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(journal, ec))
      if (e.is_regular_file(ec)) bytes += e.file_size(ec);
    return bytes;
  }

  // Each number box in turn: letters typed over its number, then each key
  // pressed until one answers. A key that took the letters must say the
  // conversion message, send nothing to the server, and (a save) leave the
  // form open; the box gets its number back, typed again, and the next
  // request on the link is answered right.
  void typeLetters(ui::TForm& form) {
    settleLetters();
    const std::string name = form.ClassName();
    // A new record's name and code are typed first, as a person fills
    // them: the save then reaches its numbers instead of asking for them.
    for (int i = 0; i < form.ComponentCount(); ++i) {
      auto* box = dynamic_cast<ui::TCustomEdit*>(form.Components(i));
      if (box != nullptr && (box->Name == "name" || box->Name == "id") && box->Text().empty() && box->Showing() &&
          box->Enabled && !box->ReadOnly) {
        box->SetFocus();
        box->type("Z9");
      }
    }
    for (ui::TCustomEdit* box : numberBoxes(form)) {
      if (!alive(&form) || form.ModalResult != 0) return;
      const std::string was = box->Text();
      box->SetFocus();
      box->SelectAll();
      box->type("abc");
      if (box->Text() == was) continue;  // the box takes no letters
      // Enter in the box first, as a person ends what he typed; then the keys.
      std::vector<std::pair<std::string, std::function<void()>>> presses = {
          {"Enter", [box] { box->pressKey(ui::vk::Return); }}};
      for (ui::TButton* key : saveKeys(form)) presses.emplace_back(key->Caption, [key] { key->click(); });
      std::string otherwise = "nothing said";
      bool answered = false;
      for (const auto& [caption, press] : presses) {
        if (!alive(&form) || form.ModalResult != 0 || !box->Showing()) break;
        const std::string where = name + "." + box->Name + " (" + platform::big5ToUtf8(caption) + ")";
        const std::uintmax_t stored = journalBytes();
        const std::size_t shown = boxes.size();
        // The message of the box before is gone: the next may be made where
        // it stood, and must be looked at as a new one.
        forgetGone();
        press();
        bool message = false;
        for (std::size_t i = shown; i < boxes.size(); ++i)
          if (boxes[i].find(platform::big5ToUtf8("不是有效的")) != std::string::npos) message = true;
        const bool open = alive(&form) && form.ModalResult == 0;
        if (journalBytes() != stored) letterFaults.push_back(where + ": sent a write to the server");
        if (message && !open && caption.rfind("儲存", 0) == 0)
          letterFaults.push_back(where + ": the form closed");
        if (message || !open) answered = true;
        if (message) {
          lettersRefused.push_back(where);
          break;
        }
        // A dialog that closed on the letters leaves them to its caller,
        // which says the message once the dialog is gone.
        if (!open) {
          awaited_.push_back({where, shown});
          break;
        }
        if (boxes.size() > shown && otherwise == "nothing said") otherwise = boxes[shown];
        if (!box->Showing()) break;
      }
      // Kept, nothing sent, but said otherwise: another check of the form
      // came first (a name, a supplier), or the box's own rule.
      if (!answered) lettersOtherwise.push_back(name + "." + box->Name + ": " + otherwise);
      if (!alive(&form) || form.ModalResult != 0) return;
      box->SetFocus();
      box->SelectAll();
      box->type(was);
      if (linkAnswers && !linkAnswers()) letterFaults.push_back(name + "." + box->Name + ": the next request was not answered right");
    }
  }

  struct Awaited {
    std::string where;
    std::size_t shown;
  };
  std::vector<Awaited> awaited_;

 public:
  // The dialogs closed on letters: their callers said the message by now.
  void settleLetters() {
    for (const Awaited& a : awaited_) {
      bool message = false;
      for (std::size_t i = a.shown; i < boxes.size(); ++i)
        if (boxes[i].find(platform::big5ToUtf8("不是有效的")) != std::string::npos) message = true;
      if (message) lettersRefused.push_back(a.where + " by its caller");
      else letterFaults.push_back(a.where + ": took the letters without a word");
    }
    awaited_.clear();
  }

 private:
  void examine(ui::TForm& form) {
    const std::string name = form.ClassName();
    forms.push_back(name == "TYesNoForm" ? name + ": " + platform::big5ToUtf8(form.transcriptText()) : name);
    if (name == "TYesNoForm") boxes.push_back(platform::big5ToUtf8(form.transcriptText()));
    ui::qt::sync();
    // A maximised form takes the offscreen screen, smaller than any till's:
    // it is looked at on the screens below instead.
    if (form.WindowState != ui::TWindowState::wsMaximized) {
      collect(form, "as shown " + std::to_string(form.ClientWidth()) + "x" + std::to_string(form.ClientHeight()));
      if (&form != till_.main.get()) fitsTheScreens(form);
    }
    const int n = ++pictures_[name];
    lookAtSizes(form, prefix_ + name + (n > 1 ? "-" + std::to_string(n) : ""), "");
  }

  // A form that sizes itself to the screen (maximised or sizeable) is
  // checked and pictured at both tills' screens; another as it stands.
  void lookAtSizes(ui::TForm& form, const std::string& stem, const std::string& state) {
    const std::string with = state.empty() ? "" : state + " ";
    if (form.WindowState == ui::TWindowState::wsMaximized || form.BorderStyle == ui::TFormBorderStyle::bsSizeable) {
      const ui::TWindowState was = form.WindowState;
      const int w = form.ClientWidth(), h = form.ClientHeight();
      form.WindowState = ui::TWindowState::wsNormal;
      for (auto [cw, ch] : {std::pair{1024, 768}, std::pair{1366, 768}}) {
        form.setClientSize(cw, ch);
        ui::qt::sync();
        const std::string size = std::to_string(cw) + "x" + std::to_string(ch);
        collect(form, with + "at " + size);
        till_.picture(form, stem + "-" + size + ".png");
      }
      form.setClientSize(w, h);
      form.WindowState = was;
      ui::qt::sync();
    } else {
      if (!state.empty()) collect(form, state);
      till_.picture(form, stem + ".png");
    }
  }

  // A window opened at its own size is whole on the till's screen: not
  // wider or higher than it, and, where the form places itself, not past
  // its edge.
  void fitsTheScreens(const ui::TForm& form) {
    {
      const int sw = ui::Screen().Width, sh = ui::Screen().Height;
      const std::string name = form.ClassName();
      const std::string screen = std::to_string(sw) + "x" + std::to_string(sh);
      const std::string size = std::to_string(form.Width) + "x" + std::to_string(form.Height);
      if (form.Width > sw || form.Height > sh) {
        if (reported_.insert("screen " + name + " " + screen).second)
          faults.push_back("larger than the screen " + name + " (" + screen + "): " + size);
      } else if (form.Position == ui::TPosition::poDesigned && (form.Left + form.Width > sw || form.Top + form.Height > sh)) {
        if (reported_.insert("edge " + name + " " + screen).second)
          faults.push_back("past the screen's edge " + name + " (" + screen + "): " + size + " at " +
                           std::to_string(form.Left) + "," + std::to_string(form.Top));
      }
    }
  }

  // A board of touch tiles has no scroll bar: a column past its edge is
  // a tile no finger reaches.
  void boardsWhole(ui::TWinControl& parent, ui::TForm& form, const std::string& size) {
    for (ui::TControl* c : parent.controls()) {
      if (!c->Visible) continue;
      if (auto* board = dynamic_cast<ui::TStringGrid*>(c);
          board && board->ScrollBars == ui::TScrollStyle::ssNone && board->ColCount() > 1) {
        int width = 0;
        for (int i = 0; i < board->ColCount(); ++i)
          width += i < static_cast<int>(board->ColWidths.size()) ? board->ColWidths[static_cast<std::size_t>(i)]
                                                                  : board->DefaultColWidth;
        const std::string key = std::string("board ") + form.ClassName() + ":" + board->Name;
        if (width > board->ClientWidth() + board->ColCount() && reported_.insert(key).second)
          faults.push_back("tiles past the board's edge " + std::string(form.ClassName()) + ":" + board->Name + " (" + size +
                           "): " + std::to_string(board->ColCount()) + " columns " + std::to_string(width) + " wide in " +
                           std::to_string(board->ClientWidth()));
      }
      if (auto* w = dynamic_cast<ui::TWinControl*>(c)) boardsWhole(*w, form, size);
    }
  }

  void collect(ui::TForm& form, const std::string& size) {
    boardsWhole(form, form, size);
    for (const ui::testing::LayoutFault& f : ui::testing::checkLayout(form)) {
      const std::string key = f.kind + " " + form.ClassName() + ":" + f.where + (f.other.empty() ? "" : " / " + f.other);
      if (!reported_.insert(key).second) continue;
      faults.push_back(key + " (" + size + "): " + f.detail);
    }
  }

  client_test::QtTill& till_;
  const std::string prefix_;
  QTimer timer_;
  bool busy_ = false;
  bool pending_ = false;
  std::vector<ui::TForm*> roots_;
  std::map<ui::TForm*, Stage> stage_;
  std::map<ui::TForm*, int> closes_;
  std::map<ui::TForm*, std::string> seenClass_;
  std::map<std::string, int> pictures_;
  std::map<std::string, std::function<void(ui::TForm&)>> drivers_;
  std::map<std::string, std::function<void(ui::TForm&)>> answers_;
  std::set<std::string> reported_;
};

std::string lines(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += s + "\n";
  return out;
}

// Number boxes that no key of their form reads, each with what does.
const std::map<std::string, std::string>& notReadByItsKeys() {
  static const std::map<std::string, std::string> boxes = [] {
    std::map<std::string, std::string> m;
    // The order screens' totals show the order's own sums; a tap on one
    // opens the pad that reads a new figure, the save stores the order.
    for (const char* screen : {"TSOForm", "TSOLForm", "TSOSForm"})
      for (const char* box :
           {"totalAmount", "saleAmount", "totalQuantity", "orgAmount", "totalFee", "discountAmount", "average"})
        m[std::string(screen) + "." + box] = "the order's own sums; a tap opens the pad that reads a figure";
    // The floor's size is read by 更新直橫 (refused while a seat has an
    // open order); the save keeps the size in use.
    m["TFloorPlanForm.row"] = m["TFloorPlanForm.col"] = "read by 更新直橫";
    return m;
  }();
  return boxes;
}

// Every form class the client can make, read from its sources (the
// client's rooms and the common dialogs it shows): a class whose chain of
// bases reaches ui::TForm. A new form is in it the day it is written.
std::map<std::string, std::string> formClassesInSources() {
  namespace fs = std::filesystem;
  const std::regex declared(R"(class\s+(T\w+)\s*(?:final\s*)?:\s*public\s+(?:ui::)?(\w+))");
  std::map<std::string, std::string> base, file;
  for (const char* room : {"client", "common"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZORVANTA_SOURCE_ROOT) / room)) {
      const std::string path = entry.path().string();
      if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos) continue;
      if (entry.path().extension() != ".h" && entry.path().extension() != ".cpp") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      for (std::sregex_iterator m(source.begin(), source.end(), declared), end; m != end; ++m) {
        base[(*m)[1]] = (*m)[2];
        file[(*m)[1]] = fs::relative(entry.path(), ZORVANTA_SOURCE_ROOT).string();
      }
    }
  }
  std::map<std::string, std::string> forms;
  for (const auto& [name, first] : base) {
    std::string b = first;
    for (int depth = 0; depth < 20 && b != "TForm" && base.count(b); ++depth) b = base[b];
    if (b == "TForm") forms[name] = file[name];
  }
  return forms;
}

// The form classes the walk does not open, each with why. A base of other
// forms is never made alone; a print form is drawn on paper, never shown.
const std::map<std::string, std::string>& notOpenedByTheCensus() {
  static const std::map<std::string, std::string> reasons = {
      // Bases: only the forms made of them are opened.
      {"TCodeListForm", "a base of the code-table lists"},
      {"TCodeRecordForm", "a base of the code-table record forms"},
      {"TCodeTableListForm", "a base of the catalogue's code-table lists"},
      {"TDatedListForm", "a base of the dated document lists"},
      {"TDatedRecordForm", "a base of the dated record forms"},
      {"TDiscountPadForm", "a base of the discount pads"},
      {"TDocumentListForm", "a base of the stock document lists"},
      {"TItemGridForm", "a base of the item grids"},
      {"TJournalListForm", "a base of the expense journals"},
      {"TLForm", "the base of every form with a language file"},
      {"TLineDocumentForm", "a base of the stock documents with lines"},
      {"TListFormBase", "the base of every back-office list"},
      {"TNameListForm", "a base of the name lists"},
      {"TPagedListForm", "the base of the paged back-office lists"},
      {"TPairRecordForm", "a base of the two-field record forms"},
      {"TPhotoListFRForm", "a base of the print layouts with photos"},
      {"TRecordFormBase", "the base of every back-office record form"},
      {"TReportFormBase", "the base of the report screens"},
      {"TSalesScreen", "the screen layer of the four order screens"},
      {"TSupplierLinesForm", "a base of the supplier line forms"},
      {"TTemplatePrintForm", "a base of the print layouts"},
      {"TTextInputForm", "a base of the text input dialogs"},
      {"TTicketFRForm", "a base of the kitchen and bar ticket layouts"},
      // Print layouts: made to print, never shown.
      {"TBarFRForm", "the bar ticket's print layout, never shown"},
      {"TKitchFRForm", "the kitchen ticket's print layout, never shown"},
      {"TReceiptFRForm", "the receipt's print layout, never shown"},
      {"TFRCSReportForm", "a report's print layout, never shown"},
      {"TFRSaleForm", "the sales list's print layout, never shown"},
      {"TFRStockForm", "the stock list's print layout, never shown"},
      {"TInvoiceFRForm", "the invoice list's print layout, never shown"},
      {"TBookingTicketPrint", "the booking ticket's print layout, never shown"},
      {"TfrmPrinter", "the invoice printer service: the invoice settings make it hidden and never show it"},
      // Dialogs of the server's own window, which the client never makes.
      {"TFolderSelectForm", "the server window's folder choice for backups; the client never makes it"},
      {"TWarningForm", "the server window's warning before a restore; the client never makes it"},
  };
  return reasons;
}

// The walk on a till's screen of each size: the screens lay themselves out
// by the screen they open on.
class FormCensusOnScreen : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(FormCensusOnScreen, EveryFormAPersonReachesShowsItsControlsWholeAndApart) {
  registerClientForms();
  // The photo dialog's scanner choice asks the scanner library for its
  // devices: with the machine's own list it loads every device module and
  // unloads them at exit, and what they keep looks lost to the leak checker.
  // An empty list of modules gives the same empty choice a till without a
  // scanner shows.
  testing_support::TempDir scannerConfig;
  std::ofstream(scannerConfig.file("dll.conf")).flush();
  setenv("SANE_CONFIG_DIR", scannerConfig.path().c_str(), 1);
  client_test::QtTill till("client_census_qt_tests", ZORVANTA_SERVER_604);
  const auto [screenWidth, screenHeight] = GetParam();
  ui::Screen().Width = screenWidth;
  ui::Screen().Height = screenHeight;
  const std::string screenName = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
  ASSERT_TRUE(till.server().ready()) << till.server().output();
  {
    testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
    ASSERT_GT(admin.addBranch("B2", "二店"), 0);
    std::vector<std::int32_t> branches;
    const std::int32_t n = admin.request(LISTRECORD, [](WWWconnection& c) { putString(c, "Branch"); });
    for (std::int32_t i = 0; i < n; ++i) {
      branches.push_back(getValue<std::int32_t>(admin.connection()));
      for (int t = 0; t < 3; ++t) ::getString(admin.connection());
    }
    ASSERT_EQ(branches.size(), 2u);
    // A product with a full-length bar code, kept in both branches.
    Product p;
    p.id = "A1";
    p.name = "紅茶";
    p.barcode = "4710001234567";
    const std::int32_t drinks = product_shop::addCategory(admin, "飲品");
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    // Options of the category: the order screen shows its option grid for a line.
    std::vector<std::int32_t> options;
    for (const char* name : {"少冰", "去冰"}) {
      ProductCategoryOption o;
      o.name = name;
      options.push_back(admin.request(INSERT, [&](WWWconnection& c) {
        putString(c, "ProductCategoryOption");
        putValue<std::int32_t>(c, drinks);
        writeRecord(o, c);
      }));
      ASSERT_GT(options.back(), 0);
    }
    const std::int32_t tea = product_shop::addProduct(admin.connection(), p, product_shop::everyBranch(branches, 50, 35.0f));
    ASSERT_GT(tea, 0);
    // A milk tea with a price of its own for each option: its scan asks
    // which one.
    Product milk;
    milk.id = "A2";
    milk.name = "奶茶";
    milk.barcode = "4710001234574";
    milk.category = p.category;
    const std::int32_t milkTea =
        product_shop::addProduct(admin.connection(), milk, product_shop::everyBranch(branches, 50, 40.0f));
    ASSERT_GT(milkTea, 0);
    for (std::size_t i = 0; i < options.size(); ++i) {
      ASSERT_GT(admin.request(INSERT,
                              [&](WWWconnection& c) {
                                putString(c, "ProductCategoryOptionPrice");
                                putValue<std::int32_t>(c, milkTea);
                                putValue<std::int32_t>(c, options[i]);
                                putValue<float>(c, 42.0f + static_cast<float>(i));
                              }),
                0);
    }
    // A category chosen by quick select, with a product in it.
    ProductCategory quick;
    quick.name = "快選";
    quick.quickSelect = true;
    const std::int32_t quickCategory = admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "ProductCategory");
      writeRecord(quick, c);
      putValue<std::int32_t>(c, 0);
    });
    ASSERT_GT(quickCategory, 0);
    Product green;
    green.id = "Q1";
    green.name = "綠茶";
    green.category = dbReference<ProductCategory>(static_cast<oid_t>(quickCategory));
    ASSERT_GT(product_shop::addProduct(admin.connection(), green, product_shop::everyBranch(branches, 50, 30.0f)), 0);
    // Two invoiced sales of today by a cashier with a full name: the lists
    // and the brief show rows, an invoice range and the name.
    const std::int32_t cashier = admin.addEmployee("CASHIER0201", "1", 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, branches[0]);
    ASSERT_GT(cashier, 0);
    for (std::int32_t count : {85, 86}) {
      product_shop::TodaysSale sale;
      sale.id = count;
      sale.employee = cashier;
      sale.init = "ZV";
      sale.count = count;
      ASSERT_GT(product_shop::sellToday(admin, branches[0], tea, sale), 0);
    }
    // A customer of a category: the customer list opens a stored one.
    CustomerCategory members;
    members.name = "會員";
    const std::int32_t category = admin.insert("CustomerCategory", members);
    ASSERT_GT(category, 0);
    Customer customer;
    customer.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
    customer.id = "C0001";
    customer.name = "陳大文";
    ASSERT_GT(admin.request(INSERT,
                            [&](WWWconnection& c) {
                              putString(c, "Customer");
                              writeRecord(customer, c);
                              putValue<std::int32_t>(c, 0);
                            }),
              0);
    // Bookings and staff hours on: the main window shows their keys.
    ASSERT_TRUE(admin.changeSystemOption([](SystemOption& o) {
      o.useAdvanceSetting = true;
      o.booking = true;
      o.employeeWork = true;
      o.poMain = true;
      // Takings deposits on the brief; products chosen by touch; the
      // set-meal key opens the set-meal screen.
      o.saleIn = true;
      o.soTouch = true;
      o.packagePop = true;
    }));
    FloorPlan plan;
    plan.row = 3;
    plan.col = 4;
    ASSERT_EQ(admin.insert("FloorPlan", plan), STATUS_DONE);
    // A seat for telephone orders at row 2, column 0.
    Desk phone;
    phone.row = 2;
    phone.col = 0;
    phone.name = "電購1";
    ASSERT_EQ(admin.insert("Desk", phone), STATUS_DONE);
    // Orders open at seats: one at row 1, column 2 (its screen offers 換座
    // and 併單), two at row 2, column 3 (the seat lists them first).
    const std::vector<std::int32_t> payments = testing_support::listedOids(admin.connection(), "PaymentMethod");
    ASSERT_FALSE(payments.empty());
    std::int32_t number = 900;
    for (auto [row, col] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{2, 3}}) {
      SO so;
      so.id = ++number;
      so.branch = dbReference<Branch>(static_cast<oid_t>(branches[0]));
      so.payment = dbReference<PaymentMethod>(static_cast<oid_t>(payments[0]));
      so.startDate = dbDateTime::current();
      SItem line;
      line.product = dbReference<Product>(static_cast<oid_t>(tea));
      line.quantity = 1;
      line.price = 35.0f;
      const std::int32_t order = admin.request(INSERT, [&](WWWconnection& c) {
        putString(c, "SO");
        writeRecord(so, c);
        putValue<std::int32_t>(c, 1);
        writeRecord(line, c);
        putValue<std::int32_t>(c, 7);
        putValue<std::int32_t>(c, 0);
      });
      ASSERT_GT(order, 0);
      DeskTicket ticket;
      ticket.row = static_cast<std::int16_t>(row);
      ticket.col = static_cast<std::int16_t>(col);
      ticket.so = dbReference<SO>(static_cast<oid_t>(order));
      ASSERT_GE(admin.insert("DeskTicket", ticket), 0);
    }
  }
  // The walk starts at the start-up login: its server address and
  // remote-support keys, then the login itself.
  Census census(till, "screen" + screenName + "-");
  census.drive("TEmployeeLoginForm", [&](ui::TForm& f) {
    auto& login = dynamic_cast<TEmployeeLoginForm&>(f);
    for (ui::TButton* b : {&login.serverButton, &login.tvButton})
      if (b->Visible && b->Enabled) census.run([b] { b->click(); });
  });
  ASSERT_TRUE(till.start(false));
  clientSettings().setupAccessCode = "CENSUS";
  TMainForm& main = *till.main;
  // The invoice editing program is installed (it is never started here).
  std::filesystem::create_directories(std::filesystem::path(invoiceEditProgramPath()).parent_path());
  std::ofstream(invoiceEditProgramPath()) << "";
  // The server's write journal shows any write a form sends; the payment
  // methods, read again on the till's own link, show that link answering.
  census.journal = till.server().folder() + "/log";
  const std::vector<std::int32_t> methods = testing_support::listedOids(main.connection, "PaymentMethod");
  ASSERT_FALSE(methods.empty());
  census.linkAnswers = [&main, methods] { return testing_support::listedOids(main.connection, "PaymentMethod") == methods; };
  main.WindowState = ui::TWindowState::wsNormal;
  for (auto [w, h] : {std::pair{1024, 768}, std::pair{1366, 768}}) {
    main.setClientSize(w, h);
    census.look(main);
  }

  // The product's full-length bar code scanned into a box, as a scanner
  // types it and ends it with Enter.
  const auto scanTea = [&census](ui::TEdit& box) {
    census.run([&box] {
      box.SetFocus();
      box.type("4710001234567");
      box.pressKey(ui::vk::Return);
    });
  };
  // A picker list answered with its first row.
  const auto pickFirstRow = [](ui::TForm& f) { dynamic_cast<TListFormBase&>(f).grid.dblClickCell(1, 1); };
  // The brief once it shows today's figures; a purchase with a line of a
  // product that no supplier delivered in the last 90 days.
  census.drive("TProfitForm", [&](ui::TForm& f) {
    auto& brief = dynamic_cast<TProfitForm&>(f);
    census.run([&brief] { brief.XiButton6.click(); });
    census.look(brief);
    // A takings deposit: a shift, a branch and an employee chosen first.
    if (!brief.saleInButton.Visible) return;
    census.run([&brief] { brief.XiButton2.click(); });
    if (brief.branchButton.Visible) {
      census.answerNext("TBranchListForm", pickFirstRow);
      census.run([&brief] { brief.branchButton.click(); });
    }
    if (brief.searchButton.Visible) {
      census.answerNext("TEmployeeListForm", pickFirstRow);
      census.run([&brief] { brief.searchButton.click(); });
    }
    census.run([&brief] { brief.saleInButton.click(); });
  });
  census.drive("TPurchaseForm", [&](ui::TForm& f) {
    auto& purchase = dynamic_cast<TPurchaseForm&>(f);
    if (!purchase.barcode.Visible || !purchase.barcode.Enabled) return;
    scanTea(purchase.barcode);
    census.look(purchase);
  });
  const auto clickEach = [&census](std::initializer_list<ui::TControl*> keys) {
    for (ui::TControl* c : keys)
      if (c->Visible && c->Enabled) census.run([c] { c->click(); });
  };
  // A goods-received note's quick add of a new product.
  census.drive("TPOForm", [&](ui::TForm& f) {
    auto& note = dynamic_cast<TPOForm&>(f);
    if (note.fastAddButton.Visible && note.fastAddButton.Enabled) census.run([&note] { note.fastAddButton.click(); });
    // Its held notes to choose from.
    if (note.toButton.Caption == "顯示暫存單") clickEach({&note.toButton});
  });
  // The product list: a new product, its print, its batch change.
  census.drive("TProductListForm", [&](ui::TForm& f) {
    auto& list = dynamic_cast<TProductListForm&>(f);
    census.run([&list] { list.insertAction.Execute(); });
    census.run([&list] { list.printButton.click(); });
    census.run([&list] {
      list.grid.setRow(1);
      list.batchUpdateButton.click();
    });
  });
  // A product's photo dialog and its hand-writing box; a stored one's
  // label sheet asks for its first cell.
  census.drive("TProductForm", [&](ui::TForm& f) {
    auto& form = dynamic_cast<TProductForm&>(f);
    clickEach({&form.photo, &form.handwriteButton});
    if (!form.id.Text().empty()) clickEach({&form.barcodeButton});
  });
  // The photo dialog's scanner choice (none found here: an empty list).
  census.drive("TImageScanForm", [&](ui::TForm& f) { clickEach({&dynamic_cast<TImageScanForm&>(f).selectScanerButton}); });
  // The terminal's receipt layouts and its invoice printer settings.
  census.drive("TReceiptSettingForm", [&](ui::TForm& f) {
    auto& settings = dynamic_cast<TReceiptSettingForm&>(f);
    clickEach({&settings.posButton, &settings.a4Button, &settings.Button2, &settings.XiButton2});
    // The standard sticker's layout.
    if (settings.barType.select(1)) clickEach({&settings.barButton});
  });
  // The invoice printer settings leave only with valid business numbers
  // or none: a person empties the sample ones.
  census.drive("TInvoicePortForm", [&](ui::TForm& f) {
    auto& settings = dynamic_cast<TInvoicePortForm&>(f);
    for (ui::TEdit* box : {&settings.edUniNo, &settings.representID, &settings.businessID}) box->setText("");
    // The terminal prints invoices from here on.
    if (!settings.needInvoice.Checked()) clickEach({&settings.needInvoice});
  });
  // The sales list's import of sales from a workbook, and a void (below).
  // A sale voided where the invoice program is installed asks its reason.
  bool voidAsked = false;
  census.drive("TSOListForm", [&](ui::TForm& f) {
    auto& list = dynamic_cast<TSOListForm&>(f);
    if (list.pickerMode()) return;
    if (list.insertAction.Enabled()) census.run([&list] { list.insertAction.Execute(); });
    clickEach({&list.ImportButton});
    if (voidAsked || list.dataRowCount() == 0 || !list.deleteAction.Enabled()) return;
    voidAsked = true;
    census.run([&list] { list.grid.clickCell(2, 1); });
    census.answerNext("TYesNoForm", [](ui::TForm& question) { dynamic_cast<TYesNoForm&>(question).YesButton.click(); });
    census.run([&list] { list.deleteAction.Execute(); });
  });
  // The address book's buildings: a new one with its estate.
  census.drive("TAddressListForm", [&](ui::TForm& f) {
    auto& book = dynamic_cast<TAddressListForm&>(f);
    census.run([&book] { book.grid1.clickCell(1, 0); });
    if (book.insertAction.Enabled()) census.run([&book] { book.insertAction.Execute(); });
  });
  // The stock report's stock take of a branch.
  census.drive("TProductStockReportForm", [&](ui::TForm& f) {
    auto& report = dynamic_cast<TProductStockReportForm&>(f);
    if (report.branch.Items.size() > 1) report.branch.select(1);
    clickEach({&report.readButton});
  });
  // The set-meal screen with a line.
  census.drive("TSOTForm", [&](ui::TForm& f) {
    auto& screen = dynamic_cast<TSOTForm&>(f);
    scanTea(screen.barcode);
    census.look(screen);
  });
  // The booking queue's first key makes a ticket.
  census.drive("TBookingListForm", [&](ui::TForm& f) {
    auto& queue = dynamic_cast<TBookingListForm&>(f);
    census.run([&queue] { queue.insertButton.click(); });
  });
  // A category's option and its option groups; a set meal's groups; a
  // stock line's remarks.
  census.drive("TProductCategoryForm", [&](ui::TForm& f) {
    auto& form = dynamic_cast<TProductCategoryForm&>(f);
    clickEach({&form.XiButton1, &form.XiButton4});
  });
  census.drive("TPackageForm", [&](ui::TForm& f) { clickEach({&dynamic_cast<TPackageForm&>(f).addCat}); });
  census.drive("TStockForm", [&](ui::TForm& f) { clickEach({&dynamic_cast<TStockForm&>(f).XiButton1}); });
  // The order screen's tabs, each as a cashier taps it; on 客戶 every box
  // has its name beside it.
  std::vector<std::string> unnamed;
  bool optionsShown = false;
  bool screenKeysWalked = false;
  census.drive("TSOForm", [&](ui::TForm& f) {
    auto& screen = dynamic_cast<TSOForm&>(f);
    // A telephone order's seat: a line saved asks for the caller's number.
    if (screen.seatNo.Text().find("電購") != std::string::npos) {
      scanTea(screen.barcode);
      census.run([&screen] { screen.pressKey(ui::vk::F2); });
      return;
    }
    for (int i = 0; i < screen.PageControl1.PageCount(); ++i) {
      if (!screen.PageControl1.Pages(i)->TabVisible) continue;
      census.run([&screen, i] { screen.PageControl1.selectTab(i); });
      census.look(screen);
    }
    // A line scanned in: its options under the lines, the totals beside
    // them; then what the screen's keys open over it (the tender's pads,
    // the product picker, the customer picker, the points asked for, the
    // seat picker), each looked at and closed.
    scanTea(screen.barcode);
    optionsShown = screen.option.Visible && screen.PageControl1.Visible;
    census.look(screen);
    census.run([&screen] { screen.pressKey(ui::vk::F3); });
    census.run([&screen] { screen.pressKey('A', ui::ssCtrl); });
    if (screen.PageControl1.selectTab(3)) {
      census.run([&screen] { screen.Label9.click(); });
      census.run([&screen] { screen.markUseButton.click(); });
    }
    if (screen.changeButton.Visible && screen.changeButton.Enabled) census.run([&screen] { screen.changeButton.click(); });
    if (!screenKeysWalked) {
      screenKeysWalked = true;
      // A product with option prices scanned: the price list.
      census.run([&screen] {
        screen.barcode.SetFocus();
        screen.barcode.type("4710001234574");
        screen.barcode.pressKey(ui::vk::Return);
      });
      // A quick-select category tapped on the board.
      for (int r = 0; r < screen.category.RowCount(); ++r)
        for (int c = 0; c < screen.category.ColCount(); ++c)
          if (screen.category.cell(c, r) == "快選") census.run([&screen, c, r] { screen.category.clickCell(c, r); });
      // The set-meal key: the set-meal screen.
      clickEach({&screen.packagePanel});
      // The sale tab's stop-sale key.
      if (screen.PageControl1.selectTab(2)) clickEach({&screen.stopButton});
    }
    // The header's pads and the screen's keys for the order as a whole:
    // the bar code and number pads, the held orders, stop-sale, split.
    for (ui::TControl* c : std::initializer_list<ui::TControl*>{&screen.barcodeLabel, &screen.Label34, &screen.Label29,
                                                               &screen.Label6, &screen.toButton, &screen.stopButton,
                                                               &screen.splitButton}) {
      if (!c->Visible || !c->Enabled) continue;
      census.run([c] { c->click(); });
    }
    // A stored order's 併單 leaves the screen for the seat picker.
    if (screen.mergeButton.Visible && screen.mergeButton.Enabled) census.run([&screen] { screen.mergeButton.click(); });
    for (ui::TControl* c : screen.customerSheet.controls()) {
      if (dynamic_cast<ui::TEdit*>(c) == nullptr || !c->Visible) continue;
      bool named = false;
      for (ui::TControl* l : screen.customerSheet.controls())
        if (auto* label = dynamic_cast<ui::TLabel*>(l); label && label->Visible && !label->Caption.empty() &&
                                                       label->Left < c->Left && label->Top < c->Top + c->Height &&
                                                       label->Top + label->Height > c->Top)
          named = true;
      if (!named) unnamed.push_back(c->Name);
    }
  });
  // The main window's buttons (not those that leave, reconnect or print).
  for (ui::TButton* b : {&main.saleReportButton, &main.soButton, &main.poButton, &main.expenseButton, &main.bookButton,
                         &main.employeeWorkButton, &main.invoiceButton, &main.openDrawerButton, &main.reprintButton}) {
    if (b->Visible && b->Enabled) census.run([b] { b->click(); });
  }
  // The back-office menu, every button of it and of its advanced page.
  const auto pressAll = [&census](ui::TWinControl& panel, std::set<ui::TButton*> skip) {
    for (ui::TControl* c : panel.controls()) {
      auto* b = dynamic_cast<ui::TButton*>(c);
      if (b != nullptr && b->Visible && b->Enabled && !skip.count(b)) census.run([b] { b->click(); });
    }
  };
  census.drive("TMainSetupForm", [&](ui::TForm& f) {
    auto& menu = dynamic_cast<TMainSetupForm&>(f);
    pressAll(menu.centerPanel, {&menu.closeButton});
    census.run([&menu] { menu.pressKey('S', ui::ssCtrl); });
    census.run([&menu] { menu.pressKey('M', ui::ssCtrl); });
  });
  census.drive("TSettingForm", [&](ui::TForm& f) { pressAll(dynamic_cast<TSettingForm&>(f).centerPanel, {}); });
  // The report screens: every report key, and the screens they open.
  census.drive("TBranchReportForm", [&](ui::TForm& f) {
    auto& reports = dynamic_cast<TBranchReportForm&>(f);
    pressAll(reports.reportPanel, {});
    // The sales amounts of the branch with the sales, a product's row
    // opened by a double click (its detail view).
    for (int i = 0; i < static_cast<int>(reports.branch.Items.size()) && reports.grid.RowCount() <= 2; ++i) {
      reports.branch.select(i);
      census.run([&reports] { reports.soAmountButton.click(); });
    }
    census.look(reports);
    if (reports.grid.RowCount() > 2) census.run([&reports] { reports.grid.dblClickCell(2, 1); });
  });
  census.drive("TReportForm", [&](ui::TForm& f) { pressAll(dynamic_cast<TReportForm&>(f).reportPanel, {}); });
  census.run([&] { main.settingButton.click(); });
  // A seat's order screen.
  ASSERT_GT(main.grid.ColCount(), 1);
  census.run([&] { main.grid.clickCell(0, 0); });
  // A seat with its order, and a seat with two.
  census.run([&] { main.grid.clickCell(2, 1); });
  census.run([&] { main.grid.clickCell(3, 2); });
  // The telephone seat.
  census.run([&] { main.grid.clickCell(0, 2); });
  // The alternate screen, at a seat of a terminal that uses it: each of its
  // tabs as a cashier taps it, and with a line scanned in.
  registerAlternateOrderScreen();
  // The terminal's own choice of order screen, kept in its local database.
  const auto useScreen = [](bool nightMarket, bool alternate) {
    dbCursor<ReceiptSetting> c(dbCursorForUpdate);
    ASSERT_GT(c.selectAll(), 0);
    c.current()->useSOS = nightMarket;
    c.current()->useSOL = alternate;
    c.update();
    localDatabase().commit();
  };
  useScreen(false, true);
  bool alternateShown = false;
  census.drive("TSOLForm", [&](ui::TForm& f) {
    auto& screen = dynamic_cast<TSOLForm&>(f);
    alternateShown = true;
    for (int i = 0; i < screen.PageControl1.PageCount(); ++i) {
      if (!screen.PageControl1.Pages(i)->TabVisible) continue;
      census.run([&screen, i] { screen.PageControl1.selectTab(i); });
      census.look(screen);
    }
    scanTea(screen.barcode);
    census.look(screen);
    // Its tender pad over the line.
    census.run([&screen] { screen.pressKey(ui::vk::F3); });
  });
  census.run([&] { main.grid.clickCell(1, 0); });
  // The night market's screen, at an empty seat of a terminal that uses
  // it, with a line scanned in.
  useScreen(true, false);
  census.drive("TSOSForm", [&](ui::TForm& f) {
    auto& screen = dynamic_cast<TSOSForm&>(f);
    // Enter on the empty line's product box: the sale line dialog.
    census.run([&screen] {
      if (screen.grid.clickCell(1, 1)) screen.grid.pressKey(ui::vk::Return);
    });
    scanTea(screen.barcode);
    census.look(screen);

    // Its tender pad, and its held orders.
    if (screen.PageControl1.selectTab(1)) census.run([&screen] { screen.receiveLabel.click(); });
    census.run([&screen] { screen.toButton.click(); });
    // The checkout on a terminal that prints invoices: the pad's amount
    // taken as paid, then the invoice dialog.
    if (screen.ModalResult != 0) return;
    census.answerNext("TNumPadSForm", [](ui::TForm& pad) { dynamic_cast<TNumPadSForm&>(pad).YesButton.click(); });
    census.run([&screen] { screen.pressKey(ui::vk::F3); });
  });
  census.run([&] { main.grid.clickCell(3, 0); });

  std::cout << census.forms.size() << " forms checked\n" << lines(census.forms);
  census.settleLetters();
  std::cout << "letters refused:\n" << lines(census.lettersRefused);
  std::cout << "letters kept by another check:\n" << lines(census.lettersOtherwise);
  EXPECT_TRUE(census.letterFaults.empty()) << "letters in number boxes:\n" << lines(census.letterFaults);
  std::cout << "long texts pasted (bytes kept / the box's limit):\n" << lines(census.longTextBoxes);
  std::cout << "said on long texts:\n" << lines(census.longTextSaid);
  EXPECT_TRUE(census.longTextFaults.empty()) << "long texts in text boxes:\n" << lines(census.longTextFaults);
  std::cout << "boxes:\n" << lines(census.boxes);
  EXPECT_TRUE(optionsShown) << "a scanned line shows its options and keeps the totals in sight";
  EXPECT_TRUE(alternateShown) << "the alternate screen opened at a seat";
  EXPECT_TRUE(unnamed.empty()) << "boxes without a name on the order screen's 客戶 tab: " << lines(unnamed);
  EXPECT_TRUE(census.faults.empty()) << census.faults.size() << " faults:\n" << lines(census.faults);
  // The walk kept its link: every form behind it was reached.
  for (const std::string& box : census.boxes) EXPECT_EQ(box.find(platform::big5ToUtf8("無法連線")), std::string::npos) << box;
  EXPECT_GE(census.forms.size(), 70u) << lines(census.forms);
  // Every form class is either opened above or named with why it is not;
  // a new form in neither is a window the walk would never look at.
  std::set<std::string> opened;
  for (const std::string& f : census.forms) opened.insert(f.substr(0, f.find(':')));
  const auto known = formClassesInSources();
  ASSERT_GT(known.size(), 100u) << "the sources were not found under " << ZORVANTA_SOURCE_ROOT;
  std::vector<std::string> unreached, stale;
  for (const auto& [name, file] : known)
    if (!opened.count(name) && !notOpenedByTheCensus().count(name))
      unreached.push_back(name + " (" + file + ")");
  for (const auto& [name, why] : notOpenedByTheCensus())
    if (!known.count(name) || opened.count(name)) stale.push_back(name + ": " + platform::big5ToUtf8(why));
  EXPECT_TRUE(unreached.empty()) << unreached.size() << " form classes the walk never opens:\n" << lines(unreached);
  EXPECT_TRUE(stale.empty()) << "named as not opened, but opened or gone:\n" << lines(stale);
  main.Close();
}

INSTANTIATE_TEST_SUITE_P(TillScreens, FormCensusOnScreen,
                         ::testing::Values(std::pair{1024, 768}, std::pair{1366, 768}),
                         [](const auto& info) {
                           return "At" + std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace

namespace {

// The check dialog of 開收銀機 and 支出 maximised by a window manager: the
// cashier answers before the maximise arrives, and the dialog is gone when
// the next window (the message, the expense form) runs its loop with the
// resize, close and wheel still queued for the gone one. The till goes on.
TEST(FormCensusQt, AWindowManagersEventsForAGoneCheckDialogAreDropped) {
  registerClientForms();
  client_test::QtTill till("client_census_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.server().ready()) << till.server().output();
  ASSERT_TRUE(till.start());
  TMainForm& main = *till.main;
  std::vector<std::string> shown;
  // The check dialog is answered as `password`, with the window manager's
  // events queued behind the answer; every later window is noted and shut.
  QTimer poll;
  poll.setInterval(10);
  std::string password;
  std::function<void()> late;
  QObject::connect(&poll, &QTimer::timeout, [&shown, &password, &late] {
      for (ui::TForm* f : ui::Screen().forms()) {
        if (!f->Visible || !f->Modal() || f->ModalResult != 0) continue;
        if (auto* login = dynamic_cast<TEmployeeLoginForm*>(f); login && login->Tag == 0) {
          login->Tag = 1;
          QWidget* window = ui::qt::widgetFor(*login)->window();
          login->id.setText("ADMIN");
          login->password.setText(password);
          login->pressKey(ui::vk::F2);
          // The maximise reaches the window once its dialog is gone.
          late = [login, window, &late] {
            const auto& all = ui::Screen().forms();
            if (std::find(all.begin(), all.end(), static_cast<ui::TForm*>(login)) != all.end()) {
              ui::Application().post(late);
              return;
            }
            QCoreApplication::postEvent(window, new QResizeEvent(QSize(1366, 768), window->size()));
            QCoreApplication::postEvent(window, new QCloseEvent);
            QCoreApplication::postEvent(window, new QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120),
                                                                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
          };
          ui::Application().post(late);
          return;
        }
        if (dynamic_cast<TEmployeeLoginForm*>(f) == nullptr) {
          shown.push_back(f->ClassName());
          f->ModalResult = ui::mrCancel;
          return;
        }
      }
  });
  struct Case {
    ui::TButton* button;
    const char* password;
    const char* next;
  };
  for (const Case& c : {Case{&main.openDrawerButton, "WRONG", "TYesNoForm"}, Case{&main.expenseButton, "WRONG", "TYesNoForm"},
                        Case{&main.expenseButton, "OPEN", "TExpenseForm"}}) {
    ASSERT_TRUE(c.button->Visible);
    ASSERT_TRUE(currentSystemOption->needLoginOpenDrawer);
    shown.clear();
    password = c.password;
    poll.start();
    c.button->click();
    poll.stop();
    ASSERT_EQ(shown.size(), 1u) << c.button->Name << " " << c.password;
    EXPECT_EQ(shown[0], c.next) << c.button->Name << " " << c.password;
    QCoreApplication::processEvents();
  }
  main.Close();
}

}  // namespace
