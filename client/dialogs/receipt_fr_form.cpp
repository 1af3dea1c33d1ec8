/*
 * Fills the receipt template from the grid and the labels, for printing and for a customer display
 * on the same form. The display has two reports and two previews: each timer tick asks the link
 * for the completed orders, prepares one report in turn and moves the slides on, and the end
 * handler of a report brings its preview to the front. building_ names the report being filled and
 * must be set before a build, because ArrayDSGetValue changes objects inside that report. A tick
 * stops the timer first and starts it again at its end while there is something to show.
 */
#include "client/dialogs/receipt_fr_form.h"

#include <unistd.h>

#include <cmath>
#include <functional>
#include <random>

#include "client/session/session.h"
#include "common/amount_format.h"
#include "platform/big5.h"
#include "platform/clock.h"
#include "link/message/message.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// The labels missing from kPlainLabels have their own branches in ArrayDSGetValue. The label
// discountAmount is asked for as "discountValue" there, since the name discountAmount means the
// discount of the current line.
const std::vector<const char*> kLabels = {
    "customer_name", "customer_id", "customer_person", "customer_fax", "customer_telephone", "customer_remark",
    "customer_markLeft", "address1", "address2", "address3", "address4", "invoice_no", "invoice_no3", "invoice",
    "date", "startTime", "employee", "uid", "soCategory", "seatNo", "personCount", "remark", "mark", "octopus",
    "payment1", "payment2", "payment3", "payment1_amount", "payment2_amount", "payment3_amount", "totalAmount",
    "totalPayment", "totalQuantity", "fee", "totalFee", "change", "discountString", "oldAmount", "newAmount",
    "totalOrgAmount", "totalDiscountAmount", "totalDiscountOff", "discountAmount"};

// Labels answered under their own names, as the template asks them.
const char* const kPlainLabels[] = {
    "date", "employee", "customer_name", "customer_person", "uid", "customer_id", "customer_markLeft",
    "customer_fax", "customer_telephone", "customer_remark", "address1", "address2", "address3", "address4",
    "totalAmount", "discountString", "fee", "totalPayment", "remark", "seatNo", "totalQuantity", "mark",
    "totalFee", "change", "personCount", "oldAmount", "newAmount", "totalOrgAmount", "totalDiscountAmount",
    "totalDiscountOff", "invoice", "startTime", "octopus"};

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A number of a grid cell; a cell that is not one counts as 0.
double number(const std::string& text) {
  try {
    return parseAmount(text);
  } catch (const EConvertError&) {
    return 0;
  }
}

}  // namespace

