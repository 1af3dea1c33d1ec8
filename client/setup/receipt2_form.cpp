/*
 * Shows an invoice design window whose own controls are the layout, keeps that layout as rows in
 * the terminal's local database, and prints it through a preview. The constructor builds a default
 * design, then lays the stored rows over it control by control. The menu commands change the live
 * controls through one shared selection, and saving replaces the form's rows with the controls'
 * present state. Printing copies the panels from top to bottom, passing one running height from
 * step to step; when a panel or memo line reaches the page's limit, a new page begins with the
 * head again.
 */
#include "client/setup/receipt2_form.h"

#include <algorithm>
#include <memory>

#include "client/layouts/layout_editing.h"
#include "client/setup/layout_drawing.h"
#include "client/session/session.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// Kept free at the foot of a page, in the units of PageHeight. Panels and memo lines must both use
// it, or they would break pages at different heights.
constexpr int pageEndReserve = 80;
// Serves twice: as formName on the rows of this window, and as fieldName on the one row that holds
// the window's size.
constexpr const char* formKey = "Receipt2Form";
// The classes whose controls are kept as rows (compared by class name).
constexpr const char* keptClasses[] = {"TLabel", "TALEdit", "TMemo", "TShape", "TPanel", "TImage"};

bool kept(const TComponent& c) {
  const std::string_view cls = c.ClassName();
  return std::any_of(std::begin(keptClasses), std::end(keptClasses), [&](const char* k) { return cls == k; });
}
// A class added here must derive from TLabel or TCustomEdit: loading and saving cast whatever is
// not a label to TCustomEdit without a check.
bool hasText(const TControl& c) {
  const std::string_view cls = c.ClassName();
  return cls == "TLabel" || cls == "TALEdit" || cls == "TMemo";
}

void place(TControl& c, TWinControl& parent, int left, int top, int width, int height) {
  kit::place(c, parent, left, top, width, height);
}

void caption(TLabel& l, TWinControl& parent, int left, int top, const char* text, int width = 80) {
  place(l, parent, left, top, width, 18);
  // Turned off before the text goes in, so the label keeps the width it was given instead of
  // shrinking to its caption.
  l.AutoSize = false;
  l.Caption = text;
}

void value(TALEdit& e, TWinControl& parent, int left, int top, int width, bool right) {
  place(e, parent, left, top, width, 20);
  if (right) e.Alignment = TAlignment::taRightJustify;
}

void flatPanel(TPanel& p) {
  p.BevelOuter = TBevelCut::bvNone;
  p.BevelInner = TBevelCut::bvNone;
  p.Caption = "";
  // Follows the window's colour until a stored row gives the panel its own.
  p.ParentColor = true;
}

// The rows of the window's form name (a read cursor or an update cursor).
std::size_t selectRows(dbCursor<FieldRecord>& rows, const char* field) {
  // A null field selects the rows of the whole form, which saving and resetting use to delete
  // them; otherwise the row of one control is selected. The assignment binds tighter than the
  // commas, so it starts the query and the pieces after it are added.
  const char* form = formKey;
  dbQuery q;
  if (field == nullptr) q = "formName=", form;
  else q = "formName=", form, "and fieldName=", field;
  return rows.select(q);
}

}  // namespace

