#pragma once
// The invoice summary and the picture lists from report templates.
//
// TInvoiceFRForm prints the month's detail list of issued uniform invoices
// ("invoice_tw.fr3", A4) on the template's printer. TFRSaleForm,
// TFRStockForm and TFRCSReportForm print the sales, stock and consignment
// lists with the product's photo on every line, fetched from the server
// ("ProductPhoto", the small copy when there is one) when the template has
// a picture "Picture1" and the form a connection.
//
// Callers (the report screens) copy their report grid's data rows into the
// form's grid (same columns, no totals row), write the totals into the
// labels, set the connection, choose the printer and call printButtonClick.
// A printer that refuses the job throws EPrintFailed to the caller. The
// picture lists write their template back when the form is destroyed, the
// invoice summary when it is closed.
#include <optional>
#include <string>

#include "client/dialogs/template_print_form.h"

class TInvoiceFRForm : public TTemplatePrintForm {
  UI_CLASS(TInvoiceFRForm, TTemplatePrintForm)
  explicit TInvoiceFRForm(ui::TComponent* owner);

  // The grid's columns as the form reads them.
  enum Column { colDay, colRange, colAmount, colVoid, kColumns = 12 };

  // Waits for a print still busy (5 s at most); nothing when the template's
  // copy count is below 1.
  void printButtonClick(ui::TObject* sender);

 protected:
  void ArrayDSGetValue(const std::string& name, std::string& value) override;
};

// What the three picture lists share: the photo of a line, their printing
// (the chosen printer, no waits) and the template written back at the end.
class TPhotoListFRForm : public TTemplatePrintForm {
  UI_CLASS(TPhotoListFRForm, TTemplatePrintForm)
  ~TPhotoListFRForm() override;

  // The template file of the program folder: loaded when there, else the
  // template the form holds now is written under that name.
  void setTemplate(const std::string& name) { loadFixedTemplate(name); }
  void printButtonClick(ui::TObject* sender);

  // Puts the photo of the product whose object id `productId` holds into
  // "Picture1" (the template must have it and the form a connection):
  // the picture is cleared first, so a product without a photo, a photo
  // that does not decode, an id that is no id or a failed exchange all
  // print an empty picture. False when nothing was put in.
  bool fetchPhoto(const std::string& productId);

 protected:
  TPhotoListFRForm(ui::TComponent* owner, const std::vector<const char*>& labels);
};

class TFRSaleForm : public TPhotoListFRForm {
  UI_CLASS(TFRSaleForm, TPhotoListFRForm)
  explicit TFRSaleForm(ui::TComponent* owner);

  // Column 0 is the product's object id, "-" on a line without a product.
  enum Column { colProduct, colCode, colName, colQuantity, colPrice, colAmount, kColumns = 10 };

  // The height of a line without a photo (report units, about 4.8 mm).
  static constexpr int kTextLineHeight = 18;

 protected:
  void ArrayDSGetValue(const std::string& name, std::string& value) override;

 private:
  // "MasterData1"'s height as the template gave it, taken the first time
  // the band is found.
  std::optional<int> bandHeight_;
};

class TFRStockForm : public TPhotoListFRForm {
  UI_CLASS(TFRStockForm, TPhotoListFRForm)
  explicit TFRStockForm(ui::TComponent* owner);

  enum Column {
    colProduct, colBarcode, colQuantity, colCategory = 4, colName, colDescription1, colDescription2, colAmount,
    kColumns = 10
  };

 protected:
  void ArrayDSGetValue(const std::string& name, std::string& value) override;
};

class TFRCSReportForm : public TPhotoListFRForm {
  UI_CLASS(TFRCSReportForm, TPhotoListFRForm)
  explicit TFRCSReportForm(ui::TComponent* owner);

  enum Column { colProduct, colDate, colCustomer, colName, colQuantity, colAmount, colCost, kColumns = 10 };

  // The template file ("csreport.fr3"), as setTemplate.
  void loadTemplate(const std::string& name) { setTemplate(name); }

 protected:
  void ArrayDSGetValue(const std::string& name, std::string& value) override;
};

// The built-in templates.
void buildInvoiceSummaryTemplate(ui::TReport& report);
void buildSaleListTemplate(ui::TReport& report);
void buildStockListTemplate(ui::TReport& report);
void buildConsignmentListTemplate(ui::TReport& report);