// Builds the layout in code, so that both reports hold a usable template before a file is loaded
// over it. Names in square brackets are filled in during the build, many of them by
// ArrayDSGetValue.
void buildReceiptTemplate(TReport& r) {
  r.clear();
  r.Page = {76, 0, 3, 3, 3, 3};
  // The page is 76 mm wide with 3 mm margins, which leaves 70 mm: 70 / 25.4 * 96 is about 264.
  const int w = 264;  // 70 mm at 96 per inch
  constexpr TAlignment centre = TAlignment::taCenter, right = TAlignment::taRightJustify;
  auto text = [&r](TReportBand& band, int left, int top, int width, const std::string& content,
                   TAlignment align = TAlignment::taLeftJustify) -> TReportObject& {
    return addTemplateText(r, band, left, top, width, 18, content, -12, align);
  };
  TReportBand& title = r.addBand(TBandKind::ReportTitle, "ReportTitle1", 84);
  text(title, 0, 0, w, "Sales Memo", centre).Font.Height = -16;
  text(title, 0, 24, w, "Invoice No.: [invoice_no]");
  text(title, 0, 44, w, "Date: [date]");
  text(title, 0, 64, w, "Sales: [employee]");
  TReportBand& line = r.addBand(TBandKind::MasterData, "MasterData1", 20);
  // ArrayDSGetValue looks this band up by the name Child1 and hides it for a line without a
  // remark, so the name must stay the same in both places.
  line.Child = "Child1";
  // The four columns fill the width exactly: 120 + 30 + 54 + 60 = 264.
  text(line, 0, 0, 120, "[product_name]");
  text(line, 120, 0, 30, "[quantity]", right);
  text(line, 150, 0, 54, "[price]", right);
  text(line, 204, 0, 60, "[amount]", right);
  TReportBand& child = r.addBand(TBandKind::Child, "Child1", 20);
  text(child, 12, 0, w - 12, "[sale_remark]");
  TReportBand& summary = r.addBand(TBandKind::Summary, "ReportSummary1", 84);
  text(summary, 0, 4, w, "Total Qty: [totalQuantity]");
  text(summary, 0, 24, w, "Total: [totalAmount]");
  text(summary, 0, 44, w, "[payment1] [payment1_amount]");
  TReportObject& octopus = text(summary, 0, 64, w, "[octopus]");
  octopus.Font.Name = "Courier New";
  octopus.GrowToText = true;
  TReportBand& footer = r.addBand(TBandKind::PageFooter, "PageFooter1", 60);
  text(footer, 0, 0, w, "Thank you & Have a Nice Day!", centre);
  text(footer, 0, 20, w, "[Page#] / [TotalPages#]", centre);
  text(footer, 0, 40, w, "[Date] [Time]", centre);
}

TReceiptFRForm::TReceiptFRForm(TComponent* owner) : TTemplatePrintForm(owner, kColumns, kLabels) {
  Name = "ReceiptFRForm";
  Caption = "ReceiptFRForm";
  setDemoGrid();
  printButton.OnClick = std::bind_front(&TReceiptFRForm::printButtonClick, this);
  OnClose = std::bind_front(&TReceiptFRForm::FormClose, this);

  // The display's parts: the slides on the left, the two previews beside.
  Color = clBlack;
  kit::dock(photoPanel, TAlign::alLeft, 0).Visible = false;
  photoPanel.Color = clBlack;
  photoPanel.BevelOuter = TBevelCut::bvNone;
  kit::place(TransitionEffect1, photoPanel, 0, 0, 0, 0);
  TransitionEffect1.Steps = 10;
  TransitionEffect1.StepMs = 100;
  TransitionEffect1.BackColor = clBlack;
  TransitionEffect1.FitToHeight = true;
  MediaPlayer1.Display = &photoPanel;
  kit::dock(frxPreview1, TAlign::alClient);
  kit::dock(frxPreview2, TAlign::alClient).Visible = false;
  frxPreview1.Color = clBlack;
  frxPreview2.Color = clBlack;
  Timer1.setEnabled(false);
  Timer1.OnTimer = std::bind_front(&TReceiptFRForm::Timer1Timer, this);
  frxReport2.DataSet = &ArrayDS;
  frxReport1.OnEndDoc = std::bind_front(&TReceiptFRForm::frxReport1EndDoc, this);
  frxReport2.OnEndDoc = std::bind_front(&TReceiptFRForm::frxReport2EndDoc, this);
  // The print form's own controls stay out of the display's way.
  for (TControl* c : {static_cast<TControl*>(&grid), static_cast<TControl*>(&printer),
                      static_cast<TControl*>(&designButton), static_cast<TControl*>(&printButton),
                      static_cast<TControl*>(&saveButton)})
    c->Visible = false;

  buildReceiptTemplate(frxReport1);
  buildReceiptTemplate(frxReport2);
  loadFixedTemplate("invoice.fr3");
  // Copied last, so that both sides of the display start from the same template.
  frxReport2.loadFromString(frxReport1.saveToString());
}

// A tick must not reach the reports and previews while they are being destroyed.
TReceiptFRForm::~TReceiptFRForm() { Timer1.setEnabled(false); }