TReceipt2Form::TReceipt2Form(TComponent* owner) : TLForm(owner) {
  Name = formKey;
  Caption = "Design Form";
  setClientSize(800, designedHeight);
  Color = clWhite;
  Font = layout_drawing::makeFont("Times New Roman", 16, false);
  for (TPanel* p : {&head, &headerPanel, &body, &dPanel, &tail}) flatPanel(*p);

  // The bands stack without gaps: the head takes 0 to 177, the body 177 to 201 and the description
  // panel 201 to 233. The tail is placed from the bottom, 182 above designedHeight.
  place(head, *this, 0, 0, 800, 177);
  head.Align = TAlign::alTop;
  place(headerImage, head, 8, 8, 100, 60);
  place(company, head, 120, 8, 400, 24);
  company.Caption = "示範有限公司";
  company.Font = layout_drawing::makeFont("Times New Roman", 16, true);
  place(title, head, 560, 8, 200, 28);
  title.Caption = "銷售發票";
  title.Font = layout_drawing::makeFont("Times New Roman", 21, true);
  place(address, head, 120, 36, 400, 46);
  address.setText("地址:\r\n電話:");
  caption(Label12, head, 8, 84, "客戶編號:");
  value(customerId, head, 92, 82, 160, false);
  caption(Label1, head, 8, 108, "客戶:");
  value(customer, head, 92, 106, 260, false);
  caption(Label3, head, 480, 84, "發票編號:");
  value(invoiceNo, head, 570, 82, 200, false);
  caption(Label5, head, 480, 108, "日期時間:");
  value(date, head, 570, 106, 200, false);
  place(Shape1, head, 0, 154, 800, 1);
  place(headerPanel, head, 0, 157, 800, 20);
  headerPanel.Align = TAlign::alBottom;
  for (auto [l, x, text] : {std::tuple{&Label8, 8, "編號"}, {&Label9, 100, "名稱"}, {&Label10, 460, "數量"},
                            {&Label11, 560, "單價"}, {&Label6, 680, "合計"}}) {
    caption(*l, headerPanel, x, 1, text);
    l->Font = layout_drawing::makeFont("Times New Roman", 16, true);
  }
  place(Shape2, headerPanel, 0, 19, 800, 1);

  place(body, *this, 0, 177, 800, 24);
  body.Align = TAlign::alTop;
  value(id, body, 8, 2, 90, false);
  place(name, body, 100, 2, 340, 20);
  // The three number boxes end at 500, 620 and 760 and are right-justified, so digits line up at
  // those edges.
  value(quantity, body, 440, 2, 60, true);
  value(price, body, 520, 2, 100, true);
  value(amount, body, 640, 2, 120, true);

  place(dPanel, *this, 0, 201, 800, 32);
  dPanel.Align = TAlign::alTop;
  caption(Label7, dPanel, 100, 2, "商品說明:");
  place(description, dPanel, 190, 2, 560, 28);
  description.Font = layout_drawing::makeFont("Times New Roman", 11, false);
  description.WordWrap = false;

  place(tail, *this, 0, designedHeight - 182, 800, 182);
  tail.Align = TAlign::alBottom;
  place(Shape11, tail, 0, 2, 800, 1);
  // Three columns start at 8, 270 and 530. A box begins 92 right of its caption and is 140 wide,
  // so the first column ends at 240 and the second at 502, each short of the next.
  const std::tuple<TLabel*, TALEdit*, int, int, const char*> tailFields[] = {
      {&Label13, &saleAmount, 8, 8, "總貨額:"},      {&Label16, &totalFee, 8, 30, "手續費:"},
      {&Label15, &total, 8, 52, "總金額:"},          {&otherLabel, &other, 8, 74, "其他付款:"},
      {&Label4, &totalQuantity, 8, 96, "總數量:"},    {&payment1, &receive, 270, 8, "付款一:"},
      {&payment2, &receive2, 270, 30, "付款二:"},     {&payment3, &receive3, 270, 52, "付款三:"},
      {&changeLabel, &change, 270, 74, "找贖:"},      {&payLabel, &pay, 270, 96, "支付金額:"},
      {&couponBuyLabel, &couponBuy, 530, 8, "購買儲值:"}, {&arLabel, &ar, 530, 30, "賒帳:"},
      {&couponUseLabel, &couponUse, 530, 52, "使用儲值:"},
      {&couponDiscountLabel, &couponDiscount, 530, 74, "代用券:"},
      {&markDiscountLabel, &markDiscount, 530, 96, "積分折扣:"}};
  for (const auto& [l, e, x, y, text] : tailFields) {
    caption(*l, tail, x, y, text, 90);
    value(*e, tail, x + 92, y - 2, 140, true);
  }
  caption(Label2, tail, 8, 118, "營業員:", 90);
  value(employee, tail, 100, 116, 160, false);
  place(remark, tail, 270, 114, 520, 26);
  remark.setText("備註:");
  place(footer, tail, 8, 140, 780, 42);
  footer.Font = layout_drawing::makeFont("Times New Roman", 11, false);
  footer.setText(
      "顧客注意事項:\r\n(1) 所有退還之貨品, 請於七天內, 帶同發票到任何分店辦理\r\n(2) 所有貨品概不退回現金, "
      "只能換同等價值貨品");

  // The menus and the designer (off until "Position and Font Setting").
  const std::tuple<TMenuItem*, const char*, const char*, void (TReceipt2Form::*)(TObject*)> items[] = {
      {&SetValue1, "Value Setting", nullptr, &TReceipt2Form::SetValue1Click},
      {&SetPosition1, "Position and Font Setting", nullptr, &TReceipt2Form::SetPosition1Click},
      {&Save1, "&Save", "F4", &TReceipt2Form::Save1Click},
      {&Print1, "&Print", "F5", &TReceipt2Form::Print1Click},
      {&Reset1, "Reset", nullptr, &TReceipt2Form::Reset1Click},
      {&Close1, "&Close", "Esc", &TReceipt2Form::Close1Click},
      {&Font1, "Font", "Ctrl+F", &TReceipt2Form::Font1Click},
      {&Color1, "Color", nullptr, &TReceipt2Form::Color1Click},
      {&Visible1, "Visible", "Ins", &TReceipt2Form::Visible1Click},
      {&Delete1, "Invisible", "Del", &TReceipt2Form::Delete1Click},
      {&text1, "Text", "Ctrl+T", &TReceipt2Form::textClick}};
  for (const auto& [item, text, key, handler] : items) {
    item->Caption = text;
    if (key != nullptr) item->ShortCut = TextToShortCut(key);
    // The method pointer is copied into the closure because the items table is gone once the
    // constructor returns, long before a menu is clicked.
    item->OnClick = [this, h = handler](TObject* s) { (this->*h)(s); };
  }
  Form1.Caption = "&Form";
  Edit1.Caption = "Edit";
  FormDesigner1.Form = this;
  FormDesigner1.GridStep = 10;
  FormDesigner1.SnapToGrid = true;
  FormDesigner1.ShowGrid = true;
  FormDesigner1.Color = clWhite;
  FormDesigner1.OnSelectControl = [this](TObject* s, TControl* c) { FormDesigner1SelectControl(s, c); };
  headerImage.OnDblClick = [this](TObject* s) { headerImageDblClick(s); };
  KeyPreview = true;
  // The stored rows must come last: a saved caption then wins over both the built-in text and
  // anything the language file has set.
  loadLanguageFile();
  applyFieldRecords();
}

