#pragma once
// Kitchen tickets and drink stickers from report templates.
//
// TKitchFRForm prints one ticket per call, one record per grid row, on the
// printer chosen in its combo; a second template, "kitchenDel.fr3", prints
// the ticket of lines taken off an order. TBarFRForm prints one sticker per
// call, every value from its labels. Both ask the server (when given a
// connection) for the wide names of the options and of the order's sales
// category, and put the QR code of the call number and set-meal group into
// a template's "Picture1".
//
// Callers (the order screens): create the form, set connection,
// soCategoryOid, the labels and (kitchen) the grid rows, select the printer
// in `printer`, call printButtonClick; repeat on the same form for other
// rows or printers (each print waits for the previous one, 5 s at most);
// free the form.
#include <cstdint>
#include <string>

#include "client/dialogs/template_print_form.h"

// What the two ticket forms share: the printer list, the wide names asked
// from the server, the call-number QR code and their printing.
class TTicketFRForm : public TTemplatePrintForm {
  UI_CLASS(TTicketFRForm, TTemplatePrintForm)

  // The order's sales category (its object id), for "soCategoryU".
  std::int32_t soCategoryOid = 0;

  // The wide names of the options whose ids `ids` holds, joined by ";":
  // every id before a ";" gives its name and one blank, the text after the
  // last ";" (when there is one) its name alone. Ids the server does not
  // know, and texts that are no id, are left out; without a connection the
  // text is empty.
  std::u16string optionNames(const std::string& ids);
  // The sales category's wide name; false (value untouched) when there is
  // no connection or the server does not answer it.
  bool categoryName(std::u16string& name);
  // The text of the QR code: the call number, "U" and the set-meal group
  // in two digits or more ("A12", "7" -> "A12U07").
  static std::string callNumberCode(const std::string& callNumber, const std::string& package);

 protected:
  TTicketFRForm(ui::TComponent* owner, int columns, const std::vector<const char*>& labels);
  // Waits for a print still busy (5 s at most), prints on the chosen
  // printer, waits for it (10 s at most); "無法列印." when it fails.
  void printTicket(bool setRecordCount);
  // The value of a template variable the two forms answer alike
  // ("invoice_no3", "soCategoryU", "printer_name"); false for others.
  bool commonValue(const std::string& name, std::string& value);
};

class TKitchFRForm : public TTicketFRForm {
  UI_CLASS(TKitchFRForm, TTicketFRForm)
  explicit TKitchFRForm(ui::TComponent* owner);

  // The grid's columns as the form reads them.
  enum Column {
    colItem,         // running number, "-" continuing the set-meal group above
    colName,         // product name as printed (may end in "X" and the quantity)
    colOptions,      // option names
    colCategory,     // product category
    colPrice,        // price
    colWideName,     // product name as a wide text (the grid's wide cell)
    colUniName,
    colPackage,      // set-meal group number
    colOptionIds,    // option object ids joined by ";"
    colPackageSort,
    kColumns = 12
  };

  // Never shown: builds and prints the loaded ticket ten times, no waits.
  ui::TButton fastPrintButton{this, "fastPrintButton"};

  // "kitchen.fr3" at construction; "kitchenDel.fr3" for removed lines. A
  // missing file is first written from the template loaded now.
  void setTemplate(const std::string& name);
  void printButtonClick(ui::TObject* sender);
  void fastPrintButtonClick(ui::TObject* sender);

 protected:
  void ArrayDSGetValue(const std::string& name, std::string& value) override;
};

class TBarFRForm : public TTicketFRForm {
  UI_CLASS(TBarFRForm, TTicketFRForm)
  explicit TBarFRForm(ui::TComponent* owner);

  // The wide-text label "productUniName".
  std::u16string productUniName;

  void printButtonClick(ui::TObject* sender);

 protected:
  void ArrayDSGetValue(const std::string& name, std::string& value) override;
};

// The built-in templates (76 mm roll, endless, 3 mm side margins).
void buildKitchenTemplate(ui::TReport& report);
void buildStickerTemplate(ui::TReport& report);