std::string TReceiptFRForm::picturePath(int n) { return clientStartDirectory + "/monitor" + std::to_string(n) + ".jpg"; }
std::string TReceiptFRForm::videoPath(int n) { return clientStartDirectory + "/video" + std::to_string(n) + ".wmv"; }

// Switches to the named template. A file that is missing or will not load is written from the kept
// definition and then loaded, and on both paths keepDefinition runs after the load, so the next
// new template starts from this one.
void TReceiptFRForm::setTemplate(const std::string& name) {
  templateFile = name;
  const std::string path = templatePath(name);
  if (fileExists(path) && frxReport1.load(path)) {
    frxReport2.load(path);
    keepDefinition();
    return;
  }
  // Not there yet: it starts as the template loaded now (as loaded, not as
  // the last print left it).
  writeKeptTo(path);
  frxReport1.load(path);
  keepDefinition();
}

void TReceiptFRForm::printButtonClick(TObject*) {
  // The value lookups during the print must change the objects of this report, not those of the
  // display's second one.
  building_ = &frxReport1;
  runPrint({.waitBefore = 10, .skipBelowOneCopy = true, .waitAfter = 10});
}

// The const_cast is there to index Cells from a const method; the cell is only read.
std::string TReceiptFRForm::cell(int col) const {
  return const_cast<TAdvStringGrid&>(grid).Cells[col][currentRow()];
}

// Answers one template name for the current grid row, or from the labels. Some names also have
// side effects on the report being built: the product name sets the visibility of the remark band,
// and the invoice numbers feed the barcode and the QR picture. A template without those names does
// not get these effects. An unknown name leaves value untouched.
void TReceiptFRForm::ArrayDSGetValue(const std::string& name, std::string& value) {
  auto showChild = [this] {
    if (TReportComponent* child = building_->findObject("Child1")) child->Visible = !cell(colRemark).empty();
  };
  auto payment = [&](const char* amountLabel) {
    // An amount of exactly "0" blanks the payment's name as well as its amount, so an unused
    // method leaves no text. The comparison is on text, so "0.0" would still print.
    value = labelText(amountLabel) == "0" ? std::string() : labelText(name);
  };
  if (name == "product_barcode") value = cell(colBarcode);
  else if (name == "product_id") value = cell(colLine);
  else if (name == "product_name") {
    value = cell(colName);
    // Runs here because the name belongs to the line's own band, which comes before its child
    // band.
    showChild();
  } else if (name == "productUniName") {
    std::u16string wide = grid.WideCell(colWideName, currentRow());
    // The wide text is preferred and converted to Big5; an empty one falls back to the plain text
    // of the same column.
    value = wide.empty() ? cell(colWideName) : platform::utf16ToBig5(wide);
    showChild();
  } else if (name == "quantity") value = cell(colQuantity);
  else if (name == "price") value = cell(colPrice);
  else if (name == "amount") value = cell(colAmount);
  else if (name == "orginal_price") value = cell(colOriginalPrice);
  else if (name == "orginal_total")
    value = formatAmount(number(cell(colOriginalPrice)) * std::trunc(number(cell(colQuantity))));
  else if (name == "discount") value = cell(colDiscountRate);
  else if (name == "sale_remark") value = cell(colRemark);
  else if (name == "soCategory") value = labelText("soCategory");
  else if (name == "discountOff") {
    // The rate is the percentage still paid, so the text shows the rest, rounded half up: 90 gives
    // "Discount 10% off", 87.5 gives 12.5 and prints 13. A rate of "100" or "NA" prints nothing.
    const std::string rate = cell(colDiscountRate);
    if (rate == "100" || rate == "NA") value.clear();
    else value = "Discount " + std::to_string(static_cast<long long>(std::floor(100 - number(rate) + 0.5))) + "% off";
  } else if (name == "discountAmount") {
    // The difference is signed: a price of 45 against an original 50, quantity 2, gives -10.
    if (cell(colDiscountRate) == "100") value.clear();
    else
      value = formatAmount((number(cell(colPrice)) - number(cell(colOriginalPrice))) * number(cell(colQuantity)));
  } else if (name == "invoice_no") {
    value = labelText("invoice_no");
    TReportObject* code = building_->findView("barcode");
    // A view called "barcode" may be an ordinary text, so its kind is checked before BarCode1 is
    // tried, and checked again before the number is put in.
    if (!code || code->Kind != TReportObjectKind::Barcode) code = building_->findView("BarCode1");
    if (code && code->Kind == TReportObjectKind::Barcode) code->Text = value;
  } else if (name == "invoice_no3") {
    value = labelText("invoice_no3");
    putQRCode(*building_, "Picture1", value);
  } else if (name == "couponOld") value = couponOld;
  else if (name == "couponUse") value = couponUse;
  else if (name == "couponLeft") value = couponLeft;
  else if (name == "payment1" || name == "payment1_amount") payment("payment1_amount");
  else if (name == "payment2" || name == "payment2_amount") payment("payment2_amount");
  else if (name == "payment3" || name == "payment3_amount") payment("payment3_amount");
  else if (name == "completeOrder") value = completeOrder;
  else if (name == "discountValue") value = labelText("discountAmount");
  else {
    for (const char* plain : kPlainLabels)
      if (name == plain) {
        value = labelText(name);
        return;
      }
  }
}