// ---- the terminal's rows ------------------------------------------------------------------

void TReceipt2Form::applyFieldRecords() {
  // Without an open local database the built-in design simply stays.
  if (!localDatabase().isOpen()) return;
  dbCursor<FieldRecord> rows;
  if (selectRows(rows, formKey) > 0) {
    designedHeight = rows.current()->Height;
    setClientSize(rows.current()->Width, designedHeight);
    // If the tail has a row of its own, the loop below sets its bounds again.
    tail.Top = tailTop();
  }
  // Each kept control takes its own row; one without a row keeps its
  // built-in design.
  for (TComponent* component : components()) {
    // Menu items and other components that are not controls drop out here.
    auto* c = dynamic_cast<TControl*>(component);
    if (c == nullptr || !kept(*c)) continue;
    if (selectRows(rows, c->Name.c_str()) == 0) continue;
    const FieldRecord& r = *rows.current();
    c->setBounds(r.Left, r.Top, r.Width, r.Height);
    const std::string_view cls = c->ClassName();
    if (hasText(*c)) {
      c->Font = layout_drawing::storedFont(r.Font, r.FontColor, c->Font);
      c->Color = r.Color;
      if (auto* l = dynamic_cast<TLabel*>(c)) l->Caption = r.value;
      else static_cast<TCustomEdit*>(c)->setText(r.value);
      // An edit hidden in the designer stays hidden, as labels and memos do.
      c->Visible = r.Visible;
    } else if (cls == "TImage") {
      c->Visible = r.Visible;
      auto& picture = static_cast<TImage&>(*c);
      // For a picture the Font field carries the image data, not a font. When it is empty, the
      // picture already in the control stays.
      if (r.Font.length() > 0) picture.Picture.Bitmap = layout_editing::storedPicture(r.Font);
    } else {
      // A shape shows its brush colour, so the stored colour goes there; a panel takes it as its
      // background. Saving makes the same distinction.
      if (auto* s = dynamic_cast<TShape*>(c)) s->Brush.Color = r.Color;
      else c->Color = r.Color;
      c->Visible = r.Visible;
    }
  }
}

