#pragma once
// The designed sales form: four panels of labels and value fields that the
// shop arranges per terminal (the local FieldRecord rows of "Receipt2Form"),
// printed panel by panel onto a print preview: the head, one body per
// order line with a description panel under a line whose product has one,
// and the tail. The sales screens make the form hidden for one print and
// write the order into its value fields; the receipt settings show it as
// its own designer: controls dragged and sized with the mouse, their font,
// colour, text and visibility changed from the menu, the result saved as
// the terminal's rows.
#include <string>

#include "common/lang_form.h"
#include "ui/actions.h"
#include "ui/form_designer.h"
#include "ui/stdctrls.h"

class TPrintPreviewForm;

class TReceipt2Form : public TLForm {
  UI_CLASS(TReceipt2Form, TLForm)
  // The built-in design, then the terminal's rows of the form applied.
  explicit TReceipt2Form(ui::TComponent* owner);

  // head: the shop, the customer, the number, the date, the column titles.
  ui::TPanel head{this, "head"};
  ui::TImage headerImage{this, "headerImage"};
  ui::TLabel company{this, "company"}, title{this, "title"};
  ui::TLabel Label12{this, "Label12"}, Label1{this, "Label1"}, Label3{this, "Label3"}, Label5{this, "Label5"},
      Label2{this, "Label2"};
  ui::TALEdit customerId{this, "customerId"}, customer{this, "customer"}, invoiceNo{this, "invoiceNo"},
      date{this, "date"}, employee{this, "employee"};
  ui::TMemo address{this, "address"};
  ui::TShape Shape1{this, "Shape1"};
  ui::TPanel headerPanel{this, "headerPanel"};
  ui::TLabel Label8{this, "Label8"}, Label9{this, "Label9"}, Label10{this, "Label10"}, Label11{this, "Label11"},
      Label6{this, "Label6"};
  ui::TShape Shape2{this, "Shape2"};
  // body: one order line.
  ui::TPanel body{this, "body"};
  ui::TALEdit id{this, "id"};
  ui::TMemo name{this, "name"};
  ui::TALEdit quantity{this, "quantity"}, price{this, "price"}, amount{this, "amount"};
  // dPanel: a product's description.
  ui::TPanel dPanel{this, "dPanel"};
  ui::TLabel Label7{this, "Label7"};
  ui::TMemo description{this, "description"};
  // tail: totals and payments.
  ui::TPanel tail{this, "tail"};
  ui::TShape Shape11{this, "Shape11"};
  ui::TLabel Label13{this, "Label13"}, Label16{this, "Label16"}, Label15{this, "Label15"},
      otherLabel{this, "otherLabel"}, payment1{this, "payment1"}, payment2{this, "payment2"},
      payment3{this, "payment3"}, changeLabel{this, "changeLabel"}, Label4{this, "Label4"},
      payLabel{this, "payLabel"}, couponBuyLabel{this, "couponBuyLabel"}, arLabel{this, "arLabel"},
      couponUseLabel{this, "couponUseLabel"}, couponDiscountLabel{this, "couponDiscountLabel"},
      markDiscountLabel{this, "markDiscountLabel"};
  ui::TALEdit saleAmount{this, "saleAmount"}, totalFee{this, "totalFee"}, total{this, "total"}, other{this, "other"},
      receive{this, "receive"}, receive2{this, "receive2"}, receive3{this, "receive3"}, change{this, "change"},
      totalQuantity{this, "totalQuantity"}, pay{this, "pay"}, couponBuy{this, "couponBuy"}, ar{this, "ar"},
      couponUse{this, "couponUse"}, couponDiscount{this, "couponDiscount"}, markDiscount{this, "markDiscount"};
  ui::TMemo remark{this, "remark"}, footer{this, "footer"};

  // The designer and its menus.
  ui::TFormDesigner FormDesigner1{this, "FormDesigner1"};
  ui::TMainMenu MainMenu1{this, "MainMenu1"};
  ui::TMenuItem Form1{this, "Form1", &MainMenu1.Items};
  ui::TMenuItem SetValue1{this, "SetValue1", &Form1}, SetPosition1{this, "SetPosition1", &Form1},
      Save1{this, "Save1", &Form1}, Print1{this, "Print1", &Form1}, Reset1{this, "Reset1", &Form1},
      Close1{this, "Close1", &Form1};
  ui::TMenuItem Edit1{this, "Edit1", &MainMenu1.Items};
  ui::TMenuItem Font1{this, "Font1", &Edit1}, Color1{this, "Color1", &Edit1}, Visible1{this, "Visible1", &Edit1},
      Delete1{this, "Delete1", &Edit1}, text1{this, "text1", &Edit1};
  // The control the Edit commands act on (none at first).
  ui::TControl* selectedControl = nullptr;

  // The designed height of the window (the tail sits at its bottom).
  int designedHeight = 545;
  // The tail's designed top: the window height less the tail's height.
  int tailTop() const { return designedHeight - tail.Height; }

  // Prints the panel's visible controls at the height and moves the height
  // down by the panel's height; with the page check, a panel that would
  // reach past the page height less 80 starts a new page headed by `head`.
  void printPanel(TPrintPreviewForm& preview, ui::TPanel& panel, int& height, bool pageCheck);
  // Prints a memo line by line (the panel's other controls once, first),
  // breaking pages 80 units above the page end; a hidden memo prints
  // nothing.
  void printMemoLines(TPrintPreviewForm& preview, ui::TPanel* panel, ui::TMemo& memo, int& height, bool pageCheck);
  // A new page headed by `head`, its number in the preview's last-page box.
  void newPage(TPrintPreviewForm& preview, int& height);

  // ---- the designer's commands ----
  void SetValue1Click(ui::TObject* sender);
  void SetPosition1Click(ui::TObject* sender);
  // Replaces the terminal's rows with the form as it stands; closes (OK).
  void Save1Click(ui::TObject* sender);
  // The sample printed onto a preview shown modally.
  void Print1Click(ui::TObject* sender);
  // Asks, then removes the terminal's rows and closes (OK).
  void Reset1Click(ui::TObject* sender);
  void Close1Click(ui::TObject* sender);
  void Font1Click(ui::TObject* sender);
  void Color1Click(ui::TObject* sender);
  void Visible1Click(ui::TObject* sender);
  void Delete1Click(ui::TObject* sender);
  void textClick(ui::TObject* sender);
  void FormDesigner1SelectControl(ui::TObject* sender, ui::TControl* control);
  void headerImageDblClick(ui::TObject* sender);

 private:
  void applyFieldRecords();
  void saveFieldRecords();
};