// ---- the customer display ------------------------------------------------------------------

void TReceiptFRForm::startDisplayTimer(int seconds) {
  // Zero seconds runs the tick at once, inside this call, and that tick decides whether the timer
  // goes on.
  if (seconds == 0) {
    Timer1Timer(nullptr);
    return;
  }
  Timer1.setInterval(static_cast<unsigned>(seconds) * 1000u);
  Timer1.setEnabled(true);
}

void TReceiptFRForm::Timer1Timer(TObject*) {
  // Stopped for the length of the tick, so that a slow exchange or build is not overtaken by the
  // next one.
  Timer1.setEnabled(false);
  if (connection) {
    // After a failed exchange the list shown stays the last one received.
    putString(*connection, "CompleteOrder");
    if (sendCommand(*connection, LISTRECORD) && receiveMessage(*connection)) {
      try {
        completeOrder = getString(*connection);
      } catch (const LinkError&) {
      }
    }
  }
  // The heading row is not a record: a grid of 5 rows gives 4.
  ArrayDS.RecordCount = grid.RowCount() - 1;
  ++tickCount;
  // Tick 1 prepares frxReport2, whose preview starts hidden, tick 2 frxReport1, and so on. The
  // list on show therefore stays in place while the next is built behind it.
  building_ = tickCount % 2 ? &frxReport2 : &frxReport1;
  building_->prepare();
  building_ = &frxReport1;
  showSlides();
  // Comes after showSlides, which sets the flags this call tests.
  restartIfNeeded();
}

void TReceiptFRForm::frxReport1EndDoc(TObject*) { endDoc(frxReport1, frxPreview1, frxPreview2); }
void TReceiptFRForm::frxReport2EndDoc(TObject*) { endDoc(frxReport2, frxPreview2, frxPreview1); }

// Puts the finished report into its own preview before the other is hidden. On a form that is not
// visible the previews are left alone, but the printing flag is still cleared.
void TReceiptFRForm::endDoc(TReport& report, TPrintPreview& shown, TPrintPreview& hidden) {
  printing = false;
  if (Visible) {
    report.showPrepared(shown);
    shown.Visible = true;
    hidden.Visible = false;
    shown.Invalidate();
  }
  restartIfNeeded();
}

void TReceiptFRForm::restartIfNeeded() {
  // Without a connection, picture or video there is nothing to refresh, and the timer stays off
  // until startDisplayTimer is called again.
  if (!connection && !photoShown && !videoPlaying) return;
  Timer1.setInterval(3000);
  Timer1.setEnabled(true);
}