// Only inserts, so the caller must have removed the form's old rows first; Save1Click does. The
// choice of fields per class has to match applyFieldRecords, which reads them back.
void TReceipt2Form::saveFieldRecords() {
  auto store = [](FieldRecord& r) { insert(r); };
  for (TComponent* component : components()) {
    auto* c = dynamic_cast<TControl*>(component);
    if (c == nullptr || !kept(*c)) continue;
    FieldRecord r;
    r.formName = formKey;
    r.fieldName = c->Name.c_str();
    r.Top = c->Top;
    r.Left = c->Left;
    r.Width = c->Width;
    r.Height = c->Height;
    r.Visible = c->Visible;
    // Declared outside the branches so that its characters are still there when the record is
    // stored. It stays empty for pictures, shapes and panels.
    std::string text;
    if (hasText(*c)) {
      layout_editing::storeFont(c->Font, r.Font, r.FontColor);
      r.Color = static_cast<std::int32_t>(c->Color);
      if (auto* l = dynamic_cast<TLabel*>(c)) text = l->Caption;
      else text = static_cast<TCustomEdit*>(c)->Text();
    } else if (std::string_view(c->ClassName()) == "TImage") {
      layout_editing::storeJpeg(static_cast<TImage&>(*c).Picture.Bitmap, r.Font);
    } else if (auto* s = dynamic_cast<TShape*>(c)) {
      r.Color = static_cast<std::int32_t>(s->Brush.Color);
    } else {
      r.Color = static_cast<std::int32_t>(c->Color);
    }
    r.value = text.c_str();
    store(r);
  }
  // The window's own row, found again by its fieldName being the form key. It belongs to no
  // control, so the loop above does not write it.
  FieldRecord window;
  window.formName = formKey;
  window.fieldName = formKey;
  window.Width = Width;
  window.Height = Height;
  store(window);
}

void TReceipt2Form::Save1Click(TObject*) {
  if (localDatabase().isOpen()) {
    dbCursor<FieldRecord> rows(dbCursorForUpdate);
    // Deleting needs an update cursor, and must come before the insert: in the other order the
    // rows just written would be deleted too.
    if (selectRows(rows, nullptr) > 0) rows.removeAllSelected();
    saveFieldRecords();
  }
  ModalResult = mrOk;
  // Setting ModalResult ends a modal showing; a window shown non-modally has to be closed
  // explicitly.
  if (!Modal()) Close();
}

// Deletes the stored rows and closes, leaving the controls on screen as they are. The built-in
// design appears the next time the window is constructed, when no rows are found to lay over it.
void TReceipt2Form::Reset1Click(TObject*) {
  if (MessageDlg("這功能返回最初系統的預設, 確定嗎?", MsgType::mtConfirmation, MsgButtons::mbYesNo) != mrYes) return;
  if (localDatabase().isOpen()) {
    dbCursor<FieldRecord> rows(dbCursorForUpdate);
    if (selectRows(rows, nullptr) > 0) rows.removeAllSelected();
  }
  ModalResult = mrOk;
  if (!Modal()) Close();
}

// Leaves without touching the stored rows, so edits made since opening are dropped.
void TReceipt2Form::Close1Click(TObject*) {
  ModalResult = mrCancel;
  if (!Modal()) Close();
}

// ---- the designer's commands --------------------------------------------------------------

void TReceipt2Form::SetValue1Click(TObject*) { FormDesigner1.setActive(false); }

void TReceipt2Form::SetPosition1Click(TObject*) { FormDesigner1.setActive(true); }

// The selection the commands below work on; they test it for null before using it.
void TReceipt2Form::FormDesigner1SelectControl(TObject*, TControl* control) { selectedControl = control; }

void TReceipt2Form::Font1Click(TObject*) {
  if (selectedControl == nullptr || !hasText(*selectedControl)) return;
  // The dialog works on a copy, so cancelling leaves the control's font alone.
  TFont f = selectedControl->Font;
  if (layout_editing::chooseFont(f)) {
    // The font dialog's colour is the control's font colour as well.
    selectedControl->Font = f;
  }
}

void TReceipt2Form::Color1Click(TObject*) {
  if (selectedControl == nullptr) return;
  TColorDialog dialog(nullptr, "ColorDialog1");
  // Text controls get a new font colour and shapes a new fill. For panels and pictures no dialog
  // is shown.
  if (hasText(*selectedControl)) {
    dialog.Color = selectedControl->Font.Color;
    if (dialog.Execute()) selectedControl->Font.Color = dialog.Color;
  } else if (auto* s = dynamic_cast<TShape*>(selectedControl)) {
    dialog.Color = s->Brush.Color;
    if (dialog.Execute()) s->Brush.Color = dialog.Color;
  }
}

void TReceipt2Form::Visible1Click(TObject*) {
  // Delete1Click leaves selectedControl as it was, so a control just hidden can be brought back
  // with this command.
  if (selectedControl != nullptr) selectedControl->Visible = true;
}

