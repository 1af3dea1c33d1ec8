#include "client/setup/receipt2_form.h"

#include <algorithm>

#include "client/setup/layout_drawing.h"
#include "client/shell/session.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"

using namespace ui;

namespace {

constexpr int rightAligned = 1;        // Tag of a value field printed right-aligned
constexpr TColor greyCaption = 8421504;  // a grey label is the designer's note: never printed
constexpr int pageEndReserve = 80;

void place(TControl& c, TWinControl& parent, int left, int top, int width, int height) {
  c.setParent(&parent);
  c.Left = left;
  c.Top = top;
  c.Width = width;
  c.Height = height;
}

void caption(TLabel& l, TWinControl& parent, int left, int top, const char* text, int width = 80) {
  place(l, parent, left, top, width, 18);
  l.Caption = text;
}

void value(TEdit& e, TWinControl& parent, int left, int top, int width, bool right) {
  place(e, parent, left, top, width, 20);
  if (right) e.Tag = rightAligned;
}

}  // namespace

TReceipt2Form::TReceipt2Form(TComponent* owner) : TLForm(owner) {
  Name = "Receipt2Form";
  Caption = "Design Form";
  setClientSize(800, designedHeight);
  Color = clWhite;
  Font = layout_drawing::makeFont("Times New Roman", 16, false);

  place(head, *this, 0, 0, 800, 177);
  place(headerImage, head, 8, 8, 100, 60);
  place(company, head, 120, 8, 400, 24);
  company.Caption = "示範有限公司";
  company.Font.Style = fsBold;
  place(title, head, 560, 8, 200, 24);
  title.Caption = "銷售發票";
  title.Font = layout_drawing::makeFont("Times New Roman", 21, true);
  place(address, head, 120, 36, 400, 40);
  address.setText("地址:\r\n電話:");
  caption(Label12, head, 8, 84, "客戶編號:");
  value(customerId, head, 92, 82, 160, false);
  caption(Label1, head, 8, 108, "客戶:");
  value(customer, head, 92, 106, 260, false);
  caption(Label2, head, 8, 132, "員工:");
  value(employee, head, 92, 130, 160, false);
  caption(Label3, head, 480, 84, "發票編號:");
  value(invoiceNo, head, 570, 82, 200, false);
  caption(Label5, head, 480, 108, "日期時間:");
  value(date, head, 570, 106, 200, false);
  place(Shape1, head, 0, 154, 800, 1);
  place(headerPanel, head, 0, 157, 800, 20);
  for (auto [l, x, text] : {std::tuple{&Label8, 8, "編號"}, {&Label9, 100, "名稱"}, {&Label10, 460, "數量"},
                            {&Label11, 560, "單價"}, {&Label6, 680, "金額"}}) {
    caption(*l, headerPanel, x, 1, text);
    l->Font.Style = fsBold;
  }

  place(body, *this, 0, 177, 800, 24);
  value(id, body, 8, 2, 90, false);
  place(name, body, 100, 2, 350, 20);
  value(quantity, body, 440, 2, 60, true);
  value(price, body, 520, 2, 100, true);
  value(amount, body, 640, 2, 120, true);

  place(dPanel, *this, 0, 201, 800, 32);
  caption(Label7, dPanel, 100, 2, "商品說明:");
  place(description, dPanel, 190, 2, 560, 28);
  description.Font = layout_drawing::makeFont("Times New Roman", 11, false);
  description.WordWrap = false;

  place(tail, *this, 0, designedHeight - 182, 800, 182);
  place(Shape11, tail, 0, 2, 800, 1);
  const std::tuple<TLabel*, TEdit*, int, int, const char*> tailFields[] = {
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
  caption(remark, tail, 8, 124, "備註: ", 780);
  loadLanguageFile();
  applyFieldRecords();
}

void TReceipt2Form::applyFieldRecords() {
  if (!localDatabase().isOpen()) return;
  dbCursor<FieldRecord> rows;
  dbQuery mine;
  mine = "formName='Receipt2Form'";
  if (rows.select(mine) == 0) return;
  do {
    const FieldRecord& r = *rows.current();
    const std::string field = r.fieldName;
    if (field == Name) {
      designedHeight = r.Height;
      tail.Top = tailTop();
      continue;
    }
    TComponent* found = FindComponent(field);
    auto* c = dynamic_cast<TControl*>(found);
    if (c == nullptr) continue;
    c->Top = r.Top;
    c->Left = r.Left;
    c->Width = r.Width;
    c->Height = r.Height;
    if (dynamic_cast<TLabel*>(c) || dynamic_cast<TCustomEdit*>(c)) {
      c->Font = layout_drawing::storedFont(r.Font, r.FontColor, c->Font);
      c->Color = r.Color;
      if (auto* l = dynamic_cast<TLabel*>(c)) l->Caption = r.value;
      if (auto* e = dynamic_cast<TCustomEdit*>(c)) e->setText(r.value);
      if (dynamic_cast<TLabel*>(c) || dynamic_cast<TMemo*>(c)) c->Visible = r.Visible;
    } else if (auto* picture = dynamic_cast<TImage*>(c)) {
      picture->Visible = r.Visible;
      if (r.Font.length() > 0)
        picture->Picture.loadFromBytes({reinterpret_cast<const char*>(r.Font.base()), r.Font.length()});
    } else {
      c->Visible = r.Visible;
    }
  } while (rows.next());
}

void TReceipt2Form::drawControls(TCanvas& canvas, const TWinControl& parent, int x, int y) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    TControl* c = parent.Controls(i);
    if (!c->Visible) continue;
    const int left = x + c->Left, top = y + c->Top;
    if (auto* panel = dynamic_cast<TPanel*>(c)) {
      drawControls(canvas, *panel, left, top);
    } else if (auto* l = dynamic_cast<TLabel*>(c)) {
      if (l->Caption.empty() || l->Font.Color == greyCaption) continue;
      canvas.Font = l->Font;
      canvas.TextOut(left, top, l->Caption);
    } else if (auto* memo = dynamic_cast<TMemo*>(c)) {
      canvas.Font = memo->Font;
      int lineTop = top;
      for (const std::string& line : layout_drawing::blockLines(memo->Text())) {
        canvas.TextOut(left, lineTop, line);
        lineTop += memo->Font.pixelHeight();
      }
    } else if (auto* e = dynamic_cast<TEdit*>(c)) {
      canvas.Font = e->Font;
      const int textLeft = e->Tag == rightAligned ? left + e->Width - canvas.TextWidth(e->Text()) : left;
      canvas.TextOut(textLeft, top, e->Text());
    } else if (auto* s = dynamic_cast<TShape*>(c)) {
      canvas.Pen = s->Pen;
      if (s->Height <= 1) {
        canvas.MoveTo(left, top);
        canvas.LineTo(left + s->Width, top);
      } else {
        canvas.Rectangle({left, top, left + s->Width, top + s->Height});
      }
    } else if (auto* picture = dynamic_cast<TImage*>(c)) {
      if (!picture->Picture.Empty())
        canvas.StretchDraw({left, top, left + c->Width, top + c->Height}, picture->Picture.Bitmap);
    }
  }
}

