#pragma once
// The page layout of printed sales (A4 sheets): the branch's layout record,
// held by one hidden form for the whole session (start-up makes it and
// loads the branch's layout), and made by the sales screens for one print:
// they load the layout their branch names, build the pages of a sale from
// their line grid, draw their totals block on the last page and print.
// The designer's controls come with the setup screens.
#include <cstdint>
#include <string>

#include "client/setup/layout_drawing.h"
#include "client/shell/kept_record.h"
#include "common/lang_form.h"
#include "schema/receipt_setup.h"
#include "ui/printers.h"

class TReceiptForm : public TLForm {
  UI_CLASS(TReceiptForm, TLForm)
  explicit TReceiptForm(ui::TComponent* owner);

  // The object id of the branch's layout (0: none).
  std::int32_t setupOid = 0;
  // Takes the layout record at the connection's read position (a SELECT
  // "ReceiptSetup" reply) into the form.
  void loadLayout(WWWconnection& con);
  // The layout the form holds: the designer's defaults until one is loaded.
  const ReceiptSetup& layout() const { return layout_.record; }
  bool layoutLoaded() const { return loaded_; }

  // ---- building and printing a sale ----
  // The pages of the last build; the sales screen draws its totals on the
  // current (last) page.
  ui::TPrintDocument page;
  // The remark line's text ("備註: " and the order's remark).
  std::string remark;
  // Bottom of the last item row drawn (1/100 mm) and the item table's right
  // edge (mm, cut to a whole number).
  std::int32_t tableBottomUnits = 0;
  std::int32_t tableRightMm = 0;
  // The pages of one sale: `row` item rows a page (a stored row count
  // below 1 counts as 1), the layout's texts, picture and head lines.
  void buildInvoice(const layout_drawing::LineRows& lines, const std::string& customer, const std::string& date,
                    const std::string& number);
  // A4 without margins, every page once to that printer (empty: the
  // default); the page then takes the layout's size again. False when
  // the printer did not take it.
  bool printInvoice(const std::string& printer);
  // The item table's font (the sales screens write their totals with it).
  ui::TFont tableFont() const;

 private:
  void computeTableRight();
  void drawFixedContent(ui::TCanvas& canvas);
  KeptRecord<ReceiptSetup> layout_;
  bool loaded_ = false;
};