// Hides the control without destroying it. Its row is still saved, with Visible false, and it
// loads hidden.
void TReceipt2Form::Delete1Click(TObject*) {
  if (selectedControl != nullptr) selectedControl->Visible = false;
}

void TReceipt2Form::textClick(TObject*) {
  if (selectedControl == nullptr) return;
  // Comes before the label test and the prompt, so the control is shown even if it is no label or
  // the input is cancelled.
  selectedControl->Visible = true;
  auto* l = dynamic_cast<TLabel*>(selectedControl);
  if (l == nullptr) return;
  std::string text = l->Caption;
  if (InputQuery(Caption, "輸入新的字串:", text)) l->Caption = text;
}

void TReceipt2Form::headerImageDblClick(TObject*) {
  layout_editing::choosePicture(this, layout_editing::jpegOrBitmapFilter, true, headerImage.Picture.Bitmap);
}

void TReceipt2Form::Print1Click(TObject*) {
  auto preview = std::make_unique<TPrintPreviewForm>(this);
  // The y position where the next piece starts. The calls below advance it, so their order is the
  // order on paper.
  int height = 0;
  printPanel(*preview, head, height, true);
  printPanel(*preview, body, height, true);
  printMemoLines(*preview, &dPanel, description, height, true);
  printPanel(*preview, tail, height, true);
  preview->ShowModal();
}

// ---- printing ---------------------------------------------------------------------------------

void TReceipt2Form::newPage(TPrintPreviewForm& preview, int& height) {
  TPrintDocument& doc = preview.Preview1.Document;
  doc.NewPage();
  preview.toPage.setText(std::to_string(doc.PageCount()));
  // Reset before the head is drawn at the top. On return it holds the head's height, 177 in the
  // built-in design, and the caller goes on from there.
  height = 0;
  // The head goes on without the page check: a head taller than the page
  // would otherwise start pages without end.
  printPanel(preview, head, height, false);
}

void TReceipt2Form::printPanel(TPrintPreviewForm& preview, TPanel& panel, int& height, bool pageCheck) {
  TPrintDocument& doc = preview.Preview1.Document;
  // A panel moves to the next page whole, never split. With a page height of 1000 the limit is
  // 920: a tail of 182 starting at 738 still fits, while one starting at 750 would end at 932, so
  // it goes below the new page's head and ends at 359.
  if (pageCheck && height + panel.Height > doc.PageHeight() - pageEndReserve) {
    newPage(preview, height);
    // The head has just been printed on the new page, so the canvas is given this panel's font
    // again.
    doc.Canvas().Font = panel.Font;
  }
  preview.addControls(&panel, 0, height, false);
  height += panel.Height;
}

void TReceipt2Form::printMemoLines(TPrintPreviewForm& preview, TPanel* panel, TMemo& memo, int& height,
                                   bool pageCheck) {
  // A hidden memo takes its panel with it: nothing is printed and the height does not move.
  if (!memo.Visible) return;
  TPrintDocument& doc = preview.Preview1.Document;
  if (panel != nullptr) {
    // Hidden while its panel is printed, so the text is left to the line loop and not drawn with
    // the other controls. It must be shown again afterwards, since this is the window's live
    // control and saving stores its Visible.
    memo.Visible = false;
    printPanel(preview, *panel, height, true);
    // Goes back to the panel's top, which may now be on a new page, so that the first line is
    // written beside the panel's captions.
    height -= panel->Height;
    memo.Visible = true;
  }
  doc.Canvas().Font = memo.Font;
  // At least 1, so the height advances with each line whatever the font reports.
  const int step = std::max(1, memo.Font.pixelHeight());
  const int limit = doc.PageHeight() - pageEndReserve;
  // Makes up the rest of the panel after the last line. With a panel of 32 at 201 and a step of
  // 15, one line gives 201 + 15 + 17 = 233, exactly the panel's bottom; a second line pushes the
  // end to 248.
  const int tailStep = panel != nullptr ? panel->Height - step : 0;
  for (const std::string& line : layout_drawing::blockLines(memo.Text())) {
    doc.Canvas().TextOut(memo.Left, height, line);
    height += step;
    // Tested after the line is drawn, so a line crossing the limit stays in the reserve and the
    // next one opens the new page. With a limit of 920 and a step of 15, a line at 910 ends at 925
    // and triggers the break.
    if (pageCheck && height > limit) {
      newPage(preview, height);
      // Printing the head on the new page may have changed the canvas font, so the memo's is set
      // again for the remaining lines.
      doc.Canvas().Font = memo.Font;
    }
  }
  height += tailStep;
}
