#pragma once
// Receipts, and the customer-facing display, from report templates.
//
// As a print form (hidden): the order screens fill the 13 grid columns per
// printed line and the document labels, then print once per copy. The
// built-in template is a 76 mm roll receipt, written as "invoice.fr3" when
// the program folder has none.
//
// As the customer display (shown): the template of the order (or of the
// idle page) is rebuilt in two reports that alternate per turn, so the page
// never flickers while it is rebuilt; the left part shows the slides
// "monitorN.jpg" and videos "videoN.wmv" of the program folder in turn; with
// a link to the server the call numbers of completed orders come with every
// turn.
#include <cstdint>
#include <string>

#include "client/dialogs/template_print_form.h"
#include "ui/actions.h"
#include "ui/media.h"
#include "ui/printers.h"

class TReceiptFRForm : public TTemplatePrintForm {
  UI_CLASS(TReceiptFRForm, TTemplatePrintForm)
  explicit TReceiptFRForm(ui::TComponent* owner);
  ~TReceiptFRForm() override;

  // The grid's columns, as the order screens fill them.
  enum Column {
    colBarcode, colLine, colName, colQuantity, colPrice, colAmount, colCategory, colRealPrice,
    colOriginalPrice, colDiscountRate, colLineBarcode, colRemark, colWideName, kColumns
  };

  ui::TReport frxReport2{this, "frxReport2"};
  ui::TPanel photoPanel{this, "photoPanel"};
  ui::TTransitionEffect TransitionEffect1{this, "TransitionEffect1"};
  ui::TMediaPlayer MediaPlayer1{this, "MediaPlayer1"};
  ui::TPrintPreview frxPreview1{this, "frxPreview1"};
  ui::TPrintPreview frxPreview2{this, "frxPreview2"};
  ui::TTimer Timer1{this, "Timer1"};

  // Texts the caller writes (coupons) and the display's last completed-order
  // list, asked by the template like the labels.
  std::string couponOld, couponUse, couponLeft;
  std::string completeOrder;

  // The display's state.
  std::int32_t tickCount = 0;
  std::int32_t mediaNumber = 0;
  std::int64_t lastSlideTime = 0;
  bool photoShown = false;
  bool videoPlaying = false;

  // Switches to another template of the program folder: loaded into both
  // reports when there; else the definition loaded now is written under
  // that name (and stays loaded).
  void setTemplate(const std::string& name);
  // Waits for a print still on its way (10 s at most), prints once with the
  // template's printer and copy count, waits again; "無法列印." when the
  // printer refuses.
  void printButtonClick(ui::TObject* sender);
  // 0: one display turn now; else a turn after that many seconds.
  void startDisplayTimer(int seconds);
  void Timer1Timer(ui::TObject* sender);
  void frxReport1EndDoc(ui::TObject* sender);
  void frxReport2EndDoc(ui::TObject* sender);
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);

  // "<program folder>/monitorN.jpg" and "<program folder>/videoN.wmv".
  static std::string picturePath(int n);
  static std::string videoPath(int n);

 protected:
  void ArrayDSGetValue(const std::string& name, std::string& value) override;

 private:
  void endDoc(ui::TReport& report, ui::TPrintPreview& shown, ui::TPrintPreview& hidden);
  void restartIfNeeded();
  void showSlides();
  bool showPicture(int n);
  bool playVideo(int n);
  void wrapMediaNumber();
  std::string cell(int col) const;
  // The report being built: the one printed, or the display's of this turn.
  ui::TReport* building_ = &frxReport1;
};

// Writes the built-in receipt into a report (a 76 mm roll).
void buildReceiptTemplate(ui::TReport& report);