void TReceipt2Form::newPage(TPrintPreviewForm& preview, int& height) {
  TPrintDocument& doc = preview.Preview1.Document;
  doc.NewPage();
  preview.toPage.setText(std::to_string(doc.PageCount()));
  height = 0;
  // The head never breaks a page of its own (a head taller than the page
  // would start pages without end).
  printPanel(preview, head, height, false);
}

void TReceipt2Form::printPanel(TPrintPreviewForm& preview, TPanel& panel, int& height, bool pageCheck) {
  TPrintDocument& doc = preview.Preview1.Document;
  if (pageCheck && height + panel.Height > doc.PageHeight() - pageEndReserve) {
    newPage(preview, height);
    doc.Canvas().Font = panel.Font;
  }
  drawControls(doc.Canvas(), panel, 0, height);
  height += panel.Height;
}

void TReceipt2Form::printMemoLines(TPrintPreviewForm& preview, TPanel* panel, TMemo& memo, int& height,
                                   bool pageCheck) {
  if (!memo.Visible) return;
  TPrintDocument& doc = preview.Preview1.Document;
  if (panel != nullptr) {
    memo.Visible = false;
    printPanel(preview, *panel, height, true);
    height -= panel->Height;
    memo.Visible = true;
  }
  TCanvas& canvas = doc.Canvas();
  canvas.Font = memo.Font;
  const int step = std::max(1, memo.Font.pixelHeight());
  const int limit = doc.PageHeight() - pageEndReserve;
  const int tailStep = panel != nullptr ? panel->Height - step : 0;
  const int left = memo.Left;
  for (const std::string& line : layout_drawing::blockLines(memo.Text())) {
    doc.Canvas().TextOut(left, height, line);
    height += step;
    if (pageCheck && height > limit) {
      newPage(preview, height);
      doc.Canvas().Font = memo.Font;
    }
  }
  height += tailStep;
}