// Slides are numbered from 0 without gaps, each number a picture or a video. With monitor0, video1
// and monitor2 present, number 3 has no file and the show returns to 0; files after a gap are not
// reached.
void TReceiptFRForm::wrapMediaNumber() {
  if (!fileExists(picturePath(mediaNumber)) && !fileExists(videoPath(mediaNumber))) mediaNumber = 0;
}

bool TReceiptFRForm::showPicture(int n) {
  TPicture picture;
  // Loaded before the player is closed, so a picture that cannot be read leaves the screen as it
  // is.
  if (!picture.LoadFromFile(picturePath(n))) return false;
  MediaPlayer1.Close();
  TransitionEffect1.Bitmap = picture.Bitmap;
  // A new draw for every slide, seeded from the clock.
  std::minstd_rand pick(static_cast<unsigned>(platform::clock::nowMillis()));
  TransitionEffect1.Kind = static_cast<TTransitionKind>(pick() % 17);
  photoPanel.Width = picture.Bitmap.Width();
  TransitionEffect1.setBounds(0, 0, picture.Bitmap.Width(), picture.Bitmap.Height());
  TransitionEffect1.Execute();
  TransitionEffect1.Visible = true;
  photoPanel.Visible = true;
  photoShown = true;
  videoPlaying = false;
  return true;
}

// The player is closed before the new file is opened, so a failed open leaves no video running.
// The caller sets the flags and the visibility of the panel.
bool TReceiptFRForm::playVideo(int n) {
  MediaPlayer1.Close();
  MediaPlayer1.FileName = videoPath(n);
  if (!MediaPlayer1.Open()) return false;
  photoPanel.Width = MediaPlayer1.DisplayWidth();
  MediaPlayer1.Play();
  return true;
}

// Called on each tick and returns at once while the current slide still has time. mediaNumber is
// the slide to try next, not the one on show.
void TReceiptFRForm::showSlides() {
  const std::int64_t now = platform::clock::now();
  // Only pictures wait for the clock to move on by 8; a video is measured by its own length below.
  if (!videoPlaying && now - lastSlideTime < 8) return;
  if (videoPlaying) {
    if (MediaPlayer1.Position() < MediaPlayer1.Length()) return;
    // When another video follows, it starts at once and videoPlaying stays set. Anything else
    // falls through to the common search, without the wait for pictures.
    if (fileExists(videoPath(mediaNumber)) && playVideo(mediaNumber)) {
      ++mediaNumber;
      wrapMediaNumber();
      return;
    }
    videoPlaying = false;
    MediaPlayer1.Close();
  }
  lastSlideTime = now;
  // A picture or video that cannot be shown is passed over (N moves on),
  // so one damaged file does not stop the show; at most one round.
  for (int tries = 0; tries < 1000; ++tries) {
    // The number is kept because mediaNumber moves on before the file is tried; a broken file is
    // then already behind. Where a number has both kinds of file, the picture is used.
    const int n = mediaNumber;
    if (fileExists(picturePath(n))) {
      ++mediaNumber;
      wrapMediaNumber();
      if (showPicture(n)) return;
    } else if (fileExists(videoPath(n))) {
      ++mediaNumber;
      wrapMediaNumber();
      if (playVideo(n)) {
        videoPlaying = true;
        photoShown = false;
        TransitionEffect1.Visible = false;
        photoPanel.Visible = true;
        return;
      }
    } else {
      return;  // nothing for this N: the left part stays as it is
    }
    // A search that starts at 1 with slides 0 to 2 tries 1 and 2 and ends here when the number
    // wraps to 0. The next line covers slide 0 standing alone, where the wrap gives the same
    // number again.
    if (mediaNumber == 0 && n != 0) return;  // came round: every file was broken
    if (mediaNumber == n) return;
  }
}

void TReceiptFRForm::FormClose(TObject*, TCloseAction&) {
  // The ticks restart themselves, so without this they would go on behind the closed form.
  Timer1.setEnabled(false);
  writeBack();
}
